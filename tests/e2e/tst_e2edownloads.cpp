#include <QtTest>

#include "e2eaccessibility.h"
#include "e2edesktop.h"
#include "e2epayload.h"
#include "e2edatabaseholder.h"
#include "e2euser.h"
#include "wwwtestserver.h"

#include <linux/magic.h>
#include <memory>
#include <sys/stat.h>
#include <sys/statfs.h>

namespace {

constexpr int E2eStartMs = 120000;
constexpr int E2eDownloadMs = 180000;

E2eDownloadRow downloadsRowOf(const E2eUser& user, const QString& url)
{
    for (const E2eDownloadRow& row : user.downloads())
        if (row.url == url)
            return row;
    return {};
}

} // namespace

// One user's vlt, started hidden as autorun starts it, handed downloads by
// later starts from the command line; at the end its window shows them.
class TestE2eDownloads : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void largeFileArrivesWhole();
    void missingFileFailsWithTheServersStatus();
    void droppedConnectionsAreResumed();
    void runningDownloadHoldsItsWholeSizeOnDisk();
    void aHeldDatabaseLosesNoDownload();
    void windowListsTheFinishedDownloads();
    void logSaysOnceWhetherCrashesReachAReporter();

private:
    std::unique_ptr<E2eDesktop> m_desktop;
    std::unique_ptr<WwwTestServer> m_www;
    std::unique_ptr<E2eUser> m_user;
    std::unique_ptr<QProcess> m_vlt;
    QByteArray m_large;
    QByteArray m_dropped;
    QByteArray m_slow;
    int m_droppedGets = 0;
};

void TestE2eDownloads::initTestCase()
{
    QVERIFY2(QFileInfo(E2eUser::vltProgram()).isExecutable(), qPrintable(E2eUser::vltProgram()));
    m_desktop = std::make_unique<E2eDesktop>();
    QVERIFY2(m_desktop->isReady(), "Xvfb and the session bus start");
    m_www = std::make_unique<WwwTestServer>();
    m_large = e2ePayload(64 << 20, 1);
    m_www->serveFile("/large.bin", m_large);
    // The first three transfers of this file break off early; the rest are served whole.
    m_dropped = e2ePayload(12 << 20, 2);
    m_www->route("/dropped.bin", [this](const WwwTestServer::Request& request) {
        WwwTestServer::Response response = WwwTestServer::fileResponse(request, m_dropped, "\"d1\"");
        if (request.method == "GET" && ++m_droppedGets <= 3)
            response.cutAfter = 300 << 10;
        return response;
    });
    // 200 KiB/s a connection: with all four a download takes five seconds,
    // long enough for the test to find its partial file on a fast machine.
    m_slow = e2ePayload(4 << 20, 5);
    m_www->serveFile("/slow.bin", m_slow, 2 << 10);
    m_user = std::make_unique<E2eUser>(*m_desktop);
    m_vlt = m_user->start({QStringLiteral("--hidden")});
    QVERIFY2(m_user->waitUntilReady(1, E2eStartMs), qPrintable(m_user->logTail()));
}

void TestE2eDownloads::cleanupTestCase()
{
    if (m_vlt)
        e2eTerminate(*m_vlt);
}

void TestE2eDownloads::largeFileArrivesWhole()
{
    const QString url = QString::fromLatin1(m_www->url("/large.bin"));
    const E2eUser::Run run = m_user->run({QStringLiteral("-s"), url}, 60000);
    QVERIFY(run.ended);
    QVERIFY2(run.exitCode == 0, run.err.constData());
    QTRY_VERIFY2_WITH_TIMEOUT(downloadsRowOf(*m_user, url).completed(), qPrintable(m_user->logTail()),
                              E2eDownloadMs);
    QVERIFY(e2eFileHolds(m_user->downloadsDir() + QStringLiteral("/large.bin"), m_large));
}

void TestE2eDownloads::missingFileFailsWithTheServersStatus()
{
    const QString url = QString::fromLatin1(m_www->url("/missing.bin"));
    const E2eUser::Run run = m_user->run({QStringLiteral("-s"), url}, 60000);
    QVERIFY(run.ended);
    // The list says why: the server's status, kept with the download.
    QTRY_VERIFY2_WITH_TIMEOUT(downloadsRowOf(*m_user, url).errorCode == 404, qPrintable(m_user->logTail()),
                              E2eDownloadMs);
    const E2eDownloadRow row = downloadsRowOf(*m_user, url);
    QCOMPARE(row.errorCategory, QStringLiteral("HttpError"));
    QVERIFY(!row.completed());
    QVERIFY(!QFileInfo::exists(m_user->downloadsDir() + QStringLiteral("/missing.bin")));
    // The start that asked for it says so too.
    QVERIFY2(run.exitCode == 3, qPrintable(QStringLiteral("exit code %1, stderr: %2")
                                               .arg(run.exitCode)
                                               .arg(QString::fromUtf8(run.err))));
    QVERIFY2(run.err.contains("404"), run.err.constData());
}

void TestE2eDownloads::droppedConnectionsAreResumed()
{
    const QString url = QString::fromLatin1(m_www->url("/dropped.bin"));
    const E2eUser::Run run = m_user->run({QStringLiteral("-s"), url}, 60000);
    QVERIFY(run.ended);
    QVERIFY2(run.exitCode == 0, run.err.constData());
    QTRY_VERIFY2_WITH_TIMEOUT(downloadsRowOf(*m_user, url).completed(), qPrintable(m_user->logTail()),
                              E2eDownloadMs);
    QVERIFY(m_droppedGets > 3);
    QVERIFY(e2eFileHolds(m_user->downloadsDir() + QStringLiteral("/dropped.bin"), m_dropped));
}

void TestE2eDownloads::runningDownloadHoldsItsWholeSizeOnDisk()
{
    // The disk space is taken when the file is made, not block by block behind the transfer.
    const QString dir = m_user->downloadsDir();
    struct statfs fs = {};
    if (::statfs(QFile::encodeName(dir).constData(), &fs) != 0 ||
        (fs.f_type != EXT4_SUPER_MAGIC && fs.f_type != XFS_SUPER_MAGIC))
        QSKIP("the downloads folder is not on ext4 or XFS");
    const QString url = QString::fromLatin1(m_www->url("/slow.bin"));
    const E2eUser::Run run = m_user->run({QStringLiteral("-s"), url}, 60000);
    QVERIFY(run.ended);
    QVERIFY2(run.exitCode == 0, run.err.constData());
    // The partial file, once it is made: it has the whole size from the start.
    const QString partial = dir + QStringLiteral("/slow.bin.vltdownload");
    QTRY_VERIFY2_WITH_TIMEOUT(QFileInfo(partial).size() == m_slow.size(), qPrintable(m_user->logTail()),
                              E2eDownloadMs);
    struct stat st = {};
    QVERIFY(::stat(QFile::encodeName(partial).constData(), &st) == 0);
    QVERIFY2(qint64(st.st_blocks) * 512 >= m_slow.size(), qPrintable(QString::number(qint64(st.st_blocks) * 512)));
    QTRY_VERIFY2_WITH_TIMEOUT(downloadsRowOf(*m_user, url).completed(), qPrintable(m_user->logTail()),
                              E2eDownloadMs);
    QVERIFY(e2eFileHolds(dir + QStringLiteral("/slow.bin"), m_slow));
}

// Another program (a backup, the sqlite3 shell) holds db.sqlite for three
// seconds while a download runs: the download goes on, and its finished
// record reaches the file once the other program lets go.
void TestE2eDownloads::aHeldDatabaseLosesNoDownload()
{
    const QByteArray payload = e2ePayload(8 << 20, 3);
    // 8 KiB each 10 ms: about ten seconds, so it still runs while the database is held.
    m_www->serveFile("/held.bin", payload, 8 << 10);
    const QString url = QString::fromLatin1(m_www->url("/held.bin"));
    const E2eUser::Run run = m_user->run({QStringLiteral("-s"), url}, 60000);
    QVERIFY(run.ended);
    QVERIFY2(run.exitCode == 0, run.err.constData());
    QTRY_VERIFY2_WITH_TIMEOUT(downloadsRowOf(*m_user, url).id > 0, qPrintable(m_user->logTail()), 60000);
    QVERIFY(!downloadsRowOf(*m_user, url).completed());

    // Longer than the periodic save's interval: a save of the running download meets the lock.
    E2eDatabaseHolder holder;
    QByteArray holderError;
    QVERIFY2(holder.start(m_user->dataDir() + QStringLiteral("/db.sqlite"), 3, &holderError), holderError.constData());
    QVERIFY(holder.finish(15000));
    QTRY_VERIFY2_WITH_TIMEOUT(downloadsRowOf(*m_user, url).completed(), qPrintable(m_user->logTail()),
                              E2eDownloadMs);
    QVERIFY(e2eFileHolds(m_user->downloadsDir() + QStringLiteral("/held.bin"), payload));
}

// Until faultsender is installed beside vlt, every start (hand-overs too)
// says once, after its banner, that a crash will only write its dump.
void TestE2eDownloads::logSaysOnceWhetherCrashesReachAReporter()
{
    const QStringList lines = m_user->logLines();
    const qsizetype starts = lines.filter(QStringLiteral("Veltrane, version: ")).size();
    const qsizetype warnings =
        lines.filter(QStringLiteral("[FaultSender::Handler]: WARNING: the crash reporter is not installed")).size();
    QVERIFY(starts >= 2);
    const bool installed = QFileInfo(E2eUser::program(QStringLiteral("faultsender"))).isExecutable();
    QCOMPARE(warnings, installed ? 0 : starts);
}

void TestE2eDownloads::windowListsTheFinishedDownloads()
{
    // The list as the next start shows it: the hidden run ends, a start with a window follows.
    int exitCode = -1;
    QVERIFY(e2eTerminate(*m_vlt, &exitCode));
    QCOMPARE(exitCode, 0);
    // Each object went in its own thread: Qt says so on standard error otherwise.
    QFile err(m_user->path(QStringLiteral("vlt-1.err")));
    QVERIFY(err.open(QIODevice::ReadOnly));
    const QByteArray errText = err.readAll();
    QVERIFY2(!errText.contains("from another thread"), errText.constData());
    const int readyBefore = int(m_user->logLines().count(QString::fromLatin1(E2eReadyLine)));
    m_user->setEnv(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));
    m_vlt = m_user->start({});
    QVERIFY2(m_user->waitUntilReady(readyBefore + 1, E2eStartMs), qPrintable(m_user->logTail()));

    E2eAccessibility accessibility(m_desktop->busAddress());
    QVERIFY2(accessibility.isConnected(), "the session bus starts the accessibility bus");
    QStringList names;
    const auto shows = [&](const QString& name) {
        names = accessibility.namesOf(m_vlt->processId());
        return names.contains(name);
    };
    QTRY_VERIFY2_WITH_TIMEOUT(shows(QStringLiteral("large.bin")), qPrintable(names.join(QLatin1String(" | "))), 60000);
    QVERIFY2(names.contains(QStringLiteral("dropped.bin")), qPrintable(names.join(QLatin1String(" | "))));

    const QString artifacts = qEnvironmentVariable("VLT_E2E_ARTIFACTS", QDir::tempPath());
    QDir().mkpath(artifacts);
    QVERIFY(m_desktop->screenshot(artifacts + QStringLiteral("/downloads-window.png")));
}

QTEST_MAIN(TestE2eDownloads)
#include "tst_e2edownloads.moc"
