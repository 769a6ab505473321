/*
 * Checks that two ends of an IPC part pair keep a switch, a recent-folders list and a shutdown
 * command in step. Tests that need a link join both parts in a PartPair, raise or drop the
 * connection, and compare the mirrored state with the recorded messages: fromA holds what the
 * first part given sent, fromB what the second sent. Other steps hand a message straight to
 * processLx, so the reaction to that one message is seen without a link.
 */
#include <QSignalSpy>
#include <QTest>

#include "local/settings/uirecentfoldersinmemory.h"
#include "lxipcmiscthingsclient.h"
#include "lxipcmiscthingsserver.h"
#include "lxipctoggleswitchobjectclient.h"
#include "lxipctoggleswitchobjectserver.h"
#include "lxipcuirecentfolders.h"
#include "partpair.h"
#include "qt/misc/qttoggleswitchsimpleobject.h"
#include "recordingpart.h"

class TstLxIpcMirrorParts : public QObject
{
    Q_OBJECT
private slots:
    void switchMirrorsTheEngineSwitch();
    void switchAnswerWithoutValueIsOff();
    void recentFoldersStayEqual();
    void mastersListWinsOnReconnect();
    void shutdownRequest_data();
    void shutdownRequest();
    void shutdownTwiceIsTwice();
};

void TstLxIpcMirrorParts::switchMirrorsTheEngineSwitch()
{
    // The engine switch is on before either part exists, so the client can learn it only from the
    // exchange at connection, not from a later change.
    auto engineSwitch = QSharedPointer<QtToggleSwitchSimpleObject>::create();
    engineSwitch->setSwitchedOn(true);
    auto server = QSharedPointer<LxIpcToggleSwitchObjectServer>::create("netOnlineMon", engineSwitch);
    auto client = QSharedPointer<LxIpcToggleSwitchObjectClient>::create("netOnlineMon");
    PartPair pair(server, client);
    QVERIFY(server->isReady());
    QVERIFY(!client->isReady());

    pair.setConnected(true);
    QCOMPARE(PartPair::reasons(pair.fromB), QStringList{"switchedOn"});
    QVERIFY(client->isReady());
    QVERIFY(client->switchObject()->isSwitchedOn());

    // Turned off while the link is up: the change must reach the client without a reconnect.
    engineSwitch->setSwitchedOn(false);
    PartPair::settle();
    QVERIFY(!client->switchObject()->isSwitchedOn());
    QCOMPARE(pair.fromA.last().value("name").toString(), QString("netOnlineMon"));

    // Down: not ready, the last state kept.
    pair.setConnected(false);
    // A change made while the link is down must not reach the client, which still shows off, the
    // last value it received.
    engineSwitch->setSwitchedOn(true);
    PartPair::settle();
    QVERIFY(!client->isReady());
    QVERIFY(!client->switchObject()->isSwitchedOn());
}

// The client is set on first, so a wrong reaction shows. A message with another reason leaves it
// on although its value is false; one with the reason switchedOn but no value turns it off and
// makes the client ready, with no link involved.
void TstLxIpcMirrorParts::switchAnswerWithoutValueIsOff()
{
    auto client = QSharedPointer<LxIpcToggleSwitchObjectClient>::create("allowedNetMon");
    client->switchObject()->setSwitchedOn(true);
    client->processLx({{"name", "allowedNetMon"}, {"reason", "other"}, {"value", false}});
    QVERIFY(client->switchObject()->isSwitchedOn());
    client->processLx({{"name", "allowedNetMon"}, {"reason", "switchedOn"}});
    QVERIFY(!client->switchObject()->isSwitchedOn());
    QVERIFY(client->isReady());
}

// The bool given to each part tells the master (true) from the mirror (false). The master is ready
// without a link, the mirror only once it has the master's list.
void TstLxIpcMirrorParts::recentFoldersStayEqual()
{
    auto masterList = QSharedPointer<UiRecentFoldersInMemory>::create(QStringList{"/a", "/b"});
    auto mirrorList = QSharedPointer<UiRecentFoldersInMemory>::create();
    auto master = QSharedPointer<LxIpcUiRecentFolders>::create(true, masterList);
    auto mirror = QSharedPointer<LxIpcUiRecentFolders>::create(false, mirrorList);
    PartPair pair(master, mirror);
    QVERIFY(master->isReady());
    QVERIFY(!mirror->isReady());

    pair.setConnected(true);
    QVERIFY(mirror->isReady());
    // The extra parentheses keep the comma inside the braces from splitting the macro's arguments.
    QCOMPARE(mirrorList->list(), (QStringList{"/a", "/b"}));
    // A received list is not sent back.
    QCOMPARE(PartPair::reasons(pair.fromB), QStringList{});

    // One change on either end: one message, and the two lists are equal.
    pair.clear();
    // Created after the first exchange, so it counts only what the mirror's change causes.
    QSignalSpy masterChanged(masterList.data(), &AbstractUiRecentFolders::listChanged);
    mirrorList->onUserChosenFolder("/c");
    PartPair::settle();
    QCOMPARE(masterList->list(), (QStringList{"/c", "/a", "/b"}));
    QCOMPARE(masterChanged.count(), 1);
    QCOMPARE(PartPair::reasons(pair.fromB), QStringList{"allFolders"});
    // The master takes the list without echoing it; an echo could bounce between the two ends.
    QCOMPARE(PartPair::reasons(pair.fromA), QStringList{});

    // The same list again changes nothing.
    master->processLx({{"name", "recentFolders"}, {"reason", "allFolders"}, {"folders", masterList->list()}});
    PartPair::settle();
    // Still the one change that "/c" made: an equal list is not announced again.
    QCOMPARE(masterChanged.count(), 1);
}

// Unlike the switch client, the mirror stays ready when the link drops. Its offline change is lost
// on reconnect: "/offline" gives way to the master's "/m", and the master never sees it.
void TstLxIpcMirrorParts::mastersListWinsOnReconnect()
{
    auto masterList = QSharedPointer<UiRecentFoldersInMemory>::create(QStringList{"/m"});
    auto mirrorList = QSharedPointer<UiRecentFoldersInMemory>::create();
    auto master = QSharedPointer<LxIpcUiRecentFolders>::create(true, masterList);
    auto mirror = QSharedPointer<LxIpcUiRecentFolders>::create(false, mirrorList);
    PartPair pair(master, mirror);
    pair.setConnected(true);
    pair.setConnected(false);
    // Ready stays; a change while down is not sent.
    QVERIFY(mirror->isReady());
    pair.clear();
    mirrorList->onUserChosenFolder("/offline");
    PartPair::settle();
    QCOMPARE(pair.fromB.size(), 0);

    pair.setConnected(true);
    QCOMPARE(mirrorList->list(), QStringList{"/m"});
    QCOMPARE(masterList->list(), QStringList{"/m"});
}

// Rows for shutdownRequest; the column names and types must match its QFETCH lines. Only the
// exact, case-sensitive reason "shutdown" expects a signal.
void TstLxIpcMirrorParts::shutdownRequest_data()
{
    QTest::addColumn<QVariantHash>("message");
    QTest::addColumn<int>("requests");
    QTest::newRow("shutdown") << QVariantHash{{"name", "miscThings"}, {"reason", "shutdown"}} << 1;
    QTest::newRow("other case") << QVariantHash{{"name", "miscThings"}, {"reason", "Shutdown"}} << 0;
    QTest::newRow("no reason") << QVariantHash{{"name", "miscThings"}} << 0;
    QTest::newRow("other reason") << QVariantHash{{"name", "miscThings"}, {"reason", "quit"}} << 0;
}

void TstLxIpcMirrorParts::shutdownRequest()
{
    QFETCH(QVariantHash, message);
    QFETCH(int, requests);
    LxIpcMiscThingsServer server;
    QSignalSpy spy(&server, &LxIpcMiscThingsServer::serverShutdownRequested);
    server.processLx(message);
    QCOMPARE(spy.count(), requests);
}

// Here the user interface is the first part and the engine the second, so fromB holds the engine's
// messages. Two equal commands must not be merged into one.
void TstLxIpcMirrorParts::shutdownTwiceIsTwice()
{
    // From the client end, twice: twice on the engine end; no answer.
    auto engine = QSharedPointer<LxIpcMiscThingsServer>::create();
    auto ui = QSharedPointer<LxIpcMiscThingsClient>::create();
    QSignalSpy relayed(engine.data(), &LxIpcMiscThingsServer::serverShutdownRequested);
    PartPair pair(ui, engine);
    pair.setConnected(true);
    ui->sendShutdownCommand();
    ui->sendShutdownCommand();
    PartPair::settle();
    QCOMPARE(relayed.count(), 2);
    QCOMPARE(pair.fromB.size(), 0);
}

// The test class is declared in this .cpp, so its generated .moc has to be included after it.
QTEST_GUILESS_MAIN(TstLxIpcMirrorParts)
#include "tst_lxipcmirrorparts.moc"
