/*
 * Declares the module entry that ties BatchDownloadsModule to the uid of its downloads.
 */
#include "abstractdownloadmoduleentry.h"
#include "batchdownload.h"
#include "batchdownloadsmodule.h"

VLT_DOWNLOADS_MODULE_ENTRY(AbstractDownloadModuleStandardEntry<BatchDownloadsModule>, BatchDownload::ModuleUid)
