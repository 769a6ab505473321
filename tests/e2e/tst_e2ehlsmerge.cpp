#include <QtTest>

#include "e2edesktop.h"
#include "e2ehlsmaker.h"
#include "e2epythonhttpserver.h"
#include "e2erequiredtools.h"
#include "e2euser.h"

#include <memory>

namespace {

const int E2eMergeStartMs = e2eScaledMs(120000);
const int E2eMergeDownloadMs = e2eScaledMs(180000);
constexpr int kStreamSeconds = 24;

// ffprobe's duration of the file in seconds; -1 when it cannot read it.
double probedSeconds(const QString& path)
{
    QProcess probe;
    probe.start(QStandardPaths::findExecutable(QStringLiteral("ffprobe")),
                {"-v", "error", "-show_entries", "format=duration", "-of", "default=nw=1:nk=1", path});
    if (!probe.waitForFinished(60000) || probe.exitCode() != 0)
        return -1;
    bool ok = false;
    const double seconds = probe.readAllStandardOutput().trimmed().toDouble(&ok);
    return ok ? seconds : -1;
}

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

} // namespace

// ffmpeg-made HLS served by python's http.server to a user's vlt: a master that fails after it was read
// as one fails its row, and a kill at any step of the closing merge leaves one whole file after the
// next start.
class TestE2eHlsMerge : public QObject
{
    Q_OBJECT

    std::unique_ptr<E2eDesktop> m_desktop;
    std::unique_ptr<E2eUser> m_user;
    std::unique_ptr<QProcess> m_vlt;
    std::unique_ptr<E2ePythonHttpServer> m_server;
    QTemporaryDir m_site;
    int m_starts = 0;

    bool startVlt()
    {
        m_vlt = m_user->start({QStringLiteral("--hidden")});
        return m_user->waitUntilReady(++m_starts, E2eMergeStartMs);
    }

    QString url(const QString& name) const { return QString::fromLatin1(m_server->url("/" + name.toUtf8())); }

    // A master of its own name beside the two variants: each case's file is named after it.
    bool addMaster(const QString& name, const QByteArray& text = {})
    {
        QFile master(m_site.filePath(QStringLiteral("master.m3u8")));
        if (!master.open(QIODevice::ReadOnly))
            return false;
        return writeFile(m_site.filePath(name), text.isEmpty() ? master.readAll() : text);
    }

    // The merge's own lines and ffmpeg's, for a failure's message.
    QString mergeLog() const
    {
        QStringList lines;
        for (const QString& line : m_user->logLines())
            if (line.contains(QStringLiteral("FilesOpsCompanion")) || line.contains(QStringLiteral("ffmpeg"), Qt::CaseInsensitive))
                lines << line;
        return lines.join(QLatin1Char('\n'));
    }

    E2eDownloadRow waitForRow(const QString& link, const std::function<bool(const E2eDownloadRow&)>& done)
    {
        E2eDownloadRow row;
        (void)QTest::qWaitFor([&] {
            row = m_user->downloadOf(link);
            return row.id != 0 && done(row);
        }, E2eMergeDownloadMs);
        return row;
    }

private slots:
    void initTestCase()
    {
        E2E_REQUIRE(E2eHlsMaker::missing());
        E2E_REQUIRE(E2ePythonHttpServer::missing());
        QVERIFY2(QFileInfo(E2eUser::vltProgram()).isExecutable(), qPrintable(E2eUser::vltProgram()));
        QString error;
        QVERIFY2(E2eHlsMaker::make(m_site.path(), E2eHlsMaker::Fmp4, kStreamSeconds, &error), qPrintable(error));
        m_server = std::make_unique<E2ePythonHttpServer>(m_site.path());
        QVERIFY2(m_server->start(), qPrintable(m_server->errorString()));
        m_desktop = std::make_unique<E2eDesktop>();
        QVERIFY2(m_desktop->isReady(), "Xvfb and the session bus start");
        m_user = std::make_unique<E2eUser>(*m_desktop);
        QVERIFY2(startVlt(), qPrintable(m_user->logTail()));
    }

    void cleanupTestCase()
    {
        if (m_vlt)
            e2eTerminate(*m_vlt);
        if (m_server)
            m_server->stop();
    }

    // The master parses as one and its variant cannot be had: the row is the HLS download's,
    // failed with that reason, and the master's text is not left as the user's file.
    void masterWhoseVariantFailsFailsItsRow_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("master");
        QTest::addColumn<QString>("category");
        QTest::addColumn<int>("code");
        QTest::newRow("variant answers 404")
            << "gone.m3u8" << QByteArray("#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=280000,RESOLUTION=320x180\n"
                                         "v9/index.m3u8\n#EXT-X-STREAM-INF:BANDWIDTH=120000,RESOLUTION=160x90\n"
                                         "v8/index.m3u8\n")
            << "HttpError" << 404;
        QTest::newRow("variant names a local file")
            << "local.m3u8" << QByteArray("#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=280000,RESOLUTION=320x180\n"
                                          "file:///etc/hostname\n")
            << "GenericError" << 2;
    }

    void masterWhoseVariantFailsFailsItsRow()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, master);
        QFETCH(QString, category);
        QFETCH(int, code);
        QVERIFY(addMaster(name, master));
        const QStringList before = e2eAddedEntries(m_user->downloadsDir(), {});
        const QString link = url(name);
        const E2eUser::Run run = m_user->run({QStringLiteral("-s"), link}, 60000);
        QVERIFY2(run.ended, run.err.constData());
        // The variant's 404 comes before the hand-over is answered, and no retry is set: the start says so.
        if (category == QLatin1String("HttpError"))
            QVERIFY2(run.exitCode == 3, run.err.constData());
        const E2eDownloadRow row = waitForRow(link, [](const E2eDownloadRow& r) { return r.errorCode != 0 || r.completed(); });
        QVERIFY2(!row.completed(), qPrintable(row.moduleUid + " finished; " + m_user->logTail()));
        QVERIFY2(row.moduleUid.startsWith(QStringLiteral("downloadshls")), qPrintable(row.moduleUid));
        QCOMPARE(row.errorCategory, category);
        QCOMPARE(row.errorCode, code);
        QCOMPARE(e2eAddedEntries(m_user->downloadsDir(), before).join(","), QString());
        for (const QString& line : m_server->requestLog())
            QVERIFY2(!line.contains(QStringLiteral("/etc/")), qPrintable(line));
    }

    // vlt killed at a step of the closing merge, told by its own log line, and started again: the
    // folder then holds exactly the one complete file under its one name, nothing partial beside it.
    void killDuringMergeLeavesOneWholeFile_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("killAt");
        // A file of the user's under the stream's name: the download's takes the number before the extension.
        QTest::addColumn<bool>("clash");
        QTest::newRow("merge begins") << "begins" << "merging into" << false;
        QTest::newRow("output grows") << "grows" << "the merged output grows" << false;
        QTest::newRow("record names the output") << "recorded" << "the record names the merged output" << false;
        QTest::newRow("segments gone") << "segments" << "removed the segments' file" << false;
        QTest::newRow("final name given") << "named" << "gave the merged output its name" << false;
        QTest::newRow("record names the file") << "final" << "the record names the finished file" << false;
        QTest::newRow("temporary name gone") << "done" << "removed the merged output's temporary name" << false;
        QTest::newRow("name taken, final name given") << "taken" << "gave the merged output its name" << true;
    }

    void killDuringMergeLeavesOneWholeFile()
    {
        QFETCH(QString, name);
        QFETCH(QString, killAt);
        QFETCH(bool, clash);
        QVERIFY(addMaster(name + ".m3u8"));
        const QString folder = m_user->downloadsDir();
        if (clash)
            QVERIFY(writeFile(folder + "/" + name + ".mp4", "the user's own"));
        const QStringList before = e2eAddedEntries(folder, {});

        QVERIFY(e2eTerminate(*m_vlt));
        m_user->setEnv(QStringLiteral("VLT_TEST_KILL_AT_LOG"), killAt);
        QVERIFY2(startVlt(), qPrintable(m_user->logTail()));
        const QString link = url(name + ".m3u8");
        QVERIFY(m_user->run({QStringLiteral("-s"), link}, 60000).ended);
        const bool killed = QTest::qWaitFor([&] { return m_vlt->state() == QProcess::NotRunning; }, E2eMergeDownloadMs);
        m_user->unsetEnv(QStringLiteral("VLT_TEST_KILL_AT_LOG"));
        QVERIFY2(killed, qPrintable("no line \"" + killAt + "\": " + mergeLog()));
        QCOMPARE(m_vlt->exitStatus(), QProcess::CrashExit);

        QVERIFY2(startVlt(), qPrintable(m_user->logTail()));
        const E2eDownloadRow row = waitForRow(link, [](const E2eDownloadRow& r) { return r.completed() || r.errorCode != 0; });
        QVERIFY2(row.completed(), qPrintable(row.errorSource + " " + mergeLog()));
        const QString expected = name + (clash ? " (1).mp4" : ".mp4");
        QCOMPARE(e2eAddedEntries(folder, before).join(","), expected);
        const double seconds = probedSeconds(folder + "/" + expected);
        QVERIFY2(qAbs(seconds - kStreamSeconds) < 1.5, qPrintable(QString::number(seconds)));
        if (clash) {
            QFile own(folder + "/" + name + ".mp4");
            QVERIFY(own.open(QIODevice::ReadOnly));
            QCOMPARE(own.readAll(), QByteArray("the user's own"));
        }
    }
};

QTEST_MAIN(TestE2eHlsMerge)
#include "tst_e2ehlsmerge.moc"
