/*
 * Passes the standard entry for BtDownloadsModule, with BtDownload's ModuleUid, to the module
 * entry macro.
 */
#include "abstractdownloadmoduleentry.h"
#include "btdownload.h"
#include "btdownloadsmodule.h"

VLT_DOWNLOADS_MODULE_ENTRY(AbstractDownloadModuleStandardEntry<BtDownloadsModule>, BtDownload::ModuleUid)
