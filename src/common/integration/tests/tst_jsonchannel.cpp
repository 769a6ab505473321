/*
 * Drives LxIpcJsonRequests parts, mostly wired back to back within one process, to check how
 * requests queue, how ids are translated between two managers and who reports a send that failed.
 * Each test creates a manager, constructs parts on it, announces the connection with
 * onConnectChanged() and then sends through the manager, reading the outcome from signal spies.
 * Waits are tested with a clock variable and hand-made tick() calls, so none of the 30 second
 * waits takes real time. The last test moves a part to a worker thread and therefore polls for its
 * results.
 */
#include <QSignalSpy>
#include <QTest>
#include <QThread>

#include "lxipcjsonrequests.h"
#include "threadsignalspy.h"

namespace {
using Manager = RemoteJsonRequestsManager;

// Each process counts its own ids; different starts show which side's id a message carries.
QSharedPointer<Manager> makeManager(qint64 firstId = 100)
{
    return QSharedPointer<Manager>::create(QSharedPointer<Manager::IdCounter>::create(firstId));
}

// Two ends of one connection, wired back to back.
void link(LxIpcJsonRequests& a, LxIpcJsonRequests& b)
{
    // Both ends live in the same thread in the tests that use this, so Qt calls the slot directly:
    // a message is processed by the other end before the sending call returns. That is why counts
    // can be compared right after a send.
    QObject::connect(&a, &QtAbstractLxIpcPart::sendLx, &b, &LxIpcJsonRequests::processLx);
    QObject::connect(&b, &QtAbstractLxIpcPart::sendLx, &a, &LxIpcJsonRequests::processLx);
}

void setConnected(LxIpcJsonRequests& a, LxIpcJsonRequests& b, bool connected)
{
    // The first argument is told first. Tests pass the receiving side there, so it already counts
    // as connected when the other side releases its queue.
    a.onConnectChanged(connected);
    b.onConnectChanged(connected);
}

// One emission of the manager's received signal, with the fields in the order of the signal's
// arguments.
struct Received
{
    qint64 id;
    QString json;
    bool isRequest;
};

// Unpacks a spy by argument position: 0 is the id, 1 the text, 2 the request flag. A change in the
// signal's argument order has to be followed here.
QList<Received> received(const QSignalSpy& spy)
{
    QList<Received> out;
    for (const QList<QVariant>& args : spy)
        out.append({args.at(0).toLongLong(), args.at(1).toString(), args.at(2).toBool()});
    return out;
}
} // namespace

// Qt Test runs each private slot as a test, and a slot ending in _data supplies the rows for its
// namesake. Managers and parts are local to each test, so no state passes between them.
class TstJsonChannel : public QObject
{
    Q_OBJECT
private slots:
    void queuedRequestsGoInOrderAndIdsMapBothWays();
    void failuresAtOnce();
    void badApiVersionsCountAsZero_data();
    void badApiVersionsCountAsZero();
    void sentByOnePeerIsNotFailed();
    void sendFailsOnceWhenNoPartSent();
    void unforcedRequestsFailAfterTheLastOne();
    void responsesAfterDisconnect();
    void partInAnotherThread();
};

void TstJsonChannel::queuedRequestsGoInOrderAndIdsMapBothWays()
{
    auto host = makeManager();
    auto app = makeManager(500);
    LxIpcJsonRequests hostPart(host, 1), appPart(app, 1);
    link(hostPart, appPart);
    QSignalSpy appReceived(app.data(), &AbstractJsonRequestsManager::received);
    QSignalSpy hostReceived(host.data(), &AbstractJsonRequestsManager::received);
    QSignalSpy requiring(&hostPart, &QtAbstractLxIpcPart::requiringServerChanged);

    // The host counts from 100 and the app from 500, so an id that crossed the connection
    // untranslated would show up in the comparisons below.
    const qint64 first = host->nextId(), second = host->nextId();
    // The last argument is the force flag. Without it a request waits in the part for a
    // connection; with it the request fails at once, as failuresAtOnce() shows.
    host->send(first, "{\"a\":1}", true, false);
    host->send(second, "{\"b\":2}", true, false);
    QCOMPARE(hostPart.pendingCount(), 2);
    QVERIFY(hostPart.isRequiringServer());
    QVERIFY(appReceived.isEmpty());

    setConnected(appPart, hostPart, true);
    QVERIFY(!hostPart.isRequiringServer());
    // One change when the first request was queued and one when the queue emptied. The second
    // request came while the server was already required, so it must add no signal.
    QCOMPARE(requiring.count(), 2);
    const QList<Received> got = received(appReceived);
    QCOMPARE(got.size(), 2);
    QCOMPARE(got.at(0).json, QString("{\"a\":1}"));
    QCOMPARE(got.at(1).json, QString("{\"b\":2}"));
    QVERIFY(got.at(0).isRequest && got.at(1).isRequest);
    // Fresh local ids of the receiving process, not the sender's.
    QVERIFY(got.at(0).id != first && got.at(1).id != got.at(0).id);

    // Answers go back under the sender's own ids, whatever order they come in.
    app->send(got.at(1).id, "two", false, false);
    app->send(got.at(0).id, "one", false, false);
    const QList<Received> answers = received(hostReceived);
    QCOMPARE(answers.size(), 2);
    // The app answered its second request first, so the first answer must carry the host's second
    // id.
    QCOMPARE(answers.at(0).id, second);
    QCOMPARE(answers.at(0).json, QString("two"));
    QVERIFY(!answers.at(0).isRequest);
    QCOMPARE(answers.at(1).id, first);
    // A second answer to the same request finds no entry and goes nowhere.
    QSignalSpy appFailed(app.data(), &AbstractJsonRequestsManager::sendFailed);
    // The first answer used up the id's entry. The repeat is dropped silently: the host receives
    // nothing and the app gets no sendFailed.
    app->send(got.at(0).id, "again", false, false);
    QCOMPARE(hostReceived.count(), 2);
    QCOMPARE(appFailed.count(), 0);
}

void TstJsonChannel::failuresAtOnce()
{
    auto lonely = makeManager();
    QSignalSpy lonelyFailed(lonely.data(), &AbstractJsonRequestsManager::sendFailed);
    // With no part on the manager nobody else could report the failure, so the manager emits it
    // within the call, whether the request is forced or not.
    lonely->send(1, "x", true, true, 0);
    lonely->send(2, "y", true, false, 0);
    QCOMPARE(lonelyFailed.count(), 2);

    // A forced request on a part with no connection; one needing a level no peer announced.
    auto manager = makeManager();
    LxIpcJsonRequests part(manager, 1);
    QSignalSpy failed(manager.data(), &AbstractJsonRequestsManager::sendFailed);
    QSignalSpy partFailed(&part, &LxIpcJsonRequests::sendFailed);
    // The part and the manager each report once. As this is the manager's single part, its failure
    // settles the whole send.
    manager->send(3, "forced", true, true, 0);
    QCOMPARE(failed.count(), 1);
    QCOMPARE(partFailed.count(), 1);
    // Not forced, yet it fails instead of waiting, because the required level 1 is not met by a
    // peer that has announced nothing. The pending count of 0 below confirms that it was not
    // queued.
    manager->send(4, "cookie", true, false, 1);
    QCOMPARE(failed.count(), 2);
    QCOMPARE(failed.at(1).at(0).toLongLong(), 4);
    QCOMPARE(part.pendingCount(), 0);
}

void TstJsonChannel::badApiVersionsCountAsZero_data()
{
    QTest::addColumn<QVariant>("level");
    QTest::newRow("0") << QVariant(0);
    QTest::newRow("-1") << QVariant(-1);
    QTest::newRow("x") << QVariant("x");
    // An invalid QVariant stands for a message without the api_version key.
    QTest::newRow("missing") << QVariant();
}

void TstJsonChannel::badApiVersionsCountAsZero()
{
    QFETCH(QVariant, level);
    auto manager = makeManager();
    LxIpcJsonRequests part(manager, 1);
    part.onConnectChanged(true);
    // Level 1 is set first, so that the later 0 is a real drop and not just the starting value.
    part.processLx({{"name", "jsonRequests"}, {"reason", "api_version"}, {"api_version", 1}});
    QVERIFY(manager->hasPeerAtLevel(1));
    QVariantHash message{{"name", "jsonRequests"}, {"reason", "api_version"}};
    if (level.isValid())
        message.insert("api_version", level);
    part.processLx(message);
    QCOMPARE(part.peerApiVersion(), 0);
    QVERIFY(!manager->hasPeerAtLevel(1));
    // Reasons in another case are not the channel's.
    part.processLx({{"name", "jsonRequests"}, {"reason", "API_VERSION"}, {"api_version", 1}});
    QCOMPARE(part.peerApiVersion(), 0);
}

void TstJsonChannel::sentByOnePeerIsNotFailed()
{
    // The main program with two browser hosts: one announces level 1, one level 0.
    auto app = makeManager();
    auto hostA = makeManager(), hostB = makeManager();
    // The second constructor argument is the level a part announces to its peer. So appA sees 1
    // from peerA, while appB sees 0 from peerB, without any explicit announcement in this test.
    LxIpcJsonRequests appA(app, 1), appB(app, 1), peerA(hostA, 1), peerB(hostB, 0);
    link(appA, peerA);
    link(appB, peerB);
    setConnected(appA, peerA, true);
    setConnected(appB, peerB, true);
    QCOMPARE(appA.peerApiVersion(), 1);
    QCOMPARE(appB.peerApiVersion(), 0);

    QSignalSpy failed(app.data(), &AbstractJsonRequestsManager::sendFailed);
    QSignalSpy bFailed(&appB, &LxIpcJsonRequests::sendFailed);
    QSignalSpy aGot(hostA.data(), &AbstractJsonRequestsManager::received);
    QSignalSpy bGot(hostB.data(), &AbstractJsonRequestsManager::received);
    const qint64 id = app->nextId();
    // The request needs level 1. A's part sends it and B's part fails it, and the manager reports
    // a failure only when no part has sent.
    app->send(id, "{\"type\":\"query_cookies\"}", true, true, 1);
    QCOMPARE(aGot.count(), 1);
    QCOMPARE(bGot.count(), 0);
    QCOMPARE(bFailed.count(), 1); // the part's own view
    QCOMPARE(failed.count(), 0);  // the request went out

    // Both hosts at level 1: one request reaches both, each answer comes back under the id.
    appB.processLx({{"name", "jsonRequests"}, {"reason", "api_version"}, {"api_version", 1}});
    QSignalSpy appGot(app.data(), &AbstractJsonRequestsManager::received);
    const qint64 id2 = app->nextId();
    app->send(id2, "q", true, true, 1);
    QCOMPARE(aGot.count(), 2);
    QCOMPARE(bGot.count(), 1);
    // Each host answers under the id its own manager gave the request. Both ids map back to id2,
    // so one request yields two received signals in the app.
    hostA->send(aGot.at(1).at(0).toLongLong(), "from A", false, false);
    hostB->send(bGot.at(0).at(0).toLongLong(), "from B", false, false);
    QCOMPARE(appGot.count(), 2);
    QCOMPARE(appGot.at(0).at(0).toLongLong(), id2);
    QCOMPARE(appGot.at(1).at(0).toLongLong(), id2);
    QCOMPARE(failed.count(), 0);
}

void TstJsonChannel::sendFailsOnceWhenNoPartSent()
{
    // Declared before the parts, because their clocks hold a reference to it and it has to outlive
    // them.
    qint64 now = 0;
    auto app = makeManager();
    LxIpcJsonRequests a(app, 1), b(app, 1);
    for (LxIpcJsonRequests* p : {&a, &b})
        p->waitingTimer()->setClock([&now] { return now; });
    QSignalSpy failed(app.data(), &AbstractJsonRequestsManager::sendFailed);
    app->send(7, "queued", true, false, 0);
    QCOMPARE(a.pendingCount(), 1);
    QCOMPARE(b.pendingCount(), 1);
    // Queued at 0 with an interval of 30000, so the request is due exactly now.
    now = 30000;
    a.waitingTimer()->tick();
    QCOMPARE(failed.count(), 0); // b has not answered yet
    b.waitingTimer()->tick();
    QCOMPARE(failed.count(), 1);
    QCOMPARE(failed.at(0).at(0).toLongLong(), 7);

    // A part that goes away owes nothing any more: the other one's failure settles it.
    app->send(8, "queued", true, false, 0);
    {
        LxIpcJsonRequests c(app, 1);
        // Request 9 is queued in a, b and c. When c is destroyed its share is settled, but a and b
        // still owe theirs, so nothing is reported yet.
        app->send(9, "queued", true, false, 0);
        QCOMPARE(c.pendingCount(), 1);
    }
    // Requests 8 and 9 were queued at 30000 and fall due at 60000. Together with request 7 that
    // makes three failures, one per request and not one per part.
    now = 60000;
    a.waitingTimer()->tick();
    b.waitingTimer()->tick();
    QCOMPARE(failed.count(), 3);
}

void TstJsonChannel::unforcedRequestsFailAfterTheLastOne()
{
    qint64 now = 0;
    auto host = makeManager();
    LxIpcJsonRequests part(host, 1);
    part.waitingTimer()->setClock([&now] { return now; });
    QCOMPARE(part.waitingTimer()->interval(), 30000);
    QSignalSpy failed(host.data(), &AbstractJsonRequestsManager::sendFailed);
    QSignalSpy requiring(&part, &QtAbstractLxIpcPart::requiringServerChanged);
    host->send(1, "first", true, false);
    now = 20000;
    host->send(2, "second", true, false);
    // The wait counts from the latest request, 20000 + 30000 = 50000. One millisecond earlier even
    // the first request, queued at 0, must still be pending.
    now = 49999;
    part.waitingTimer()->tick();
    QCOMPARE(failed.count(), 0);
    QVERIFY(part.isRequiringServer());
    now = 50000;
    part.waitingTimer()->tick();
    QCOMPARE(failed.count(), 2);
    QCOMPARE(failed.at(0).at(1).toString(), QString("first"));
    QCOMPARE(failed.at(1).at(1).toString(), QString("second"));
    QVERIFY(!part.isRequiringServer());
    QCOMPARE(requiring.count(), 2);
    // The queue is empty by now, so another tick must not report the same requests again.
    part.waitingTimer()->tick();
    QCOMPARE(failed.count(), 2);
}

void TstJsonChannel::responsesAfterDisconnect()
{
    auto host = makeManager();
    auto app = makeManager();
    LxIpcJsonRequests hostPart(host, 1), appPart(app, 1);
    link(hostPart, appPart);
    setConnected(appPart, hostPart, true);
    QSignalSpy appGot(app.data(), &AbstractJsonRequestsManager::received);
    QSignalSpy appFailed(app.data(), &AbstractJsonRequestsManager::sendFailed);
    host->send(1, "r1", true, false);
    host->send(2, "r2", true, false);
    QCOMPARE(appGot.count(), 2);
    setConnected(appPart, hostPart, false);
    QVERIFY(!app->hasPeerAtLevel(1));
    // Answering while disconnected fails at once, and argument 2 of sendFailed is false because
    // this was a response and not a request.
    app->send(appGot.at(0).at(0).toLongLong(), "late", false, false);
    QCOMPARE(appFailed.count(), 1);
    QVERIFY(!appFailed.at(0).at(2).toBool());
    setConnected(appPart, hostPart, true);
    app->send(appGot.at(1).at(0).toLongLong(), "after reconnect", false, false);
    QCOMPARE(appFailed.count(), 1); // the id map was cleared: dropped without a report
    // Malformed requests read as the Part says: a missing id is 0, a map is no text.
    appPart.processLx({{"name", "jsonRequests"}, {"reason", "request"}, {"json", QVariantMap{{"a", 1}}}});
    QCOMPARE(appGot.count(), 3);
    QCOMPARE(appGot.at(2).at(1).toString(), QString());
    QSignalSpy hostGot(host.data(), &AbstractJsonRequestsManager::received);
    app->send(appGot.at(2).at(0).toLongLong(), "answer", false, false);
    QCOMPARE(hostGot.count(), 1);
    // The malformed request had no id, so its answer travels back under 0.
    QCOMPARE(hostGot.at(0).at(0).toLongLong(), 0);
    QCOMPARE(appFailed.count(), 1);
}

void TstJsonChannel::partInAnotherThread()
{
    QThread worker;
    worker.start();
    auto manager = makeManager();
    auto* part = new LxIpcJsonRequests(manager, 1);
    // Moved before the first send. Qt lets an object be pushed to another thread only from the
    // thread it lives in, so this has to happen here.
    part->moveToThread(&worker);
    // The part fails in its thread, and the manager hears it there.
    ThreadSignalSpy failed(manager.data(), &AbstractJsonRequestsManager::sendFailed);
    ThreadSignalSpy partFailed(part, &LxIpcJsonRequests::sendFailed);
    manager->send(5, "forced", true, true, 0);
    QTRY_COMPARE_WITH_TIMEOUT(failed.count(), 1, 2000);
    // A direct call from elsewhere runs later, in the part's thread.
    part->send(6, "direct", true, true, 0);
    QTRY_COMPARE_WITH_TIMEOUT(partFailed.count(), 2, 2000);
    QCOMPARE(failed.count(), 1); // not one of the manager's sends
    // A send still owed when the part goes is failed then.
    manager->send(7, "queued", true, false, 0);
    // Reads the state in the part's own thread. The caller blocks until the lambda has run, so
    // capturing the local by reference works; calling this from the worker itself would deadlock.
    const auto requiringServer = [part] {
        bool requiring = false;
        QMetaObject::invokeMethod(part, [&] { requiring = part->isRequiringServer(); }, Qt::BlockingQueuedConnection);
        return requiring;
    };
    // Waiting for this shows that request 7 has reached the queue, so the deletion below really
    // meets a send still owed.
    QTRY_VERIFY_WITH_TIMEOUT(requiringServer(), 2000);
    // Deleted in the thread it lives in, and the blocking call returns only once it is gone. The
    // part pointer must not be used after this.
    QMetaObject::invokeMethod(part, [part] { delete part; }, Qt::BlockingQueuedConnection);
    QTRY_COMPARE_WITH_TIMEOUT(failed.count(), 2, 2000);
    QCOMPARE(manager->partsCount(), 0);
    // The thread has to have ended before the QThread object leaves scope, as Qt aborts when a
    // running one is destroyed.
    worker.quit();
    worker.wait();
}

QTEST_GUILESS_MAIN(TstJsonChannel)
#include "tst_jsonchannel.moc"
