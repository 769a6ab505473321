#include <QtTest>

#include "e2edesktop.h"
#include "e2epayload.h"
#include "e2euser.h"
#include "wwwtestserver.h"

#include <cstring>
#include <memory>
#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr int OfflineStartMs = 120000;
// A few megabytes over loopback: seconds, also on two busy processors.
constexpr int OfflineDownloadMs = 60000;
constexpr int OfflineRunMs = 30000;
const QString OnlineLine = QStringLiteral("[QtNetworkOnlineStateMonitor]: online: 1");

// This process and all it starts from here on in a network of their own with
// loopback only: no default route, no NetworkManager, nothing beyond this
// machine reachable. Needs root, as CI and the developers' machines run.
bool offlineEnterLoopbackOnlyNetwork()
{
    if (::unshare(CLONE_NEWNET) != 0)
        return false;
    const int s = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (s < 0)
        return false;
    ifreq request {};
    std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
    bool up = ::ioctl(s, SIOCGIFFLAGS, &request) == 0;
    request.ifr_flags = short(request.ifr_flags | IFF_UP);
    up = up && ::ioctl(s, SIOCSIFFLAGS, &request) == 0;
    ::close(s);
    return up;
}

bool offlineHasDefaultRoute()
{
    QFile v4(QStringLiteral("/proc/net/route"));
    if (!v4.open(QIODevice::ReadOnly))
        return false;
    for (const QByteArray& line : v4.readAll().split('\n').mid(1)) {
        const QList<QByteArray> f = line.simplified().split(' ');
        if (f.size() >= 8 && f[1] == "00000000" && f[7] == "00000000")
            return true;
    }
    return false;
}

E2eDownloadRow offlineRowOf(const E2eUser& user, const QString& url)
{
    for (const E2eDownloadRow& row : user.downloads())
        if (row.url == url)
            return row;
    return {};
}

} // namespace

// vlt on a machine that is not online (no default route, no NetworkManager,
// the maker's services out of reach): links to this machine still download,
// and the services' address comes from settings.ini.
class TestE2eOffline : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();
    void loopbackLinksDownloadWhileOffline();
    void servicesAddressFromSettingsIni();

private:
    std::unique_ptr<E2eDesktop> m_desktop;
    std::unique_ptr<WwwTestServer> m_www;
    std::unique_ptr<QProcess> m_vlt;
};

void TestE2eOffline::initTestCase()
{
    QVERIFY2(QFileInfo(E2eUser::vltProgram()).isExecutable(), qPrintable(E2eUser::vltProgram()));
    if (!offlineEnterLoopbackOnlyNetwork())
        QSKIP("no network namespace of its own for this process (not root?)");
    QVERIFY(!offlineHasDefaultRoute());
    m_desktop = std::make_unique<E2eDesktop>();
    QVERIFY2(m_desktop->isReady(), "Xvfb and the session bus start");
    m_www = std::make_unique<WwwTestServer>();
}

void TestE2eOffline::cleanup()
{
    if (m_vlt)
        e2eTerminate(*m_vlt);
    m_vlt.reset();
}

void TestE2eOffline::loopbackLinksDownloadWhileOffline()
{
    const QByteArray payload = e2ePayload(4 << 20, 7);
    m_www->serveFile("/offline.bin", payload);
    E2eUser user(*m_desktop);
    m_vlt = user.start({QStringLiteral("--hidden")});
    QVERIFY2(user.waitUntilReady(1, OfflineStartMs), qPrintable(user.logTail()));

    // A name is never looked up to decide whether the machine is online: the
    // named link is added, and its own look-up failing here is said by the
    // hand-over (no retry is set for it); the loopback link is taken on.
    const QString named = QStringLiteral("http://downloads.example.invalid/named.bin");
    const QString loopback = QString::fromLatin1(m_www->url("/offline.bin"));
    const E2eUser::Run namedRun = user.run({QStringLiteral("-s"), named}, OfflineRunMs);
    QVERIFY(namedRun.ended);
    QVERIFY2(namedRun.exitCode == 3 && namedRun.err.contains("Host not found"), namedRun.err.constData());
    const E2eUser::Run loopbackRun = user.run({QStringLiteral("-s"), loopback}, OfflineRunMs);
    QVERIFY(loopbackRun.ended);
    QVERIFY2(loopbackRun.exitCode == 0, loopbackRun.err.constData());
    QTRY_VERIFY2_WITH_TIMEOUT(offlineRowOf(user, loopback).completed(), qPrintable(user.logTail()),
                              OfflineDownloadMs);
    QVERIFY(e2eFileHolds(user.downloadsDir() + QStringLiteral("/offline.bin"), payload));

    const E2eDownloadRow waiting = offlineRowOf(user, named);
    QVERIFY2(waiting.id > 0, qPrintable(user.logTail()));
    QVERIFY(!waiting.completed());
    QVERIFY2(!user.logLines().contains(OnlineLine), qPrintable(user.logTail()));
    QVERIFY(e2eTerminate(*m_vlt));
}

void TestE2eOffline::servicesAddressFromSettingsIni()
{
    QList<QByteArray> checks;
    m_www->route("/svc/vlt6/checkupdate/", [&checks](const WwwTestServer::Request& request) {
        checks.append(request.path);
        WwwTestServer::Response response;
        response.body = "ok";
        return response;
    });
    E2eUser user(*m_desktop);
    // Unset for this user: only settings.ini names the services.
    user.setServicesBaseUrl(QString());
    QDir().mkpath(user.dataDir());
    {
        QSettings ini(user.dataDir() + QStringLiteral("/settings.ini"), QSettings::IniFormat);
        ini.setValue(QStringLiteral("servicesBaseUrl"), QString::fromLatin1(m_www->url("/svc/")));
    }
    m_vlt = user.start({QStringLiteral("--hidden")});
    QVERIFY2(user.waitUntilReady(1, OfflineStartMs), qPrintable(user.logTail()));
    // Not online by the system: the forced check asks the services at once.
    QTRY_VERIFY2_WITH_TIMEOUT(!checks.isEmpty(), qPrintable(user.logTail()), 30000);
    QVERIFY2(checks.first().startsWith("/svc/vlt6/checkupdate/"), checks.first().constData());
    QVERIFY(e2eTerminate(*m_vlt));
}

QTEST_MAIN(TestE2eOffline)
#include "tst_e2eoffline.moc"
