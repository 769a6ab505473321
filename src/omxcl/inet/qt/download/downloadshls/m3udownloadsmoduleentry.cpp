/*
 * Maps each HLS module uid to a newly made module, which the caller owns.
 */
#include "m3udownloadsmoduleentry.h"

#include "m3ucomplexstreamdownloadsmodule.h"
#include "m3ustreamcomplexdownload.h"
#include "m3ustreamdownload.h"
#include "m3ustreamdownloadsmodule.h"

VLT_DOWNLOADS_MODULE_ENTRY(M3UDownloadsModuleEntry)

QList<QString> M3UDownloadsModuleEntry::uniqueIds() const
{
    return {M3UStreamDownload::ModuleUid, M3UStreamComplexDownload::ModuleUid};
}

std::unique_ptr<AbstractDownloadModule> M3UDownloadsModuleEntry::createModule(const QString& uid, const QByteArray&,
                                                                             QObject* parent) const
{
    // Each uid listed in uniqueIds() needs a branch here, or a module that is announced could not
    // be made; a uid without one ends in the null below.
    if (uid == M3UStreamDownload::ModuleUid)
        return std::make_unique<M3UStreamDownloadsModule>(parent);
    if (uid == M3UStreamComplexDownload::ModuleUid)
        return std::make_unique<M3UComplexStreamDownloadsModule>(parent);
    return nullptr;
}
