/*
 * Declares the entry of FsDownloadsModule under the uid its downloads carry.
 */
#include "abstractdownloadmoduleentry.h"
#include "fsdownload.h"
#include "fsdownloadsmodule.h"

VLT_DOWNLOADS_MODULE_ENTRY(AbstractDownloadModuleStandardEntry<FsDownloadsModule>, FsDownload::ModuleUid)
