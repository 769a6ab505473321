// A media downloads module for the shell's tests: a "vltmedia://host:port/path"
// link is a clip of one version, served by the test's loopback server at
// "http://host:port/path", published on 2025-03-04. What the dialogs offer for
// media downloads needs a module of that kind, and none is built for Linux yet.
#include "abstractdownloadmoduleentry.h"
#include "inet/qt/download/abstractdownloadsui.h"
#include "inet/qt/download/registerdownloadsmetatypes.h"
#include "testmediadownload.h"

namespace {

const QString TestMediaUid = QStringLiteral("testmedia");

class TestMediaModule : public AbstractDownloadModule
{
public:
    TestMediaModule(const QByteArray&, QObject* parent) : AbstractDownloadModule(parent) { registerDownloadsMetaTypes(); }
    QString uniqueId() override { return TestMediaUid; }
    using AbstractDownloadModule::supportedSource;
    bool supportedSource(const QUrl& url) const override { return url.scheme() == QLatin1String("vltmedia"); }
    QString sourceDescription(const QUrl&) override { return QStringLiteral("Test media"); }
    std::unique_ptr<AbstractDownload> createDownload(qint64 id, QObject* parent) override
    {
        auto download = std::make_unique<TestMediaDownload>(id, TestMediaUid, m_downloadsFactory, m_avMerger, parent);
        TestMediaDownload* d = download.get();
        d->parser = [d](MediaTestSelector& selector) {
            QUrl served = d->info().source.url;
            served.setScheme(QStringLiteral("http"));
            AbstractDownloadResourceVersionSelector::Version version;
            version.source.url = served;
            version.file.details.type = AbstractDownloadsUi::VideoFile;
            version.file.details.format = QStringLiteral("mp4");
            version.file.details.height = 720;
            version.file.path = QStringLiteral("clip.mp4");
            version.file.size = 4096;
            selector.versions() = {AbstractDownloadResourceVersionSelector::CompositeVersion(version)};
            selector.setDate(QDateTime(QDate(2025, 3, 4), QTime(12, 0)));
            return AbstractError();
        };
        return download;
    }
};

} // namespace

VLT_DOWNLOADS_MODULE_ENTRY(AbstractDownloadModuleStandardEntry<TestMediaModule>, TestMediaUid)
