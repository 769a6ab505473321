// App.rc with stand-ins for the remote-control managers: the id, the client's
// requests, the stored link password and the server status table.
#include "appabstracterrortostring.h"
#include "appqsettings.h"
#include "apprcclientmanager.h"
#include "apprcpeeridentitykeeper.h"
#include "apprcservermanager.h"
#include "rctestidentity.h"
#include "remote/cppqmlapprc.h"
#include "remote/cppqmlapprcclient.h"
#include "remote/cppqmlapprcserver.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {

class StandInServerManager : public AppRcServerManager
{
public:
    bool enabledValue = false;
    int stageValue = 0;
    StageState stageStateValue = StageInProgress;
    AbstractError error;
    Reachability reachabilityValue = ReachabilityUnknown;
    QString passwordValue;
    QList<bool> enableCalls;
    int newPasswordCalls = 0;

    bool isEnabled() const override { return enabledValue; }
    int stage() const override { return stageValue; }
    StageState stageState() const override { return stageStateValue; }
    AbstractError stageError() const override { return error; }
    Reachability reachability() const override { return reachabilityValue; }
    QString password() const override { return passwordValue; }
    void enable(bool enable) override { enableCalls << enable; }
    void generateNewPassword() override { ++newPasswordCalls; }
};

class StandInClientManager : public AppRcClientManager
{
public:
    QList<std::pair<QString, QString>> stored;
    void setRemotePassword(const QString& remoteId, const QString& password) override
    {
        stored.append({remoteId, password});
    }
};

struct RcFixture
{
    QTemporaryDir dir;
    QSharedPointer<AppQSettings> ini = QSharedPointer<AppQSettings>::create(dir.filePath("settings.ini"));
    RcTestIdentityStore store;
    QSharedPointer<AppRcPeerIdentityKeeper> identity = store.keeper;
    QSharedPointer<StandInServerManager> server = QSharedPointer<StandInServerManager>::create();
    std::shared_ptr<StandInClientManager> client = std::make_shared<StandInClientManager>();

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
        client->setPendingLinkApplier([&](const QString& id) {
            applied << id;
            if (id.isEmpty() || id != pendingId)
                return;
            pendingId.clear();
            f.client->setRemotePassword(id, pendingPassword);
        });
        QVERIFY(f.client->stored.isEmpty());

        client->connectToRemoteApp(QString(), true);
        QCOMPARE(connectRequested.count(), 0);
        QVERIFY(applied.isEmpty());
        QVERIFY(f.ini->forceConnectRemoteAppId().isEmpty());

        // Connecting elsewhere stores no password.
        client->connectToRemoteApp("other", false);
        QCOMPARE(connectRequested.count(), 1);
        QVERIFY(f.client->stored.isEmpty());
        QVERIFY(f.ini->forceConnectRemoteAppId().isEmpty());

        client->connectToRemoteApp("remote-7", true);
        QCOMPARE(connectRequested.count(), 2);
        QCOMPARE(connectRequested.at(1).at(0).toString(), QString("remote-7"));
        QCOMPARE(f.client->stored, (QList<std::pair<QString, QString>>{{"remote-7", "link-pass"}}));
        QCOMPARE(f.ini->forceConnectRemoteAppId(), QString("remote-7"));

        // Taken once.
        client->connectToRemoteApp("remote-7", false);
        QCOMPARE(f.client->stored.size(), 1);
        QCOMPARE(applied, QStringList({"other", "remote-7", "remote-7"}));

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
        QTest::addColumn<int>("stageState");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("statusString");
        QTest::newRow("off") << false << 7 << 3 << int(RemoteControl::ServerTurnedOff) << "";
        QTest::newRow("starting") << true << 2 << 0 << int(RemoteControl::ServerStarting) << "Starting...";
        QTest::newRow("still starting") << true << 2 << 1 << int(RemoteControl::ServerStillStarting)
                                        << "Starting... (%1)";
        QTest::newRow("failed") << true << 3 << 2 << int(RemoteControl::ServerFailedToStart)
                                << "Failed to start. Error: %1";
        QTest::newRow("running") << true << 7 << 3 << int(RemoteControl::ServerRunning) << "OK";
        QTest::newRow("done, not last stage") << true << 5 << 3 << int(RemoteControl::ServerTurnedOff) << "";
    }

    void serverStatusTable()
    {
        QFETCH(bool, enabled);
        QFETCH(int, stage);
        QFETCH(int, stageState);
        QFETCH(QString, statusString);
        StandInServerManager m;
        m.enabledValue = enabled;
        m.stageValue = stage;
        m.stageStateValue = AppRcServerManager::StageState(stageState);
        m.error = AbstractError(7, "GenericError", "test,1", "");
        const auto s = CppQmlAppRcServer::stateOf(m);
        QTEST(int(s.status), "status");
        // The short text of the error converter fills the place holder.
        const QString errorText = AppAbstractErrorToString().toString(m.error, true);
        QVERIFY(!errorText.isEmpty());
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
        QTest::qWait(0);
        QCoreApplication::processEvents(); // the initial report: nothing differs yet
        QCOMPARE(enabled.count() + password.count() + status.count() + reachability.count(), 0);

        f.server->enabledValue = true;
        f.server->stageValue = 7;
        f.server->stageStateValue = AppRcServerManager::StageDone;
        f.server->reachabilityValue = AppRcServerManager::Reachable;
        f.server->passwordValue = "abcd1234";
        emit f.server->changed();
        QCOMPARE(status.count(), 0); // posted, not yet stored
        QTRY_COMPARE(status.count(), 1);
        QCOMPARE(server->statusString(), QString("OK"));
        QCOMPARE(server->password(), QString("abcd1234"));
        QCOMPARE(server->reachability(), RemoteControl::Reachable);
        QVERIFY(server->enabled());

        emit f.server->changed();
        QCoreApplication::processEvents();
        QCOMPARE(enabled.count(), 1);
        QCOMPARE(password.count(), 1);
        QCOMPARE(status.count(), 1);
        QCOMPARE(statusString.count(), 1);
        QCOMPARE(reachability.count(), 1);

        // Writes go to the manager; the property waits for its report.
        server->setEnabled(false);
        server->generateNewPassword();
        QCOMPARE(f.server->enableCalls, QList<bool>{false});
        QCOMPARE(f.server->newPasswordCalls, 1);
        QVERIFY(server->enabled());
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
        QVERIFY(f.server->enableCalls.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestCppQmlRemoteControl)
#include "tst_cppqmlremotecontrol.moc"
