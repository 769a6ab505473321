/*
 * Claims "test" URLs and makes a TestDownload for each request, registering the downloads meta
 * types on construction.
 */
#include "testdownloadsmodule.h"

#include "inet/qt/download/registerdownloadsmetatypes.h"
#include "testdownload.h"

TestDownloadsModule::TestDownloadsModule(const QByteArray&, QObject* parent) : AbstractDownloadModule(parent)
{
    // Lets QMetaType::fromName find the download types.
    registerDownloadsMetaTypes();
}

TestDownloadsModule::~TestDownloadsModule() = default;

QString TestDownloadsModule::uniqueId()
{
    return TestDownload::ModuleUid;
}

bool TestDownloadsModule::supportedSource(const QUrl& url) const
{
    // The whole scheme must match, so "tests" is refused.
    return url.isValid() && url.scheme() == QLatin1String("test");
}

std::unique_ptr<AbstractDownload> TestDownloadsModule::createDownload(qint64 id, QObject* parent)
{
    return std::make_unique<TestDownload>(id, parent);
}
