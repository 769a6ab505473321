/*
 * Defines the dialog interface's virtual destructor out of line.
 */
#include "appmessagedialogs.h"

AppMessageDialogs::~AppMessageDialogs() = default;
