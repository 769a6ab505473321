#include <QtTest>

#include "e2edesktop.h"
#include "e2euser.h"
#include "hlsliveserver.h"
#include "hlsstreamserver.h"

#include <QRegularExpression>
#include <memory>

namespace {

const int E2eStartMs = e2eScaledMs(120000);
const int E2eDownloadMs = e2eScaledMs(240000);

// The closing remux as a byte copy, first on the user's PATH, so the file can be compared with what was served.
void writeCopyingFfmpeg(const QString& folder)
{
    QDir().mkpath(folder);
    QFile script(folder + "/ffmpeg");
    QVERIFY(script.open(QIODevice::WriteOnly));
    script.write("#!/bin/sh\nif [ \"$1\" = -version ]; then echo 'ffmpeg version 5.1.6'; exit 0; fi\n"
                 "in=; prev=; for a; do [ \"$prev\" = -i ] && in=$a; prev=$a; done\ncp \"$in\" \"$a\"\n");
    script.close();
    script.setPermissions(script.permissions() | QFile::ExeOwner);
}

// The one new file of the downloads folder that is not a partial one.
QString onlyFile(const QString& folder, const QStringList& before)
{
    QStringList files = QDir(folder).entryList(QDir::Files);
    files = files.filter(QRegularExpression(QStringLiteral("^(?!.*\\.vltdownload$)")));
    for (const QString& f : before)
        files.removeAll(f);
    return files.size() == 1 ? folder + "/" + files.first() : QString();
}

int segmentNumber(const QByteArray& path)
{
    return path.mid(7).chopped(4).toInt();
}

QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

// A user's vlt, started hidden, handed HLS links by later starts from the command line.
class TestE2eHls : public QObject
{
    Q_OBJECT

    std::unique_ptr<E2eDesktop> m_desktop;
    std::unique_ptr<E2eUser> m_user;
    std::unique_ptr<QProcess> m_vlt;

    bool startVlt()
    {
        static int starts = 0;
        m_vlt = m_user->start({QStringLiteral("--hidden")});
        return m_user->waitUntilReady(++starts, E2eStartMs);
    }

    // The row is the web download's until the engine hands the playlist to the HLS module.
    E2eDownloadRow waitForEnd(const QString& url, const QString& module = QStringLiteral("downloadshlsstm"))
    {
        E2eDownloadRow row;
        (void)QTest::qWaitFor([&] {
            row = m_user->downloadOf(url);
            return row.moduleUid == module && (row.completed() || row.errorCode != 0);
        }, E2eDownloadMs);
        return row;
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(QFileInfo(E2eUser::vltProgram()).isExecutable(), qPrintable(E2eUser::vltProgram()));
        m_desktop = std::make_unique<E2eDesktop>();
        QVERIFY2(m_desktop->isReady(), "Xvfb and the session bus start");
        m_user = std::make_unique<E2eUser>(*m_desktop);
        writeCopyingFfmpeg(m_user->path("bin"));
        m_user->setEnv("PATH", m_user->path("bin") + ":" + qEnvironmentVariable("PATH"));
        QVERIFY2(startVlt(), qPrintable(m_user->logTail()));
    }

    void cleanupTestCase()
    {
        if (m_vlt)
            e2eTerminate(*m_vlt);
    }

    // A master of a clear fMP4 variant with a map and 1000 segments and an encrypted one:
    // the clear one lands as the init section and the segments, byte for byte.
    void masterLandsByteExact()
    {
        HlsStreamServer server(1000);
        const QStringList before = e2eAddedEntries(m_user->downloadsDir(), {});
        const QString url = server.url("/master.m3u8").toString();
        const E2eUser::Run run = m_user->run({QStringLiteral("-s"), url}, 60000);
        QVERIFY2(run.ended && run.exitCode == 0, run.err.constData());
        const E2eDownloadRow row = waitForEnd(url);
        QVERIFY2(row.completed(), qPrintable(row.errorSource + " " + m_user->logTail()));
        QCOMPARE(row.moduleUid, QStringLiteral("downloadshlsstm"));
        const QString file = onlyFile(m_user->downloadsDir(), before);
        QVERIFY2(!file.isEmpty(), qPrintable(QDir(m_user->downloadsDir()).entryList().join(",")));
        QVERIFY(readAll(file) == server.whole());
        // The playlists were read from memory: the folder holds only the video.
        QCOMPARE(e2eAddedEntries(m_user->downloadsDir(), before), QStringList{QFileInfo(file).fileName()});
        QCOMPARE(server.fullFetches("/v1/init.mp4"), 1);
        for (int i = 0; i < 1000; ++i)
            QCOMPARE(server.fullFetches("/v1/seg" + QByteArray::number(i) + ".m4s"), 1);
        QCOMPARE(server.fullFetches("/v2/media.m3u8"), 0);
        // The hand-over's query brought the master whole: the first HLS download that reads it takes
        // that answer, and the one the build tries next takes it from the first, so the server is asked once.
        QCOMPARE(server.fullFetches("/master.m3u8"), 1);
        // Every stream here is named after its first segment: the next case must not meet this one.
        QFile::remove(file);
    }

    // The encrypted variant is refused at its playlist: the row fails with the HLS module's error,
    // no key or segment is asked for and nothing is written.
    void encryptedVariantFails()
    {
        HlsStreamServer server(3);
        const QStringList before = e2eAddedEntries(m_user->downloadsDir(), {});
        const QString url = server.url("/v2/media.m3u8").toString();
        m_user->run({QStringLiteral("-s"), url}, 60000);
        E2eDownloadRow row;
        (void)QTest::qWaitFor([&] {
            row = m_user->downloadOf(url);
            return row.errorCode != 0;
        }, E2eDownloadMs);
        QVERIFY2(!row.completed(), qPrintable(row.moduleUid + " " + m_user->logTail()));
        QVERIFY2(row.moduleUid.startsWith(QStringLiteral("downloadshls")), qPrintable(row.moduleUid));
        QCOMPARE(row.errorCategory, QStringLiteral("GenericError"));
        QCOMPARE(row.errorCode, 7);
        QCOMPARE(row.errorSource, QStringLiteral("extendedm3u,266"));
        for (const auto& r : server.www.requests())
            QVERIFY2(!r.path.endsWith("key.bin") && !r.path.endsWith(".m4s"), r.path.constData());
        QStringList added = QDir(m_user->downloadsDir()).entryList(QDir::Files);
        for (const QString& f : before)
            added.removeAll(f);
        QVERIFY2(added.isEmpty(), qPrintable(added.join(",")));
    }

    // vlt killed three times while a throttled stream arrives, once as a segment's request
    // comes in, and started again: the file is byte-exact and no finished segment is fetched again.
    void killedThreeTimesResumes()
    {
        HlsStreamServer server(40, 5);
        const QStringList before = e2eAddedEntries(m_user->downloadsDir(), {});
        const QString url = server.url("/v1/media.m3u8").toString();
        QVERIFY(m_user->run({QStringLiteral("-s"), url}, 60000).ended);
        // Segments are fetched one after another: one whose successor was asked for is finished.
        // For each kill: the requests seen by then and the segments finished by then.
        QList<QPair<int, int>> kills;
        for (int kill = 0; kill < 3; ++kill) {
            const int seen = server.www.requests().size();
            // The first kill lands as a request arrives; the others a little into a segment.
            QVERIFY2(QTest::qWaitFor([&] { return server.www.requests().size() > seen + 3; }, 60000),
                     qPrintable(m_user->logTail()));
            if (kill > 0)
                QTest::qWait(150);
            QVERIFY(e2eKill(*m_vlt));
            int finished = 0;
            for (const auto& r : server.www.requests())
                if (r.path.startsWith("/v1/seg"))
                    finished = std::max(finished, segmentNumber(r.path));
            kills.append({int(server.www.requests().size()), finished});
            QVERIFY2(startVlt(), qPrintable(m_user->logTail()));
        }
        const E2eDownloadRow row = waitForEnd(url);
        QVERIFY2(row.completed(), qPrintable(row.errorSource + " " + m_user->logTail()));
        const QString file = onlyFile(m_user->downloadsDir(), before);
        QVERIFY2(!file.isEmpty(), qPrintable(QDir(m_user->downloadsDir()).entryList().join(",")));
        const QByteArray got = readAll(file), want = server.whole();
        qsizetype at = 0;
        while (at < got.size() && at < want.size() && got.at(at) == want.at(at))
            ++at;
        QVERIFY2(got == want, qPrintable(QString("%1 bytes of %2, first difference at %3: %4")
                                             .arg(got.size()).arg(want.size()).arg(at)
                                             .arg(QString::fromLatin1(got.mid(at, 40).toHex()))));
        QVERIFY(kills.last().second > 3);
        QCOMPARE(e2eAddedEntries(m_user->downloadsDir(), before), QStringList{QFileInfo(file).fileName()});
        QCOMPARE(server.fullFetches("/v1/init.mp4"), 1);
        const auto requests = server.www.requests();
        for (int index = 0; index < requests.size(); ++index) {
            const auto& r = requests.at(index);
            if (!r.path.startsWith("/v1/seg") || r.rangeFirst > 0)
                continue;
            // Only a segment a kill cut before its first byte reached the file starts again.
            for (const auto& [seen, finished] : std::as_const(kills))
                QVERIFY2(index < seen || segmentNumber(r.path) >= finished,
                         qPrintable(QString("%1 fetched from its start after a kill that found it finished")
                                        .arg(QString::fromLatin1(r.path))));
        }
        QStringList counts;
        for (int i = 0; i < 40; ++i)
            counts << QString::number(server.fullFetches("/v1/seg" + QByteArray::number(i) + ".m4s"));
        qDebug() << "fetches from the first byte, segment by segment:" << counts.join(QLatin1Char(' '));
        QFile::remove(file);
    }

    // engineget as a user runs it on a master and on a media playlist: the folder holds only the video.
    void enginegetLeavesOnlyTheVideo_data()
    {
        QTest::addColumn<QByteArray>("path");
        QTest::newRow("master") << QByteArray("/master.m3u8");
        QTest::newRow("media playlist") << QByteArray("/v1/media.m3u8");
    }

    void enginegetLeavesOnlyTheVideo()
    {
        QFETCH(QByteArray, path);
        HlsStreamServer server(4);
        const QString data = m_user->path("engineget/" + QString::fromLatin1(QTest::currentDataTag()));
        const QString folder = data + "-downloads";
        QVERIFY(QDir().mkpath(data) && QDir().mkpath(folder));
        QProcess engineget;
        engineget.setProcessEnvironment(m_user->environment());
        engineget.setWorkingDirectory(m_user->path(QString()));
        engineget.start(E2eUser::program(QStringLiteral("engineget")),
                        {QStringLiteral("--add"), data, folder, server.url(path).toString()});
        // The loopback server answers on this thread: the event loop spins meanwhile.
        QVERIFY2(QTest::qWaitFor([&] { return engineget.state() == QProcess::NotRunning; }, 120000),
                 "engineget ends once its download has");
        QVERIFY2(engineget.exitStatus() == QProcess::NormalExit && engineget.exitCode() == 0,
                 engineget.readAllStandardError().constData());
        const QStringList added = e2eAddedEntries(folder, {});
        QVERIFY2(added.size() == 1, qPrintable(added.join(",")));
        QVERIFY(readAll(folder + "/" + added.first()) == server.whole());
    }

    // A live stream that gains a segment at each playlist fetch, then ends with an end mark.
    void liveStreamEndsFinished()
    {
        HlsLiveServer server(4, HlsLiveServer::EndList);
        const QStringList before = e2eAddedEntries(m_user->downloadsDir(), {});
        const QString url = server.url().toString();
        QVERIFY(m_user->run({QStringLiteral("-s"), url}, 60000).ended);
        const E2eDownloadRow row = waitForEnd(url);
        QVERIFY2(row.completed(), qPrintable(row.errorSource + " " + m_user->logTail()));
        QVERIFY(!(row.flags & 0x1000000));
        const QString file = onlyFile(m_user->downloadsDir(), before);
        QVERIFY2(!file.isEmpty(), qPrintable(QDir(m_user->downloadsDir()).entryList().join(",") + " / " + before.join(",")));
        QVERIFY(readAll(file) == server.whole());
        QCOMPARE(e2eAddedEntries(m_user->downloadsDir(), before), QStringList{QFileInfo(file).fileName()});
    }

    // The last case: a quit in the middle of a segment, after the finished streams above, leaves
    // no object of the downloads behind in vlt's end-of-run check.
    void quitInASegmentLeavesNoObjects()
    {
        HlsStreamServer server(20, 5);
        const QString url = server.url("/v1/media.m3u8").toString();
        QVERIFY(m_user->run({QStringLiteral("-s"), url}, 60000).ended);
        const auto inSegment = [&] {
            for (const auto& r : server.www.requests())
                if (r.path == "/v1/seg1.m4s")
                    return true;
            return false;
        };
        QVERIFY2(QTest::qWaitFor(inSegment, E2eDownloadMs), qPrintable(m_user->logTail()));
        QVERIFY(!m_user->downloadOf(url).completed());
        int exitCode = -1;
        QVERIFY(e2eTerminate(*m_vlt, &exitCode));
        m_vlt.reset();
        QCOMPARE(exitCode, 0);
        const QStringList lines = m_user->logLines();
        QVERIFY2(lines.contains(QStringLiteral("Finished")), qPrintable(m_user->logTail()));
        QCOMPARE(lines.filter(QStringLiteral("[QtQObjectsTracker]")).join('\n'), QString());
    }
};

QTEST_MAIN(TestE2eHls)
#include "tst_e2ehls.moc"
