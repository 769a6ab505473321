#include <QtTest>

#include "e2eaccessibility.h"
#include "e2edesktop.h"
#include "e2euser.h"
#include "wwwtestserver.h"
#include "testrequiredtools.h"

#include <csignal>
#include <memory>
#include <unistd.h>

namespace {

// Sanitized builds start, crash and draw several times slower.
const int CrashStartMs = e2eScaledMs(120000);
const int CrashUiMs = e2eScaledMs(30000);

// A crash's files in the user's temporary folder: the handler's dumps folder.
QStringList crashFiles(const E2eUser& user)
{
    const QDir folder(user.path(QStringLiteral("tmp/vltcrashes-%1").arg(::getuid())));
    return folder.entryList(QDir::Files);
}

QString crashXdotool(const QString& program, const QStringList& arguments, const QString& display)
{
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), display);
    process.setProcessEnvironment(env);
    process.start(program, arguments);
    process.waitForFinished(10000);
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

} // namespace

// A user's vlt crashes: its handler brings up the real crash reporter, whose
// send button the user presses; the report reaches the maker's service, the
// dump goes, and vlt starts again.
class TestE2eCrashReport : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void crashBringsUpTheReporterThatSendsAndRestarts();

private:
    std::unique_ptr<E2eDesktop> m_desktop;
    std::unique_ptr<WwwTestServer> m_services;
    std::unique_ptr<E2eUser> m_user;
    std::unique_ptr<QProcess> m_vlt;
};

void TestE2eCrashReport::initTestCase()
{
    QVERIFY2(QFileInfo(E2eUser::vltProgram()).isExecutable(), qPrintable(E2eUser::vltProgram()));
    QVERIFY(QFileInfo(E2eUser::program(QStringLiteral("faultsender"))).isExecutable());
    TEST_REQUIRE(testMissingTools({QStringLiteral("xdotool")}));
    m_desktop = std::make_unique<E2eDesktop>();
    QVERIFY2(m_desktop->isReady(), "Xvfb and the session bus start");
    m_services = std::make_unique<WwwTestServer>();
    m_services->route("/vlt6/checkupdate/", [](const WwwTestServer::Request&) {
        WwwTestServer::Response response;
        response.body = "{}";
        return response;
    });
    m_services->route("/dump.php", [](const WwwTestServer::Request&) {
        WwwTestServer::Response response;
        response.body = "ok";
        return response;
    });
    m_user = std::make_unique<E2eUser>(*m_desktop);
    m_user->setServicesBaseUrl(QString::fromLatin1(m_services->url("/")));
    m_user->setEnv(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));
    // The crash ends vlt without joining its threads: a thread sanitizer build
    // would report every finished one as leaked at that exit, and abort.
    if (const QString tsan = qEnvironmentVariable("TSAN_OPTIONS"); !tsan.isEmpty())
        m_user->setEnv(QStringLiteral("TSAN_OPTIONS"), tsan + QStringLiteral(":report_thread_leaks=0"));
    m_vlt = m_user->start({QStringLiteral("--hidden")});
    QVERIFY2(m_user->waitUntilReady(1, CrashStartMs), qPrintable(m_user->logTail()));
}

void TestE2eCrashReport::cleanupTestCase()
{
    if (m_user)
        m_user->terminateVlts();
}

void TestE2eCrashReport::crashBringsUpTheReporterThatSendsAndRestarts()
{
    const QStringList versionLines = m_user->logLines().filter(QStringLiteral("Veltrane, version: "));
    QVERIFY(!versionLines.isEmpty());
    const QString version = versionLines.first().section(QStringLiteral("version: "), 1).section(QLatin1Char(','), 0, 0);
    QVERIFY(!version.isEmpty());

    QVERIFY(::kill(pid_t(m_vlt->processId()), SIGSEGV) == 0);
    QVERIFY2(m_vlt->waitForFinished(CrashUiMs), qPrintable(m_user->logTail()));
    QCOMPARE(m_vlt->exitCode(), 1);
    QTRY_VERIFY_WITH_TIMEOUT(crashFiles(*m_user).filter(QStringLiteral(".dmp")).size() == 1, CrashUiMs);

    // The reporter's window, as the desktop shows it.
    const QString xdotool = QStandardPaths::findExecutable(QStringLiteral("xdotool"));
    QString window;
    QTRY_VERIFY_WITH_TIMEOUT(
        !(window = crashXdotool(xdotool, {"search", "--onlyvisible", "--name", "^Veltrane$"}, m_desktop->display())).isEmpty(),
        CrashUiMs);
    window = window.section(QLatin1Char('\n'), 0, 0);
    const qint64 reporterPid = crashXdotool(xdotool, {"getwindowpid", window}, m_desktop->display()).toLongLong();
    QVERIFY(reporterPid > 0);
    QCOMPARE(QFileInfo(QStringLiteral("/proc/%1/exe").arg(reporterPid)).canonicalFilePath(),
             QFileInfo(E2eUser::program(QStringLiteral("faultsender"))).canonicalFilePath());
    const QString artifacts = qEnvironmentVariable("VLT_E2E_ARTIFACTS", QDir::tempPath());
    QDir().mkpath(artifacts);
    QTest::qWait(500); // painted
    QVERIFY(m_desktop->screenshot(artifacts + QStringLiteral("/crash-reporter.png")));

    // The mouse on "Send this report", where the accessibility tree places it.
    E2eAccessibility accessibility(m_desktop->busAddress());
    QRect button;
    QTRY_VERIFY_WITH_TIMEOUT(
        !(button = accessibility.extentsOf(reporterPid, QStringLiteral("Send this report"), QStringLiteral("push button")))
             .isEmpty(),
        CrashUiMs);
    QVERIFY(m_desktop->click(button.center()));

    QTRY_VERIFY2_WITH_TIMEOUT(!m_services->requests().isEmpty() && crashFiles(*m_user).isEmpty(),
                              qPrintable(crashFiles(*m_user).join(QLatin1Char(' '))), CrashUiMs);
    QList<WwwTestServer::Request> reports;
    for (const WwwTestServer::Request& r : m_services->requests())
        if (r.path == "/dump.php")
            reports << r;
    QCOMPARE(reports.size(), 1);
    QCOMPARE(reports[0].method, QByteArray("POST"));
    QVERIFY(reports[0].headers.value("content-type").startsWith("multipart/form-data; boundary="));
    QCOMPARE(QString::fromLatin1(reports[0].headers.value("user-agent")), QStringLiteral("VLT/") + version);
    QVERIFY(reports[0].body.contains("filename=\"report.zip\""));
    QVERIFY(reports[0].body.contains("details.xml"));

    // The reporter restarted vlt (the box is checked when it can) and ended.
    QVERIFY2(m_user->waitUntilReady(2, CrashStartMs), qPrintable(m_user->logTail()));
    const auto ended = [reporterPid] {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(reporterPid));
        // gone, or a zombie until whoever adopted it reaps it
        return !stat.open(QIODevice::ReadOnly) || stat.readAll().contains(") Z ");
    };
    QTRY_VERIFY_WITH_TIMEOUT(ended(), CrashUiMs);
}

QTEST_MAIN(TestE2eCrashReport)
#include "tst_e2ecrashreport.moc"
