/*
 * Holds the one out-of-line definition of the interface's virtual destructor.
 */
#include "appabstractplugininfo.h"

AppAbstractPluginInfo::~AppAbstractPluginInfo() = default;
