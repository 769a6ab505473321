/*
 * Creates batch parents on request and turns down every URL, so an address alone does not lead
 * here.
 */
#include "batchdownloadsmodule.h"

#include "batchdownload.h"
#include "inet/qt/download/registerdownloadsmetatypes.h"

#include <climits>

BatchDownloadsModule::BatchDownloadsModule(const QByteArray&, QObject* parent) : AbstractDownloadModule(parent)
{
    registerDownloadsMetaTypes();
}

BatchDownloadsModule::~BatchDownloadsModule() = default;

QString BatchDownloadsModule::uniqueId()
{
    return BatchDownload::ModuleUid;
}

bool BatchDownloadsModule::supportedSource(const QUrl&) const
{
    return false;
}

// The lowest int there is, in keeping with supportedSource, which accepts nothing.
int BatchDownloadsModule::supportedSourceCheckPriority()
{
    return INT_MIN;
}

std::unique_ptr<AbstractDownload> BatchDownloadsModule::createDownload(qint64 id, QObject* parent)
{
    // The batch parent needs nothing but its id and parent, as it transfers no data.
    return std::make_unique<BatchDownload>(id, parent);
}
