/*
 * Accepts local file URLs with a non-empty path and creates an FsDownload for them, after
 * registering the download meta types.
 */
#include "fsdownloadsmodule.h"

#include "fsdownload.h"
#include "inet/qt/download/registerdownloadsmetatypes.h"

#include <climits>

FsDownloadsModule::FsDownloadsModule(const QByteArray&, QObject* parent) : AbstractDownloadModule(parent)
{
    registerDownloadsMetaTypes();
}

FsDownloadsModule::~FsDownloadsModule() = default;

QString FsDownloadsModule::uniqueId()
{
    return FsDownload::ModuleUid;
}

bool FsDownloadsModule::supportedSource(const QUrl& url) const
{
    // FsDownload::checkSource repeats this test on the stored URL, so the two should stay in step.
    return url.isValid() && url.isLocalFile() && !url.toLocalFile().isEmpty();
}

int FsDownloadsModule::supportedSourceCheckPriority()
{
    return INT_MIN;
}

std::unique_ptr<AbstractDownload> FsDownloadsModule::createDownload(qint64 id, QObject* parent)
{
    return std::make_unique<FsDownload>(id, parent);
}
