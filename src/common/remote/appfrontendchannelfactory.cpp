/*
 * Provides one factory for the whole process, built on first use.
 */
#include "appfrontendchannelfactory.h"

AppFrontendChannelFactory& AppFrontendChannelFactory::instance()
{
    static AppFrontendChannelFactory factory;
    return factory;
}
