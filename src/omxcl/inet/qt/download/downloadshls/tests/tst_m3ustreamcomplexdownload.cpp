/*
 * Checks the download that handles HLS master playlists whose audio comes as a playlist of its
 * own, together with the module that creates it. webSource() makes the web download that fetches
 * the master, make() builds the download under test, setupBySourceDownload() joins the two, and
 * query() runs them until the result is known. A master with separate audio becomes one version
 * with two parts; a plain one ends in an error, and its text stays with the source download for a
 * following M3UStreamDownload. The server's request log proves how often the master was really
 * fetched.
 */
#include "m3ustreamcomplexdownload.h"

#include "hlswebfactory.h"
#include "inet/qt/download/abstractdownloadresourceversionselector.h"
#include "m3ucomplexstreamdownloadsmodule.h"
#include "m3ustreamdownload.h"
#include "qt/media/ffmpeg/qtffmpegavmerger.h"
#include "qt/media/ffmpeg/qtffmpegmanager.h"
#include "testmediasamples.h"
#include "wwwtestserver.h"
#include "testrequiredtools.h"

#include <QTemporaryDir>
#include <QTest>
#include <climits>

namespace {

// The variant names the group "aud" and that group has a URI, so picture and sound are two
// playlists and the result needs merging.
const QByteArray kAudioMaster = "#EXTM3U\n"
                                "#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID=\"aud\",NAME=\"en\",DEFAULT=YES,URI=\"a/media.m3u8\"\n"
                                "#EXT-X-STREAM-INF:BANDWIDTH=900000,RESOLUTION=640x360,AUDIO=\"aud\"\nv/media.m3u8\n";
// The same variant without an AUDIO attribute: one playlist holds everything, so there is nothing
// to merge.
const QByteArray kPlainMaster = "#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=900000,RESOLUTION=640x360\nv/media.m3u8\n";
// A media playlist with segments and no variants. It serves as a wrong input for the complex
// download and as the variant's playlist in the hand-over test.
const QByteArray kMedia = "#EXTM3U\n#EXT-X-PLAYLIST-TYPE:VOD\n#EXTINF:1,\ns.ts\n#EXT-X-ENDLIST\n";

} // namespace

class TestM3UStreamComplexDownload : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    QSharedPointer<WebModuleFactory> m_factory;
    // The base drops composite versions without a merger that can run.
    QSharedPointer<QtFfmpegAvMerger> m_merger = QSharedPointer<QtFfmpegAvMerger>::create(
        QSharedPointer<QtFfmpegManager>::create(QString(), "ffmpeg", nullptr));

    // As the engine hands it over: a web download into the user's folder.
    QSharedPointer<AbstractDownload> webSource(const QUrl& url)
    {
        AbstractDownloadPersistentInfo info;
        info.moduleUid = "downloadsweb";
        info.source.url = url;
        info.destination = {DdtFolder, m_dir.path(), {}};
        AbstractError error;
        // Ownership moves from the unique pointer to a shared one that deletes through
        // deleteLater(), so the last reference may be dropped even while the download is handling
        // one of its own signals.
        return QSharedPointer<AbstractDownload>(
            m_factory->createDownload(true, info, &error, "downloadsweb", 0, nullptr).release(), &QObject::deleteLater);
    }

    std::unique_ptr<M3UStreamComplexDownload> make(const QUrl& url)
    {
        auto d = std::make_unique<M3UStreamComplexDownload>(5, m_factory, m_merger);
        AbstractDownloadPersistentInfo info;
        info.source.url = url;
        // Only the folder is set and no file, so a copy of the master written there would show up
        // in the directory listing that parse() checks.
        info.destination = {DdtFolder, m_dir.path(), {}};
        d->setInfo(info);
        return d;
    }

    static AbstractError query(AbstractDownload& d)
    {
        d.doCommand(AdcQueryInfo);
        // A hang becomes an error with code 99 instead of the download's last error, which could
        // still be empty and pass for success.
        if (!QTest::qWaitFor([&] { return !d.isRunning(); }, 20000))
            return genericError(99, "timeout");
        return d.info().lastError;
    }

private slots:
    void init()
    {
        m_factory = QSharedPointer<WebModuleFactory>::create();
        QVERIFY(m_factory->ready());
    }

    void module()
    {
        M3UComplexStreamDownloadsModule module;
        QCOMPARE(module.uniqueId(), QString("downloadshlscstm"));
        QCOMPARE(module.supportedSourceCheckPriority(), INT_MAX);
        QCOMPARE(module.dependsByModules(), QStringList{"downloadsweb"});
        // The URL alone is never enough for this module. It judges a download that exists already,
        // which is why the same address is accepted below once it is wrapped in a web download.
        QVERIFY(!module.supportedSource(QUrl("https://h/master.m3u8")));
        QVERIFY(!module.isPossiblySupportedSource(nullptr));
        auto web = webSource(QUrl("https://h/master.m3u8"));
        QVERIFY(module.isPossiblySupportedSource(web.data()));
        auto other = webSource(QUrl("https://h/clip.mp4"));
        QVERIFY(!module.isPossiblySupportedSource(other.data()));
        // Declared before the download so that it is destroyed after it. A child deleted first
        // removes itself from its parent; the other way round the parent would delete an object
        // the smart pointer still owns.
        QObject parent;
        auto d = module.createDownload(4, &parent);
        QCOMPARE(d->info().moduleUid, QString("downloadshlscstm"));
        QCOMPARE(d->parent(), &parent);
    }

    // The parse step over the source download that fetched the master playlist.
    void parse_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("category");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("source");
        // Code 0 marks success, and an empty source text means the place of the error is not
        // compared.
        QTest::newRow("audio rendition") << 200 << kAudioMaster << "" << 0 << "";
        QTest::newRow("plain variants") << 200 << kPlainMaster << "AbstractDownloadError" << 4
                                        << "m3ustreamcomplexdownload,192";
        QTest::newRow("media playlist") << 200 << kMedia << "GenericError" << 7 << "m3ustreamcomplexdownload,181";
        QTest::newRow("html") << 200 << QByteArray("<html></html>") << "GenericError" << 7
                              << "m3ustreamcomplexdownload,168";
        // The error comes from the parser and not from the download: the key tag is refused before
        // anyone asks whether this is a master.
        QTest::newRow("encrypted") << 200 << QByteArray("#EXTM3U\n#EXT-X-KEY:METHOD=AES-128,URI=\"k\"\n#EXTINF:1,\na\n")
                                   << "GenericError" << 7 << "extendedm3u,266";
        QTest::newRow("not found") << 404 << QByteArray("no") << "HttpError" << 404 << "";
    }

    void parse()
    {
        // Two-part versions exist only when a merger can run, so without ffmpeg the first row
        // could not get its version.
        TEST_REQUIRE(testMissing(!TestMediaSamples::toolsFound(), "ffmpeg is not installed"));
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        WwwTestServer www;
        www.route("/master.m3u8", [&](const WwwTestServer::Request&) {
            WwwTestServer::Response r;
            r.status = status;
            r.body = body;
            return r;
        });
        const QUrl url(QString::fromLatin1(www.url("/master.m3u8")));
        auto d = make(url);
        // The source has not been started; the query has to start it, and the single request
        // counted below is that fetch.
        QVERIFY(d->setupBySourceDownload(webSource(url)));
        const AbstractError error = query(*d);
        QTEST(QString::fromStdString(error.category), "category");
        QTEST(error.code, "code");
        QFETCH(QString, source);
        if (!source.isEmpty())
            QCOMPARE(QString::fromStdString(error.source), source);
        if (error.code == 0) {
            const auto versions = d->resourceVersionSelector()->resourceVersions();
            QCOMPARE(versions.size(), 1);
            // The order is part of the result: the picture's playlist is part 0 and the sound's is
            // part 1. Both addresses were relative in the master and must arrive resolved.
            QCOMPARE(versions.first().parts.size(), 2);
            QVERIFY(versions.first().parts.at(0).source.url.toString().endsWith("v/media.m3u8"));
            QVERIFY(versions.first().parts.at(1).source.url.toString().endsWith("a/media.m3u8"));
        }
        // The master is fetched once: the parts are the children's to fetch.
        QCOMPARE(www.requests().size(), 1);
        // Read from memory: the user's folder gets no copy of the master, and the record keeps the folder.
        QCOMPARE(QDir(m_dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList());
        // The download may use another destination while it reads the master, but the user's
        // folder has to be back in the record afterwards.
        QCOMPARE(d->info().destination.type, int(DdtFolder));
        QCOMPARE(d->info().destination.path, m_dir.path());
    }

    // Without a source download, or once a stop dropped it, the parse cannot run.
    void sourceDownloadMissingOrStopped()
    {
        // No setupBySourceDownload() call here, so there is no place to read a master from,
        // although the record has a URL.
        auto bare = make(QUrl("https://h/master.m3u8"));
        QCOMPARE(query(*bare).source, std::string("m3ustreamcomplexdownload,79"));

        WwwTestServer slow;
        // Fifty copies served slowly keep the transfer going long enough for the stop to land
        // inside it.
        slow.serveFile("/master.m3u8", kAudioMaster.repeated(50), 10);
        const QUrl url(QString::fromLatin1(slow.url("/master.m3u8")));
        auto d = make(url);
        auto source = webSource(url);
        QVERIFY(d->setupBySourceDownload(source));
        d->doCommand(AdcQueryInfo);
        QVERIFY(QTest::qWaitFor([&] { return !slow.requests().isEmpty(); }, 10000));
        d->doCommand(AdcStop);
        // Both have to come to rest: a stop that ended only the outer download would leave the
        // source fetching.
        QVERIFY(QTest::qWaitFor([&] { return !d->isRunning() && !source->isRunning(); }, 10000));
        QVERIFY(!d->resourceVersionSelector());
        // The stop dropped the source, so a second query fails just like the download that never
        // had one. The caller has to set up a source again.
        QCOMPARE(query(*d).source, std::string("m3ustreamcomplexdownload,79"));
    }

    // A master of plain variants is the other HLS module's: the build's next candidate over the same
    // source takes the master this one fetched; a download over another source asks for it again.
    void plainMasterGoesOnToTheNextCandidate_data()
    {
        QTest::addColumn<bool>("sameSource");
        QTest::addColumn<int>("masterRequests");
        QTest::newRow("the same source") << true << 1;
        // One fetch by the complex download and one by the new source download make 2.
        QTest::newRow("another source") << false << 2;
    }
    void plainMasterGoesOnToTheNextCandidate()
    {
        TEST_REQUIRE(testMissing(!TestMediaSamples::toolsFound(), "ffmpeg is not installed"));
        QFETCH(bool, sameSource);
        WwwTestServer www;
        www.serveFile("/master.m3u8", kPlainMaster);
        www.serveFile("/v/media.m3u8", kMedia);
        const QUrl url(QString::fromLatin1(www.url("/master.m3u8")));
        auto source = webSource(url);
        auto complex = make(url);
        QVERIFY(complex->setupBySourceDownload(source));
        // The refusal is expected here and has to leave the fetched text with the source; the next
        // candidate lives on that.
        QCOMPARE(query(*complex).code, 4);

        M3UStreamDownload plain(5, m_factory, m_merger);
        QVERIFY(plain.setupBySourceDownload(sameSource ? source : webSource(url)));
        const AbstractError error = query(plain);
        QVERIFY2(!error.isError(), error.description.c_str());
        // The text and its URL are stored in the resume data, so the later download holds the
        // master as if it had fetched it.
        QCOMPARE(plain.info().resumeData.value("masterPlaylist").toString(), QString::fromLatin1(kPlainMaster));
        QCOMPARE(plain.info().resumeData.value("masterPlaylistUrl").toUrl(), url);
        QVERIFY(plain.info().resumeData.value("mediaPlaylistUrl").toUrl().toString().endsWith("/v/media.m3u8"));
        QStringList paths;
        for (const auto& r : www.requests())
            paths << QString::fromLatin1(r.path);
        // The column is declared as int and QTEST needs exactly the same type, while count() may
        // return a wider one.
        QTEST(int(paths.count("/master.m3u8")), "masterRequests");
        QCOMPARE(paths.count("/v/media.m3u8"), 1);
        if (!sameSource)
            return;

        // Taken once: a later download over that source fetches the master itself.
        M3UStreamDownload later(6, m_factory, m_merger);
        // The kept text was used up by `plain`. The count of 2 below is the first fetch and this
        // one.
        QVERIFY(later.setupBySourceDownload(source));
        QVERIFY(!query(later).isError());
        paths.clear();
        for (const auto& r : www.requests())
            paths << QString::fromLatin1(r.path);
        QCOMPARE(int(paths.count("/master.m3u8")), 2);
    }

    void acceptsAndComparesSources()
    {
        auto d = make(QUrl());
        QVERIFY(!d->setupBySourceDownload(webSource(QUrl("https://h/clip.mp4"))));
        // A refused source must leave the record untouched; the check is possible because make()
        // was given an empty URL.
        QVERIFY(d->info().source.url.isEmpty());
        QVERIFY(d->setupBySourceDownload(webSource(QUrl("https://h/master.m3u8"))));
        QCOMPARE(d->info().source.url, QUrl("https://h/master.m3u8"));
        QCOMPARE(d->info().moduleUid, QString("downloadshlscstm"));
        AbstractDownloadPersistentInfo other;
        other.source.url = QUrl("https://h/master.m3u8");
        // The same address counts as the same download whether the record belongs to the web
        // module or to this one. The plain HLS module is told apart below even with an equal URL.
        for (const char* uid : {"downloadsweb", "downloadshlscstm"}) {
            other.moduleUid = uid;
            QCOMPARE(d->compareDownloads(other), CdrSameByGuid2);
        }
        other.moduleUid = "downloadshlsstm";
        QCOMPARE(d->compareDownloads(other), CdrDifferent);
        other.moduleUid = "downloadsweb";
        other.source.url = QUrl("https://h/other.m3u8");
        QCOMPARE(d->compareDownloads(other), CdrDifferent);
    }
};

QTEST_GUILESS_MAIN(TestM3UStreamComplexDownload)
#include "tst_m3ustreamcomplexdownload.moc"
