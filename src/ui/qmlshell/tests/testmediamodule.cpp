// A media downloads module for the shell's tests: a "vltmedia://host:port/path"
// link is a clip served by the test's loopback server at "http://host:port/path",
// published on 2025-03-04: one 720p English version, and a 1080p German one
// too when the path holds "versions". What the dialogs offer for
// media downloads needs a module of that kind, and none is built for Linux yet.
#include "abstractdownloadmoduleentry.h"
#include "inet/qt/download/abstractdownloadsui.h"
#include "inet/qt/download/registerdownloadsmetatypes.h"
#include "testmediadownload.h"

namespace {

const QString TestMediaUid = QStringLiteral("testmedia");

// A clip whose path holds "playasap" can be played while it downloads.
class TestMediaDownloadForShell : public TestMediaDownload
{
public:
    using TestMediaDownload::TestMediaDownload;
    bool setInfo(const AbstractDownloadPersistentInfo& info) override
    {
        AbstractDownloadPersistentInfo copy = info;
        if (copy.source.url.path().contains(QLatin1String("playasap")))
            copy.flags |= AbstractDownloadsUi::SupportsMediaDownloadToPlayAsap;
        return TestMediaDownload::setInfo(copy);
    }
};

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
        auto download = std::make_unique<TestMediaDownloadForShell>(id, TestMediaUid, m_downloadsFactory, m_avMerger, parent);
        TestMediaDownload* d = download.get();
        d->parser = [d](MediaTestSelector& selector) {
            QUrl served = d->info().source.url;
            served.setScheme(QStringLiteral("http"));
            auto version = [&](const QString& name, int height, const QString& language, qint64 size) {
                AbstractDownloadResourceVersionSelector::Version v;
                v.source.url = served;
                v.file.details.edit().type = AbstractDownloadsUi::VideoFile;
                v.file.details.edit().format = QStringLiteral("mp4");
                v.file.details.edit().height = height;
                v.file.details.edit().language = language;
                v.file.path = name;
                v.file.size = size;
                return AbstractDownloadResourceVersionSelector::CompositeVersion(v);
            };
            selector.versions() = {version(QStringLiteral("clip.mp4"), 720, QStringLiteral("en"), 4096)};
            if (served.path().contains(QLatin1String("versions")))
                selector.versions().append(version(QStringLiteral("clip-hd.mp4"), 1080, QStringLiteral("de"), 8192));
            selector.setDate(QDateTime(QDate(2025, 3, 4), QTime(12, 0)));
            return AbstractError();
        };
        return download;
    }
};

} // namespace

VLT_DOWNLOADS_MODULE_ENTRY(AbstractDownloadModuleStandardEntry<TestMediaModule>, TestMediaUid)
