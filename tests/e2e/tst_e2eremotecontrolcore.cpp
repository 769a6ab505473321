/*
 * Runs the real vlt against a test master server on loopback and reads from the accessibility tree
 * what its window shows about remote control. initTestCase makes the certificates, the master and
 * the desktop once, and both tests share them. Each test then creates its own user, lets
 * requestIdentity put an identity into that user's data folder, and has reachTheMaster store the
 * master's address. vlt is started only after that, so it comes up with the identity already in
 * its database. One test opens a small QML window on the stored id, the other hands a link to the
 * running program.
 */
#include "apprcmasterserveraddress.h"
#include <QtTest>

#include "appdataaccesshelper.h"
#include "appmiscdata.h"
#include "appremotecontrolcoremodule.h"
#include "appremotecontrolmasterserverclientmodule.h"
#include "apprcmasterserverclientlxipcprocessor.h"
#include "apprcmslxipcidentitygen.h"
#include "apprcpeeridentitykeeper.h"
#include "e2eaccessibility.h"
#include "e2edesktop.h"
#include "e2euser.h"
#include "qt/db/multithreadedsqldatabasemanager.h"
#include "qt/db/qtappmiscdatacachedsqltable.h"
#include "qt/db/qtappsettingsinmemorymanager.h"
#include "qt/misc/portablepathsmapper.h"
#include "qtsslsocket.h"
#include "rctestmasterprocess.h"

#include <QSslSocket>

#include <memory>

namespace {

// Two minutes in milliseconds, the upper limit given to waitUntilReady for a start of the program.
constexpr int RcStartMs = 120000;
const QString RcMasterName = QStringLiteral("Veltrane Remote Control Master Server");
// Looked up with QStringList::contains, which compares whole strings, so this must equal the
// accessible name to the letter.
const QString OwnIdText = QStringLiteral("This is the ID of this computer's own program.");

// A window of the real program over its real dialog: the id that App.rc
// reads, and the dialog asked to connect to that same id.
const char* const RcDialogWindowQml = R"(import QtQuick
import QtQuick.Window
import org.veltrane.vlt 1.0
Window {
    id: appWindow
    property real zoom: 1
    width: 640; height: 360; visible: true
    title: "Remote control"
    Text { x: 10; y: 10; text: "Own id: " + App.rc.id }
    Loader {
        y: 40
        source: "qrc:/qml_ui/desktop/Dialogs/ConnectToRemoteAppDialog.qml"
        onLoaded: { item.remoteId = Qt.binding(function() { return App.rc.id }); item.open() }
    }
}
)";

} // namespace

// The remote-control core in the real vlt: a user whose database holds an
// identity that the test master issued starts the program, whose module
// "RemoteControlCore" starts, and whose window reads that identity's id.
class TestE2eRemoteControlCore : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void storedIdentityReachesTheWindow();
    void aRemoteControlLinkAsksTheWindowToConnect();

private:
    // The identity as an instance gets it: over its own connection to the master.
    bool requestIdentity(const QString& dataDir, QString* id);
    // The user's vlt finds the test master and serves a screen reader.
    void reachTheMaster(E2eUser& user) const;

    // Keep this above m_pki: members are built in the order of declaration, and m_pki takes its
    // folder from m_dir.path(). Destruction runs the other way, so the folder outlasts the objects
    // that use it.
    QTemporaryDir m_dir;
    RcTestPki m_pki{m_dir.path()};
    RcTestMasterProcess m_master;
    // Empty until initTestCase fills it. The tests dereference it without a check, because Qt Test
    // runs no test function after a failed initTestCase.
    std::unique_ptr<E2eDesktop> m_desktop;
};

void TestE2eRemoteControlCore::initTestCase()
{
    QVERIFY2(QFileInfo(E2eUser::vltProgram()).isExecutable(), qPrintable(E2eUser::vltProgram()));
    QVERIFY(QSslSocket::supportsSsl());
    QVERIFY(m_pki.makeCa());
    // The order matters: the CA comes first because it has to sign this certificate, and the
    // master starts with both in place.
    QVERIFY(m_pki.issue("master", RcMasterName));
    QVERIFY(m_master.start(m_pki));
    // These setters act on this process only, where requestIdentity opens its own connection. vlt
    // is another process and gets the same three values from reachTheMaster. The port is read from
    // m_master, so this has to follow its start.
    AppRcMasterServerAddress::setCaFile(m_pki.caCertPath());
    AppRcMasterServerAddress::setHost(QStringLiteral("127.0.0.1"));
    AppRcMasterServerAddress::setPort(quint16(m_master.port));
    m_desktop = std::make_unique<E2eDesktop>();
    QVERIFY2(m_desktop->isReady(), "Xvfb and the session bus start");
}

// Returns true only when an id that is not empty was written to *id. The misc data lies over the
// database in dataDir, so the identity stays there after return for the vlt that is started later
// on the same folder. The database helper is a local and is gone by then.
bool TestE2eRemoteControlCore::requestIdentity(const QString& dataDir, QString* id)
{
    QDir().mkpath(dataDir);
    AppDataAccessHelper data(QDir(dataDir), QSharedPointer<PortablePathsMapper>::create(false));
    // Only the misc data is backed by the user's database. The settings given to the core below
    // live in memory, so this call leaves no settings behind for vlt.
    auto misc = QSharedPointer<AppMiscData>::create(
        QSharedPointer<QtAppMiscDataCachedSqlTable>::create(data.databaseManager()));
    auto core = QSharedPointer<AppRemoteControlCoreModule>::create(
        AppRemoteControlCoreModule::AppCoreSources{QSharedPointer<QtAppSettingsInMemoryManager>::create(), misc},
        nullptr, QWeakPointer<AppAnalyticsModule>());
    core->initialize(true);
    if (core->initFailed(true))
        return false;
    AppRemoteControlMasterServerClientModule module(true, core);
    module.initialize(true);
    module.enable(true);
    auto* ssl = qobject_cast<QtSslSocket*>(module.socket().data())->sslSocket();
    // Waits up to 20 seconds for the TLS handshake to end, since the identity is requested over
    // this connection.
    if (!QTest::qWaitFor([ssl] { return ssl->isEncrypted(); }, 20000))
        return false;
    // A spy records only what is emitted after its construction, so it is made before the request
    // goes out.
    QSignalSpy finished(module.processor()->identityGen.data(), &AppRcMsLxIpcIdentityGen::requestNewIdentityFinished);
    module.processor()->identityGen->requestNewIdentity();
    // The first argument of the first signal is the error, and code 0 means success. The wait
    // stands first in the condition, so first() is not reached on an empty list after a timeout.
    if (!finished.wait(30000) || finished.first().first().value<AbstractError>().code != 0)
        return false;
    *id = core->m_identityKeeper->id();
    // Taken down in reverse order: the client module was built on the core, so it stops first. The
    // short wait runs the event loop in between, and the id has been copied before any of this.
    module.initialize(false);
    QTest::qWait(100);
    core->initialize(false);
    return !id->isEmpty();
}

// Call this before user.start: a process gets its environment when it is started, so a later
// setEnv would not reach a running vlt.
void TestE2eRemoteControlCore::reachTheMaster(E2eUser& user) const
{
    QVERIFY(user.storeIniValue(QLatin1String(AppRcMasterServerAddress::CaFileKey), m_pki.caCertPath()));
    QVERIFY(user.storeIniValue(QLatin1String(AppRcMasterServerAddress::HostKey), QStringLiteral("127.0.0.1")));
    QVERIFY(user.storeIniValue(QLatin1String(AppRcMasterServerAddress::PortKey), QString::number(m_master.port)));
    // Makes Qt switch its accessibility bridge on even when no screen reader is detected; the
    // tests read the window through that bridge.
    user.setEnv(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));
}

void TestE2eRemoteControlCore::storedIdentityReachesTheWindow()
{
    E2eDesktop& desktop = *m_desktop;
    E2eUser user(desktop);
    QString id;
    QVERIFY(requestIdentity(user.dataDir(), &id));
    // Exactly eight digits after the prefix: VLT-12345678 matches, VLT-1234567 does not.
    QVERIFY(QRegularExpression("^VLT-\\d{8}$").match(id).hasMatch());

    const QString qml = user.path(QStringLiteral("rcwindow.qml"));
    QFile file(qml);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(RcDialogWindowQml);
    // Closing flushes the buffered text, so vlt finds the whole file when it loads it.
    file.close();
    reachTheMaster(user);
    auto vlt = user.start({QStringLiteral("--qurl"), QUrl::fromLocalFile(qml).toString()});
    QVERIFY2(user.waitUntilReady(1, RcStartMs), qPrintable(user.logTail()));
    // The log is read once, right after the program is ready, so both lines of the core module
    // must have been written by then.
    const QString log = user.logLines().join(QLatin1Char('\n'));
    QVERIFY2(log.contains(QStringLiteral("[AppRemoteControlCoreModule]: initialize(1) started")),
             qPrintable(user.logTail()));
    QVERIFY2(log.contains(QStringLiteral("[AppRemoteControlCoreModule]: initialize(1) finished")),
             qPrintable(user.logTail()));

    E2eAccessibility a11y(desktop.busAddress());
    QVERIFY(a11y.isConnected());
    // The result is only checked after the screenshot, so a timeout leaves a picture as well.
    const bool shown = QTest::qWaitFor(
        [&] {
            const QStringList names = a11y.namesOf(vlt->processId());
            // The dialog's title carries the id it was given: App.rc.id.
            return names.contains(QStringLiteral("Connect to remote ") + id) && names.contains(OwnIdText);
        },
        30000);
    const QString artifacts = qEnvironmentVariable("VLT_E2E_ARTIFACTS", QDir::tempPath());
    QDir().mkpath(artifacts);
    desktop.screenshot(artifacts + QStringLiteral("/remote-control-own-id.png"));
    QVERIFY2(shown, qPrintable(a11y.namesOf(vlt->processId()).join(QLatin1String(" | "))));
    QVERIFY(e2eTerminate(*vlt));
}

// A web page's link "vlt://remote_control?id=...&password=..." opened while
// the program runs: the second start hands it over, and the main window asks
// whether to connect to that id. The password is held, never logged.
void TestE2eRemoteControlCore::aRemoteControlLinkAsksTheWindowToConnect()
{
    E2eDesktop& desktop = *m_desktop;
    E2eUser user(desktop);
    QString id;
    QVERIFY(requestIdentity(user.dataDir(), &id));
    reachTheMaster(user);
    auto vlt = user.start({});
    QVERIFY2(user.waitUntilReady(1, RcStartMs), qPrintable(user.logTail()));

    // The peer must differ from the user's own id. If the master issued VLT-87654321, the link
    // names VLT-12345678; for every other id it names VLT-87654321.
    const QString peer = id == QStringLiteral("VLT-87654321") ? QStringLiteral("VLT-12345678") : QStringLiteral("VLT-87654321");
    const QString password = QStringLiteral("l1nkS3cret");
    // This second process has to end by itself with code 0 within a minute, while the first one
    // keeps running and shows the question.
    const E2eUser::Run link = user.run(
        {QStringLiteral("vlt://remote_control?id=%1&password=%2").arg(peer, password)}, 60000);
    QVERIFY2(link.ended && link.exitCode == 0, link.err.constData());

    E2eAccessibility a11y(desktop.busAddress());
    QVERIFY(a11y.isConnected());
    const QString asked = QStringLiteral("This window will show and control the downloads of the program with the ID "
                                         "%1. The program restarts to connect.").arg(peer);
    // Kept outside the lambda so that the failure message prints the last list that was polled.
    QStringList names;
    const bool shown = QTest::qWaitFor(
        [&] {
            names = a11y.namesOf(vlt->processId());
            return names.contains(QStringLiteral("Connect to remote ") + peer) && names.contains(asked);
        },
        30000);
    const QString artifacts = qEnvironmentVariable("VLT_E2E_ARTIFACTS", QDir::tempPath());
    QDir().mkpath(artifacts);
    desktop.screenshot(artifacts + QStringLiteral("/remote-control-link.png"));
    QVERIFY2(shown, qPrintable(names.join(QLatin1String(" | ")) + "\n" + user.logTail()));
    QVERIFY(e2eTerminate(*vlt));
    // Read after the program was terminated, so the search for the password also covers the lines
    // written during shutdown.
    const QStringList lines = user.logLines();
    QVERIFY(!lines.filter(QStringLiteral("a link asks to connect to the remote application ") + peer).isEmpty());
    QVERIFY2(lines.filter(password).isEmpty(), qPrintable(lines.filter(password).join('\n')));
}

QTEST_MAIN(TestE2eRemoteControlCore)
#include "tst_e2eremotecontrolcore.moc"
