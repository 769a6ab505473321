// App.rc over the identity keeper and a real server manager, with a stand-in
// client manager: the id, the client's requests, the stored link password and
// the server's status.
#include "appabstracterrortostring.h"
#include "holdingtranslator.h"
#include "appqsettings.h"
#include "apprcpeeridentitykeeper.h"
#include "apprcserverpasswordkeeper.h"
#include "apprcservermanager.h"
#include "qt/db/qtappsettingsinmemorymanager.h"
#include "rctestidentity.h"
#include "remote/cppqmlapprc.h"
#include "remote/cppqmlapprcclient.h"
#include "remote/cppqmlapprcserver.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <atomic>

namespace {

// Where the applier puts a link's password (App.commands saves it).
class StandInClientManager
{
public:
    // Entries keep call order, so the tests can tell "never stored" (empty) from "stored once"
    // (size stays 1 after a second connect to the same id).
    QList<std::pair<QString, QString>> stored;
    void setRemotePassword(const QString& remoteId, const QString& password)
    {
        stored.append({remoteId, password});
    }
};

// Declaration order matters here, as each initialiser reads members above it: ini takes its path
// from dir, identity and server read store, and server also reads settings. Tests declare the
// facade after the fixture, so it is destroyed before the objects it was given.
struct RcFixture
{
    QTemporaryDir dir;
    QSharedPointer<AppQSettings> ini = QSharedPointer<AppQSettings>::create(dir.filePath("settings.ini"));
    RcTestIdentityStore store;
    QSharedPointer<AppRcPeerIdentityKeeper> identity = store.keeper;
    // A real manager with nothing to start: enabling it fails at the backend server.
    QSharedPointer<QtAppSettingsInMemoryManager> settings = QSharedPointer<QtAppSettingsInMemoryManager>::create();
    // The password keeper gets the same store.misc as the manager's own sources, so both work on
    // one store.
    QSharedPointer<AppRcServerManager> server = QSharedPointer<AppRcServerManager>::create(
        AppRemoteControlCoreModule::AppCoreSources{settings, store.misc}, nullptr, nullptr, nullptr,
        QSharedPointer<AppRcServerPasswordKeeper>::create(store.misc));
    std::shared_ptr<StandInClientManager> client = std::make_shared<StandInClientManager>();

    // Each call builds a new facade over the same shared objects, so one test can hold two of them
    // side by side. With withServer false the source stays null, and the manager can be handed
    // over later through setServerManager().
    std::unique_ptr<CppQmlAppRc> make(bool remoteAppClient, bool withServer = true)
    {
        CppQmlAppRc::Sources s;
        s.qsettings = ini;
        s.remoteAppClient = remoteAppClient;
        s.identityKeeper = identity;
        if (withServer)
            s.serverManager = server;
        return std::make_unique<CppQmlAppRc>(s);
    }
};

} // namespace

class TestCppQmlRemoteControl : public QObject
{
    Q_OBJECT

private slots:
    void idFollowsTheIdentityKeeper()
    {
        RcFixture f;
        // Stored before the facade exists, so the first check covers the id read at construction.
        // The second store happens while the facade is alive and must give exactly one idChanged,
        // with no event loop turn in between.
        QVERIFY(f.store.storeIdentity("peer-1", "p1"));
        auto rc = f.make(false);
        QCOMPARE(rc->id(), QString("peer-1"));
        QSignalSpy idChanged(rc.get(), &CppQmlAppRc::idChanged);
        QVERIFY(f.store.storeIdentity("peer-2", "p2"));
        QCOMPARE(rc->id(), QString("peer-2"));
        QCOMPARE(idChanged.count(), 1);
    }

    void clientRequestsAndTheLinkPassword()
    {
        RcFixture f;
        auto rc = f.make(false);
        CppQmlAppRcClient* client = rc->clientObject();
        QSignalSpy connectRequested(rc.get(), &CppQmlAppRc::connectToRemoteAppRequested);
        QSignalSpy disconnectRequested(rc.get(), &CppQmlAppRc::disconnectFromRemoteAppRequested);

        // A link brought id "remote-7" and a password; like App.commands, the
        // applier holds it and hands it over for that id only.
        QString pendingId = "remote-7", pendingPassword = "link-pass";
        QStringList applied;
        // The applier captures the test's locals by reference, so it may be called only while this
        // test body runs.
        client->setPendingLinkApplier([&](const QString& id) {
            applied << id;
            // The empty check matters once the password is taken: pendingId is then empty itself,
            // and an empty id would otherwise match it.
            if (id.isEmpty() || id != pendingId)
                return;
            // Clearing the id makes the hand-over single use: a later call with "remote-7"
            // compares against an empty string and returns early.
            pendingId.clear();
            f.client->setRemotePassword(id, pendingPassword);
        });
        QVERIFY(f.client->stored.isEmpty());

        // An empty id is refused before anything else happens: no request goes out, the applier is
        // not asked, and the true flag does not get an id remembered.
        client->connectToRemoteApp(QString(), true);
        QCOMPARE(connectRequested.count(), 0);
        QVERIFY(applied.isEmpty());
        QVERIFY(f.ini->forceConnectRemoteAppId().isEmpty());

        // Connecting elsewhere stores no password.
        client->connectToRemoteApp("other", false);
        // The request still goes out for "other". The applier was asked as well, but turned the id
        // away because it differs from "remote-7", and the false flag left the forced id empty.
        QCOMPARE(connectRequested.count(), 1);
        QVERIFY(f.client->stored.isEmpty());
        QVERIFY(f.ini->forceConnectRemoteAppId().isEmpty());

        client->connectToRemoteApp("remote-7", true);
        QCOMPARE(connectRequested.count(), 2);
        // Index 1 is the second emission; index 0 belongs to "other".
        QCOMPARE(connectRequested.at(1).at(0).toString(), QString("remote-7"));
        QCOMPARE(f.client->stored, (QList<std::pair<QString, QString>>{{"remote-7", "link-pass"}}));
        QCOMPARE(f.ini->forceConnectRemoteAppId(), QString("remote-7"));

        // Taken once.
        client->connectToRemoteApp("remote-7", false);
        QCOMPARE(f.client->stored.size(), 1);
        // The applier is asked on each accepted connect, even when nothing is pending. The refused
        // empty id left no entry, hence three ids for four calls.
        QCOMPARE(applied, QStringList({"other", "remote-7", "remote-7"}));

        // This facade was made with remoteAppClient false, so there is no remote session to leave
        // and the request is dropped. The second facade, made with true, reports itself active and
        // passes the same call on.
        client->disconnectFromRemoteApp();
        QCOMPARE(disconnectRequested.count(), 0);
        auto remoteRc = f.make(true);
        QSignalSpy remoteDisconnect(remoteRc.get(), &CppQmlAppRc::disconnectFromRemoteAppRequested);
        QVERIFY(remoteRc->clientObject()->active());
        remoteRc->clientObject()->disconnectFromRemoteApp();
        QCOMPARE(remoteDisconnect.count(), 1);
    }

    void serverStatusTable_data()
    {
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<int>("stage");
        QTest::addColumn<int>("stageResult");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("statusString");
        // Stage and result equal those of the "running" row, so only the disabled flag can account
        // for the different status: it overrides whatever stage was reached.
        QTest::newRow("off") << false << 7 << 3 << int(RemoteControl::ServerTurnedOff) << "";
        QTest::newRow("starting") << true << 2 << 0 << int(RemoteControl::ServerStarting) << "Starting...";
        // Same stage as the row above. The result going from 0 to 1 alone changes the status and
        // brings the error into the text.
        QTest::newRow("still starting") << true << 2 << 1 << int(RemoteControl::ServerStillStarting)
                                        << "Starting... (%1)";
        QTest::newRow("failed") << true << 3 << 2 << int(RemoteControl::ServerFailedToStart)
                                << "Failed to start. Error: %1";
        QTest::newRow("running") << true << 7 << 3 << int(RemoteControl::ServerRunning) << "OK";
        // Result 3 means running only together with stage 7. At stage 5 the same result maps to
        // turned off with an empty text, although the server is enabled.
        QTest::newRow("done, not last stage") << true << 5 << 3 << int(RemoteControl::ServerTurnedOff) << "";
    }

    void serverStatusTable()
    {
        QFETCH(bool, enabled);
        QFETCH(int, stage);
        QFETCH(int, stageResult);
        QFETCH(QString, statusString);
        // stateOf() is static and works on plain values, so the mapping is tested without a
        // manager, a thread or an event loop.
        CppQmlAppRcServer::ManagerValues m;
        m.enabled = enabled;
        m.stage = stage;
        m.stageResult = stageResult;
        // Set for every row, so rows without a place holder also prove that a leftover error does
        // not leak into their text.
        m.lastError = AbstractError(7, "GenericError", "test,1", "");
        const auto s = CppQmlAppRcServer::stateOf(m);
        QTEST(int(s.status), "status");
        // The short text of the error converter fills the place holder.
        const QString errorText = AppAbstractErrorToString().toString(m.lastError, true);
        // With an empty text, a status string that lost its error would still compare equal below.
        QVERIFY(!errorText.isEmpty());
        // arg() is applied only where "%1" occurs, since QString::arg() warns when there is no
        // marker to replace.
        QCOMPARE(s.statusString, statusString.contains("%1") ? statusString.arg(errorText) : statusString);
    }

    void serverMirrorPostsOnlyChanges()
    {
        RcFixture f;
        auto rc = f.make(false);
        CppQmlAppRcServer* server = rc->serverObject();
        QCOMPARE(server->reachability(), RemoteControl::ReachabilityUnknown);
        QCOMPARE(server->status(), RemoteControl::ServerTurnedOff);

        QSignalSpy enabled(server, &CppQmlAppRcServer::enabledChanged);
        QSignalSpy password(server, &CppQmlAppRcServer::passwordChanged);
        QSignalSpy status(server, &CppQmlAppRcServer::statusChanged);
        QSignalSpy statusString(server, &CppQmlAppRcServer::statusStringChanged);
        QSignalSpy reachability(server, &CppQmlAppRcServer::reachabilityChanged);
        // The spies are already attached, so a signal sent needlessly by the first report would be
        // counted.
        QTest::qWait(0);
        QCoreApplication::processEvents(); // the initial report: nothing differs yet
        QCOMPARE(enabled.count() + password.count() + status.count() + reachability.count(), 0);

        // The facade writes the setting; the manager follows it and reports back.
        server->setEnabled(true);
        QCOMPARE(f.settings->value("EnableRemoteAccess"), QString("1"));
        // The setting is written inside the call, but the mirror changes only when the manager's
        // report arrives through the event loop. Reading enabled() right after setEnabled()
        // therefore still gives the old value.
        QVERIFY(!server->enabled());
        QTRY_COMPARE(status.count(), 1);
        QVERIFY(server->enabled());
        QCOMPARE(server->status(), RemoteControl::ServerFailedToStart);
        const QString errorText = AppAbstractErrorToString().toString(f.server->lastError(), true);
        QCOMPARE(server->statusString(), "Failed to start. Error: " + errorText);
        QCOMPARE(server->password().size(), 8);
        QCOMPARE(server->password(), f.server->password());
        // Another round of events before counting, so that a late repeated report would show up as
        // a second signal.
        QCoreApplication::processEvents();
        QCOMPARE(enabled.count(), 1);
        QCOMPARE(statusString.count(), 1);
        QCOMPARE(reachability.count(), 0);

        const QString first = server->password();
        // Taken as the base, so the next check does not depend on how many password changes
        // enabling caused.
        const int passwordChanges = password.count();
        server->generateNewPassword();
        QTRY_COMPARE(password.count(), passwordChanges + 1);
        QVERIFY(server->password() != first);
        // A new password must not announce the unchanged status again.
        QCOMPARE(status.count(), 1);

        server->setEnabled(false);
        QTRY_VERIFY(!server->enabled());
        QCOMPARE(server->status(), RemoteControl::ServerTurnedOff);
        QVERIFY(server->statusString().isEmpty());
    }

    // The window's mirror goes while the manager's thread is inside its
    // handler of a change: the handler must not reach the gone mirror.
    void serverMirrorGoesAsTheManagerTellsAChange()
    {
        RcFixture f;
        auto rc = f.make(false);
        QThread managerThread;
        managerThread.start();
        // Moved while it still lives in the test's thread, because a QObject can only be pushed to
        // another thread from the one it lives in.
        f.server->moveToThread(&managerThread);
        // Written by the test's thread and read through the release condition from the manager's
        // thread, hence atomic.
        std::atomic<bool> gone{false};
        HoldingTranslator translator;
        translator.context = "CppQmlAppRcServer";
        translator.release = [&] { return gone.load(); };
        QCoreApplication::installTranslator(&translator);
        // Enabled, the manager fails at the backend server: the mirror's
        // handler names that in the manager's thread.
        rc->serverObject()->setEnabled(true);
        QVERIFY(QTest::qWaitFor([&] { return translator.held.load(); }, 10000));
        // The order is the point of the test: wait until the handler is held, destroy the mirror,
        // then set gone. Setting gone first could let the handler finish while the mirror still
        // exists, and nothing would be proved.
        rc.reset();
        gone = true;
        // The move back has to run in the manager's thread. The blocking call waits for it, and it
        // can run only after the held handler has returned to that thread's event loop.
        QThread* const home = thread();
        QMetaObject::invokeMethod(
            f.server.data(), [&] { f.server->moveToThread(home); }, Qt::BlockingQueuedConnection);
        QCoreApplication::removeTranslator(&translator);
        // Only after the move back: once the event loop has ended, a blocking queued call to that
        // thread would never be answered.
        managerThread.quit();
        // A QThread must not be destroyed while it runs, so the test waits for its end before the
        // local goes out of scope.
        managerThread.wait();
        // Nothing the gone mirror was sent is left to run.
        QCoreApplication::processEvents();
        // Back home, the manager is destroyed with the fixture in the thread it lives in.
        QCOMPARE(f.server->thread(), home);
    }

    void withoutAServerNothingHappens()
    {
        RcFixture f;
        auto rc = f.make(false, false);
        rc->serverObject()->setEnabled(true);
        rc->serverObject()->generateNewPassword();
        QCoreApplication::processEvents();
        QVERIFY(!rc->serverObject()->enabled());
        QCOMPARE(rc->serverObject()->reachability(), RemoteControl::ReachabilityUnknown);
        // f.server exists but was not given to the facade, so neither the settings nor the manager
        // may show a trace of the two calls.
        QVERIFY(f.settings->value("EnableRemoteAccess").isEmpty());
        QVERIFY(f.server->password().isEmpty());

        // A server that starts after the window: the mirror follows it once handed over.
        rc->setServerManager(f.server);
        // Asked for again, since the first request was not written anywhere.
        rc->serverObject()->setEnabled(true);
        QTRY_VERIFY(rc->serverObject()->enabled());
        QCOMPARE(f.settings->value("EnableRemoteAccess"), QString("1"));
        QCOMPARE(rc->serverObject()->password(), f.server->password());
    }
};

// A QCoreApplication is enough: the queued reports need an event loop but no display.
QTEST_GUILESS_MAIN(TestCppQmlRemoteControl)
#include "tst_cppqmlremotecontrol.moc"
