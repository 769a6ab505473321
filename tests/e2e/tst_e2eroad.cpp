/*
 * Runs vlt against a throttled nginx and a torrent seeder, and reads nginx's access log and vlt's
 * own log to see how it connected. The desktop, nginx, user and vlt process are shared by both
 * tests. initTestCase prepares the first three, and the redirect test starts nginx and vlt. The
 * torrent test goes on with that vlt, or starts one when it runs alone. Each log is judged only
 * after the download has completed.
 */
#include <QtTest>

#include "e2edesktop.h"
#include "e2enginx.h"
#include "e2epayload.h"
#include "e2erequiredtools.h"
#include "e2etorrentseeder.h"
#include "e2euser.h"

#include <memory>

namespace {

constexpr int RoadStartMs = 120000;
constexpr int RoadDownloadMs = 180000;

// True only when the file opens and takes every byte. The folder must exist already, as none is
// made here.
bool roadWrite(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

} // namespace

// The roads a user's downloads take through vlt beside the peers it meets:
// what each costs in requests and in the order of its connections.
class TestE2eRoad : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void segmentedDownloadWalksTheRedirectsOnce();
    void tcpOnlySeederIsReachedOverTcpFirst();

private:
    // Members are destroyed in reverse order, so the vlt process goes before the user and the
    // desktop it runs on, and the folder that nginx serves goes last.
    QTemporaryDir m_root;
    std::unique_ptr<E2eDesktop> m_desktop;
    std::unique_ptr<E2eNginx> m_nginx;
    std::unique_ptr<E2eUser> m_user;
    // Null until a test has started vlt; the torrent test and the cleanup both check for that.
    std::unique_ptr<QProcess> m_vlt;
};

void TestE2eRoad::initTestCase()
{
    E2E_REQUIRE(E2eNginx::missing());
    QVERIFY2(QFileInfo(E2eUser::vltProgram()).isExecutable(), qPrintable(E2eUser::vltProgram()));
    m_desktop = std::make_unique<E2eDesktop>();
    QVERIFY2(m_desktop->isReady(), "Xvfb and the session bus start");
    m_nginx = std::make_unique<E2eNginx>(m_root.path());
    QVERIFY(QDir(m_root.path()).mkpath(QStringLiteral("slow")));
    // 16 MiB at 1 MiB/s a connection: long enough for all four connections to open.
    QVERIFY(roadWrite(m_root.filePath(QStringLiteral("slow/file.bin")), e2ePayload(16 << 20, 31)));
    m_nginx->addThrottled("/slow/", 1 << 20);
    m_user = std::make_unique<E2eUser>(*m_desktop);
}

void TestE2eRoad::cleanupTestCase()
{
    // QtTest calls this even after initTestCase failed, when there is no process to end.
    if (m_vlt)
        e2eTerminate(*m_vlt);
}

// The first connection walks the chain; the other three ask where it led.
void TestE2eRoad::segmentedDownloadWalksTheRedirectsOnce()
{
    // Three redirects lead to the throttled file; the count of 302 answers at the end relies on
    // this number.
    const QByteArray chain = m_nginx->addRedirectChain("/slow/file.bin", 3);
    QVERIFY2(m_nginx->start(), qPrintable(m_nginx->errorString()));
    m_vlt = m_user->start({QStringLiteral("--hidden")});
    QVERIFY2(m_user->waitUntilReady(1, RoadStartMs), qPrintable(m_user->logTail()));
    const QString url = QString::fromLatin1(m_nginx->url(chain));
    const E2eUser::Run run = m_user->run({QStringLiteral("-s"), url}, 60000);
    QCOMPARE(run.exitCode, 0);
    // The row is looked up by the URL the user gave, the start of the chain, not by the address it
    // leads to.
    QTRY_VERIFY2_WITH_TIMEOUT(m_user->download(url).completed(), qPrintable(m_user->logTail()), RoadDownloadMs);
    QFile landed(m_user->downloadsDir() + QStringLiteral("/file.bin"));
    QCOMPARE(landed.size(), qint64(16 << 20));

    const QStringList log = m_nginx->accessLog();
    const QString joined = log.join(QLatin1Char('\n'));
    // Log lines are split at spaces and the third field is the status: "GET /slow/file.bin 206"
    // gives "206". The space that ends the prefix keeps longer paths out.
    const auto count = [&log](const QString& prefix, const QString& status) {
        return std::count_if(log.cbegin(), log.cend(), [&](const QString& line) {
            return line.startsWith(prefix) && line.section(QLatin1Char(' '), 2, 2) == status;
        });
    };
    // Three, not four: the first connection's answer need not be a 206, but each of the other
    // three must ask the final address for a range.
    QVERIFY2(count(QStringLiteral("GET /slow/file.bin "), QStringLiteral("206")) >= 3, qPrintable(joined));
    // Counted over the whole log, whatever the path. One walk of the chain gives 3; four
    // connections each walking it would give 12.
    const qint64 redirects = std::count_if(log.cbegin(), log.cend(), [](const QString& line) {
        return line.section(QLatin1Char(' '), 2, 2) == QLatin1String("302");
    });
    QVERIFY2(redirects == 3, qPrintable(joined));
}

// aria2c listens on TCP only: the first connection to it is TCP, and no
// attempt over uTP failed before it (the log's order). The tracker may name
// it by any of this machine's addresses: its port tells it.
void TestE2eRoad::tcpOnlySeederIsReachedOverTcpFirst()
{
    E2E_REQUIRE(E2eTorrentSeeder::missing());
    QTemporaryDir seedFolder;
    QVERIFY(roadWrite(seedFolder.filePath(QStringLiteral("seeded.bin")), e2ePayload(4 << 20, 32)));
    E2eTorrentSeeder seeder(seedFolder.path(), QStringLiteral("seeded.bin"));
    QVERIFY2(seeder.start(), qPrintable(seeder.errorString()));
    // Already running when the redirect test came before; started here when this test is run
    // alone.
    if (!m_vlt) {
        m_vlt = m_user->start({QStringLiteral("--hidden")});
        QVERIFY2(m_user->waitUntilReady(1, RoadStartMs), qPrintable(m_user->logTail()));
    }
    const QString file = m_user->path(QStringLiteral("seeded.torrent"));
    QVERIFY(roadWrite(file, seeder.torrent()));
    const E2eUser::Run run = m_user->run({QStringLiteral("-s"), file}, 60000);
    QCOMPARE(run.exitCode, 0);
    // The redirect test may have left its own row in the list, so the torrent's is picked by its
    // module.
    const auto seeded = [this] {
        for (const E2eDownloadRow& row : m_user->downloads())
            if (row.moduleUid == QLatin1String("downloadstorrent"))
                return row.completed();
        return false;
    };
    QTRY_VERIFY2_WITH_TIMEOUT(seeded(), qPrintable(m_user->logTail()), RoadDownloadMs);
    // The colon and the text after the port make the match exact: for port 6999, ":6999 over "
    // matches neither port 16999 nor 69990.
    const QString seederPeer = QStringLiteral(":%1 over ").arg(seeder.peerPort());
    QStringList connections;
    for (const QString& line : m_user->logLines()) {
        // Everything after the tag; a line without the tag gives an empty string, which neither
        // prefix below matches.
        const QString said = line.section(QLatin1String("[QtLtTorrent]: "), 1);
        if ((said.startsWith(QLatin1String("peer connection: ")) || said.startsWith(QLatin1String("connection attempt to ")))
            && said.contains(seederPeer))
            connections << said;
    }
    // Must come before first(), which needs a list with an entry.
    QVERIFY2(!connections.isEmpty(), qPrintable(m_user->logTail()));
    // Only the earliest line counts. A failed attempt logged before it would start with
    // "connection attempt to " and fail here, while later connections may use either transport.
    QVERIFY2(connections.first().startsWith(QLatin1String("peer connection: "))
                 && connections.first().contains(QLatin1String(" over TCP, outgoing")),
             qPrintable(connections.join(QLatin1Char('\n'))));
}

QTEST_MAIN(TestE2eRoad)
#include "tst_e2eroad.moc"
