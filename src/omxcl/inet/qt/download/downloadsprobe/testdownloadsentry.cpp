/*
 * Registers the test downloads module under its uid through the standard entry.
 */
#include "abstractdownloadmoduleentry.h"
#include "testdownload.h"
#include "testdownloadsmodule.h"

VLT_DOWNLOADS_MODULE_ENTRY(AbstractDownloadModuleStandardEntry<TestDownloadsModule>, TestDownload::ModuleUid)
