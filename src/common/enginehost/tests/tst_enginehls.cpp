// The engine over the real web and HLS module libraries: a typed playlist link
// turns into the HLS download its content asks for, and a master with a separate
// audio rendition is fetched as two streams that the real ffmpeg merges; no playlist is left beside the video.

#include "enginehostrun.h"
#include "appnetworkcore.h"
#include "inet/qt/download/abstractdownloadspack.h"
#include "testfiles.h"
#include "testlogcapture.h"
#include "testmediasamples.h"
#include "testrequiredtools.h"

#include <QFileInfo>
#include <QRegularExpression>

namespace {

AbstractDownloadPersistentInfo recordOf(AppEngineHost& host, qint64 id)
{
    AbstractDownloadPersistentInfo info;
    host.runInNetworkThread([&] {
        if (const auto d = host.dmCore()->m_downloadsModule->m_downloadsManager->pack()->download(id))
            info = d->info();
    });
    return info;
}

QByteArray vod(const QByteArray& segment)
{
    return "#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:2\n#EXT-X-PLAYLIST-TYPE:VOD\n#EXTINF:2.0,\n" + segment
        + "\n#EXT-X-ENDLIST\n";
}

} // namespace

class TstEngineHls : public QObject
{
    Q_OBJECT

private slots:
    void takeoverByContent_data()
    {
        QTest::addColumn<QByteArray>("path");
        QTest::addColumn<QString>("module");
        QTest::addColumn<QStringList>("streams");
        QTest::newRow("media playlist") << QByteArray("/v/media.m3u8") << "downloadshlsstm" << QStringList{"video"};
        QTest::newRow("plain master") << QByteArray("/plain.m3u8") << "downloadshlsstm" << QStringList{"video"};
        QTest::newRow("master with an audio group")
            << QByteArray("/av.m3u8") << "downloadshlscstm" << QStringList{"audio", "video"};
    }

    void takeoverByContent()
    {
        TEST_REQUIRE(testMissing(!TestMediaSamples::toolsFound(), "ffmpeg is not installed"));
        QFETCH(QByteArray, path);
        TestLogCapture log;
        EngineHome home;
        const QString video = home.dir.filePath("v.mp4"), audio = home.dir.filePath("a.m4a");
        QVERIFY(TestMediaSamples::makeVideoAndAudio(video, audio));
        WwwTestServer server;
        server.serveFile("/v/v.mp4", readFile(video));
        server.serveFile("/a/a.m4a", readFile(audio));
        server.serveFile("/v/media.m3u8", vod("v.mp4"));
        server.serveFile("/a/media.m3u8", vod("a.m4a"));
        server.serveFile("/plain.m3u8", "#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=900000,RESOLUTION=320x240\nv/media.m3u8\n");
        server.serveFile("/av.m3u8",
                         "#EXTM3U\n"
                         "#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID=\"aud\",NAME=\"en\",DEFAULT=YES,URI=\"a/media.m3u8\"\n"
                         "#EXT-X-STREAM-INF:BANDWIDTH=900000,RESOLUTION=320x240,AUDIO=\"aud\"\nv/media.m3u8\n");

        auto host = makeEngineHost(engineOptions(home, home.modulesFolder({"downloadsweb", "downloadshls"})));
        QVERIFY(host);
        QVERIFY(host->startEngine());
        // The job's id is the download's: it comes from the engine's counter, as the children's do.
        const qint64 job = host->networkCore()->m_nextDownloadId->fetch_add(1);
        const qint64 id = addDownload(*host, QUrl(QString::fromLatin1(server.url(path))), job, 1, home.downloadsFolder());
        QVERIFY(id > 0);
        AbstractDownloadPersistentInfo info;
        QVERIFY(QTest::qWaitFor([&] {
            info = recordOf(*host, id);
            return info.isFinished() || info.hasError();
        }, 90000));
        if (info.hasError()) {
            QTest::qWait(1000); // the log lines of the failure are written by the logger's thread
            for (const QString& line : log.lines().filter(QRegularExpression("efused|FFmpeg|Added a child|QtProcess")))
                qInfo().noquote() << line;
        }
        QVERIFY2(!info.hasError(), qPrintable(errorToText(info.lastError)));
        QTEST(info.moduleUid, "module");
        QVERIFY(!info.files.isEmpty());
        const QString output = QDir(info.destination.path).filePath(info.files.first().path);
        QVERIFY2(QFileInfo(output).size() > 0, qPrintable(output));
        // The playlists were read from memory: the user's folder holds only the video.
        QCOMPARE(QDir(info.destination.path).absolutePath(), QDir(home.downloadsFolder()).absolutePath());
        QCOMPARE(QDir(info.destination.path).entryList(QDir::Files | QDir::Hidden), QStringList{info.files.first().path});
        QStringList streams = TestMediaSamples::streamTypes(output);
        streams.removeDuplicates();
        streams.sort();
        QTEST(streams, "streams");
        QVERIFY(host->stopEngine());
    }
};

QTEST_GUILESS_MAIN(TstEngineHls)
#include "tst_enginehls.moc"
