/*
 * Passes the module entry macro the web downloads module and WwwDownload's uid.
 */
#include "abstractdownloadmoduleentry.h"
#include "wwwdownload.h"
#include "wwwdownloadsmodule.h"

VLT_DOWNLOADS_MODULE_ENTRY(AbstractDownloadModuleStandardEntry<WwwDownloadsModule>, WwwDownload::ModuleUid)
