/*
 * Holds the one shared factory, created on the first call.
 */
#include "appfrontendclientfactory.h"

AppFrontendClientFactory& AppFrontendClientFactory::instance()
{
    static AppFrontendClientFactory factory;
    return factory;
}
