#include <QtTest>

#include "e2edesktop.h"
#include "e2epayload.h"
#include "e2euser.h"
#include "testdbusservice.h"
#include "wwwtestserver.h"
#include "testrequiredtools.h"

#include <memory>

namespace {

constexpr int StoreStartMs = 120000;
constexpr int StoreDownloadMs = 120000;
constexpr int StoreUiMs = 30000;

const QString StoreNotifyService = QStringLiteral("org.freedesktop.Notifications");
const QString StoreNotifyPath = QStringLiteral("/org/freedesktop/Notifications");
const QString StoreNotifyInterface = QStringLiteral("org.freedesktop.Notifications");

} // namespace

// A user's vlt with the store features library beside it shows its
// notifications through the library, on a desktop whose notification server
// is a stand-in; clicking one brings up the main window.
class TestE2eStoreFeatures : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void finishedDownloadNotifiesThroughTheLibrary();

private:
    bool mainWindowVisible() const;

    std::unique_ptr<E2eDesktop> m_desktop;
    std::unique_ptr<TestDBusService> m_server;
    std::unique_ptr<WwwTestServer> m_www;
    std::unique_ptr<E2eUser> m_user;
    std::unique_ptr<QProcess> m_vlt;
    int m_answered = 0;
};

bool TestE2eStoreFeatures::mainWindowVisible() const
{
    QProcess xdotool;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), m_desktop->display());
    xdotool.setProcessEnvironment(env);
    xdotool.start(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                              QStringLiteral("--pid"), QString::number(m_vlt->processId())});
    return xdotool.waitForFinished(10000) && xdotool.exitCode() == 0 && !xdotool.readAllStandardOutput().trimmed().isEmpty();
}

void TestE2eStoreFeatures::initTestCase()
{
    QVERIFY2(QFileInfo(E2eUser::vltProgram()).isExecutable(), qPrintable(E2eUser::vltProgram()));
    QVERIFY(QFileInfo::exists(E2eUser::program(QStringLiteral("libstorefeatures.so"))));
    TEST_REQUIRE(testMissingTools({QStringLiteral("xdotool")}));
    m_desktop = std::make_unique<E2eDesktop>();
    QVERIFY2(m_desktop->isReady(), "Xvfb and the session bus start");
    // The stand-in server lives on the user's session bus; nothing of this
    // process has connected to a bus before.
    qputenv("DBUS_SESSION_BUS_ADDRESS", m_desktop->busAddress().toUtf8());
    m_server = std::make_unique<TestDBusService>(StoreNotifyService, StoreNotifyPath);
    QVERIFY(m_server->isRegistered());
    m_server->setAnswer(StoreNotifyInterface, QStringLiteral("Notify"), [this](const QDBusMessage& call) {
        return call.createReply(QVariant::fromValue(uint(500 + ++m_answered)));
    });
    m_www = std::make_unique<WwwTestServer>();
    m_www->serveFile("/notified.bin", e2ePayload(256 << 10, 7));
    m_user = std::make_unique<E2eUser>(*m_desktop);
    m_vlt = m_user->start({QStringLiteral("--hidden")});
    QVERIFY2(m_user->waitUntilReady(1, StoreStartMs), qPrintable(m_user->logTail()));
}

void TestE2eStoreFeatures::cleanupTestCase()
{
    if (m_user)
        m_user->terminateVlts();
}

void TestE2eStoreFeatures::finishedDownloadNotifiesThroughTheLibrary()
{
    QVERIFY2(m_user->logLines().contains(
                 QStringLiteral("[QtAppSystemNotificationsModule]: notifications through the store features library's toasts")),
             qPrintable(m_user->logTail()));
    QVERIFY(!mainWindowVisible());

    const QString url = QString::fromLatin1(m_www->url("/notified.bin"));
    const E2eUser::Run run = m_user->run({QStringLiteral("-s"), url}, 60000);
    QVERIFY(run.ended);
    QVERIFY2(run.exitCode == 0, run.err.constData());
    QTRY_VERIFY2_WITH_TIMEOUT(m_user->downloadOf(url).completed(), qPrintable(m_user->logTail()), StoreDownloadMs);

    QList<TestDBusService::Call> notes;
    const auto finishedNote = [&] {
        notes = m_server->calls(QStringLiteral("Notify"));
        for (const TestDBusService::Call& call : notes)
            if (call.arguments.value(3).toString() == QLatin1String("Download complete"))
                return true;
        return false;
    };
    QTRY_VERIFY2_WITH_TIMEOUT(finishedNote(), qPrintable(m_user->logTail()), StoreUiMs);
    uint serverId = 0;
    for (int i = 0; i < notes.size(); ++i) {
        if (notes[i].arguments.value(3).toString() == QLatin1String("Download complete")) {
            QCOMPARE(notes[i].arguments.value(0).toString(), QStringLiteral("Veltrane"));
            QVERIFY(notes[i].arguments.value(4).toString().contains(QStringLiteral("notified.bin")));
            QCOMPARE(notes[i].arguments.value(7).toInt(), -1);
            serverId = uint(501 + i);
        }
    }
    QTest::qWait(300);
    QVERIFY(!mainWindowVisible());

    // vlt knows the id once it has read the server's answer, which a loaded
    // machine may delay: a click before that is not its own, so it is repeated.
    // The window counts once it stays up: one seen for an instant (its start
    // may still be settling) is clicked for again.
    const auto staysVisible = [&] {
        if (!QTest::qWaitFor([&] { return mainWindowVisible(); }, StoreUiMs / 6))
            return false;
        QTest::qWait(300);
        return mainWindowVisible();
    };
    bool shown = false;
    for (int click = 0; click < 6 && !shown; ++click) {
        m_server->emitSignal(StoreNotifyInterface, QStringLiteral("ActionInvoked"),
                             {serverId, QStringLiteral("default")});
        shown = staysVisible();
    }
    QVERIFY2(shown, qPrintable(m_user->logTail()));
}

QTEST_MAIN(TestE2eStoreFeatures)
#include "tst_e2estorefeatures.moc"
