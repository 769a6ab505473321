/*
 * Names DaZorezirerModuleEntry as the entry class of this downloads library.
 */
#include "dazorezirermoduleentry.h"

VLT_DOWNLOADS_MODULE_ENTRY(DaZorezirerModuleEntry)
