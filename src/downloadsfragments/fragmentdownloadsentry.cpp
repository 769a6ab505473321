/*
 * Declares the module entry that ties FragmentDownloadsModule to the uid of its downloads.
 */
#include "abstractdownloadmoduleentry.h"
#include "fragmentdownloadsmodule.h"
#include "fragmentsdownload.h"

VLT_DOWNLOADS_MODULE_ENTRY(AbstractDownloadModuleStandardEntry<FragmentDownloadsModule>, FragmentsDownload::ModuleUid)
