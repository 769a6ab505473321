/*
 * Tests the telemetry sender and its module against local HTTP servers, with real downloads.
 * WwwTestServer answers at once and keeps the requests, which serves the checks of the query text,
 * the filters and the order of signals. HoldingServer keeps connections open until a test answers
 * them, which serves the checks of how long a module's stop waits. Work in the sender's thread
 * moves on only while the event loop runs, so results are awaited with the QTRY macros or qWait
 * and not read straight after a send.
 */
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QThread>

#include "inet/qt/download/abstractdownload.h"
#include "inet/qt/download/abstractdownloadsmodulestools.h"
#include "qt/telemetry/qtapptelemetrymodule.h"
#include "qt/telemetry/qtapptelemetrysenderviawwwdownloads.h"
#include "servicestestmodules.h"
#include "wwwtestserver.h"

namespace {

// With false the tools object still exists but knows no web module, so a sender gets past its null
// check of the factory and fails later, at createDownload.
QSharedPointer<AbstractDownloadsModulesTools> telemetryTools(bool withWebModule)
{
    return QSharedPointer<AbstractDownloadsModulesTools>::create(
        servicesTestModulesKeeper(withWebModule ? QStringList{"downloadsweb"} : QStringList()));
}

// The base a program gives its sender: the service path and a common query.
QUrl telemetryBase(const QByteArray& serverUrl)
{
    // serverUrl must end with a slash, as the path is joined to it directly. The base already has
    // a query, so the item's part has to follow after an ampersand and not a second question mark.
    return QUrl(QString::fromLatin1(serverUrl) + QStringLiteral("vlt6/checkupdate/?uuid=u1&os=linux"),
                QUrl::StrictMode);
}

// Accepts connections and answers none until told to: the test decides when
// (and whether) each pending item is answered.
class HoldingServer : public QObject
{
public:
    HoldingServer()
    {
        m_server.listen(QHostAddress::LocalHost);
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            // One newConnection signal may stand for several waiting connections, so the queue is
            // emptied until it returns null.
            while (QTcpSocket* s = m_server.nextPendingConnection()) {
                // Sockets stay in the list after they close, so an index keeps meaning the same
                // connection and connections() counts all that were accepted. The sockets are
                // children of m_server and are deleted with it.
                m_sockets.append(s);
                // Counts a close from either side: the one that follows answer() as well as a
                // client that drops its connection.
                connect(s, &QTcpSocket::disconnected, this, [this] { ++m_closed; });
            }
        });
    }
    QByteArray url() const { return "http://127.0.0.1:" + QByteArray::number(m_server.serverPort()) + "/"; }
    int connections() const { return int(m_sockets.size()); }
    int closed() const { return m_closed; }
    void answer(int index)
    {
        QTcpSocket* s = m_sockets.at(index);
        // A complete answer with an empty body: the zero length tells the client that nothing more
        // will come, so the download can end without an error.
        s->write("HTTP/1.1 200 OK\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
        s->disconnectFromHost();
    }

private:
    QTcpServer m_server;
    QList<QTcpSocket*> m_sockets;
    int m_closed = 0;
};

// Every signal of a sender in the order it came, as text.
QStringList* recordSender(QtAppTelemetrySender* sender, QObject* context)
{
    // The list belongs to context and is deleted with it, so the returned pointer must not be used
    // after that. The tests declare context after the senders; it is therefore destroyed first,
    // and its connections go before a sender's destructor runs.
    auto* events = new QStringList;
    QObject::connect(context, &QObject::destroyed, [events] { delete events; });
    QObject::connect(sender, &QtAppTelemetrySender::sendingItem, context,
                     [events](qint64 id) { events->append(QStringLiteral("sending %1").arg(id)); });
    QObject::connect(sender, &QtAppTelemetrySender::finishedItem, context, [events](qint64 id, AbstractError e) {
        events->append(QStringLiteral("finished %1 %2").arg(id).arg(e.code == 0 ? "ok" : "error"));
    });
    // The bool is formatted as a number, so the entries read "running 1" and "running 0".
    QObject::connect(sender, &QtRunningObject::running, context,
                     [events](bool on) { events->append(QStringLiteral("running %1").arg(on)); });
    return events;
}

} // namespace

class TstAppTelemetry : public QObject
{
    Q_OBJECT
private slots:
    void itemQueryOnTheWire_data();
    void itemQueryOnTheWire();
    void itemsNotSent_data();
    void itemsNotSent();
    void finishedComesBeforeRunningFalse();
    void sendFromAnotherThreadRunsInTheSendersThread();
    void moduleStartAndIds();
    void stopWaitsForEveryPendingItem();
    void stopWaitsOnlyTheBoundForAHungItem();
};

void TstAppTelemetry::itemQueryOnTheWire_data()
{
    // expectedTail is what must follow the value of telemetryAppTime. That value depends on the
    // time of the run, so it is checked apart from the table.
    QTest::addColumn<QString>("category");
    QTest::addColumn<QString>("event");
    QTest::addColumn<QString>("description");
    QTest::addColumn<QByteArray>("expectedTail");
    QTest::newRow("no description") << "app" << "startedOk" << ""
                                    << QByteArray("&telemetryCategory=app&telemetryEvent=startedOk");
    // "a" is "YQ==" in base64: both pad characters are encoded.
    QTest::newRow("one character") << "debug" << "lostDownloads" << "a"
                                   << QByteArray("&telemetryCategory=debug&telemetryEvent=lostDownloads"
                                                 "&telemetryDescription64=YQ%3D%3D");
    // "~~~???" is "fn5+Pz8/": the base64 alphabet's "+" and "/" are encoded too.
    QTest::newRow("base64 plus and slash") << "settings" << "change" << "~~~???"
                                           << QByteArray("&telemetryCategory=settings&telemetryEvent=change"
                                                         "&telemetryDescription64=fn5%2BPz8%2F");
    // A category's space becomes %20 and not a plus sign, while the unreserved - . _ ~ stay. In
    // the event, = & + must be encoded or they would split the query. The description has 27
    // bytes, a multiple of three, so its 36 base64 characters need no padding.
    QTest::newRow("utf-8 and unreserved") << QString::fromUtf8("Grüße a-b._~") << QString::fromUtf8("é=&+")
                                          << QString::fromUtf8("CheckUpdatesAutomatically=0")
                                          << QByteArray("&telemetryCategory=Gr%C3%BC%C3%9Fe%20a-b._~"
                                                        "&telemetryEvent=%C3%A9%3D%26%2B"
                                                        "&telemetryDescription64="
                                                        "Q2hlY2tVcGRhdGVzQXV0b21hdGljYWxseT0w");
}

void TstAppTelemetry::itemQueryOnTheWire()
{
    QFETCH(QString, category);
    QFETCH(QString, event);
    QFETCH(QString, description);
    QFETCH(QByteArray, expectedTail);
    WwwTestServer server;
    server.route("/vlt6/checkupdate/", [](const WwwTestServer::Request&) {
        return WwwTestServer::Response{200, {}, "ok"};
    });
    // A start 7 seconds in the past gives the application time a known lower bound, so a value in
    // seconds or with the wrong sign would fail the check below.
    const QDateTime start = QDateTime::currentDateTime().addMSecs(-7000);
    QtAppTelemetrySenderViaWwwDownloads sender(start, telemetryBase(server.url("/")), telemetryTools(true));
    QSignalSpy finished(&sender, &QtAppTelemetrySender::finishedItem);
    sender.send(1, true, category, event, description);
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 20000);
    QCOMPARE(finished.at(0).at(1).value<AbstractError>().code, 0);

    // One item must make exactly one request, with no retry or second query after the answer.
    QCOMPARE(server.requests().size(), 1);
    const QByteArray path = server.requests().at(0).path;
    const QByteArray head = "/vlt6/checkupdate/?uuid=u1&os=linux&telemetryAppTime=";
    QVERIFY2(path.startsWith(head), path.constData());
    const QByteArray rest = path.mid(head.size());
    // The first ampersand after the head ends the time. For a rest of "7012&telemetryCategory=app"
    // amp is 4, the number is 7012 and the tail starts at the ampersand.
    const qsizetype amp = rest.indexOf('&');
    bool numeric = false;
    const qint64 appTime = rest.left(amp).toLongLong(&numeric);
    // The upper bound leaves room for a slow machine while still refusing a value that is far off,
    // such as a time since the epoch.
    QVERIFY2(numeric && appTime >= 7000 && appTime < 60000, rest.constData());
    QCOMPARE(rest.mid(amp), expectedTail);
}

void TstAppTelemetry::itemsNotSent_data()
{
    // The first two rows differ only in isHealthReport, which shows that the health filter lets
    // the right items through and does not simply block everything. The other two rows send a
    // health report with that filter off, so only the disabled switch or the absent module can
    // hold it back.
    QTest::addColumn<bool>("webModule");
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<bool>("healthOnly");
    QTest::addColumn<bool>("isHealthReport");
    QTest::addColumn<int>("expectedRequests");
    QTest::newRow("health only, not a health report") << true << true << true << false << 0;
    QTest::newRow("health only, a health report") << true << true << true << true << 1;
    QTest::newRow("disabled") << true << false << false << true << 0;
    QTest::newRow("no web module") << false << true << false << true << 0;
}

void TstAppTelemetry::itemsNotSent()
{
    QFETCH(bool, webModule);
    QFETCH(bool, enabled);
    QFETCH(bool, healthOnly);
    QFETCH(bool, isHealthReport);
    QFETCH(int, expectedRequests);
    WwwTestServer server;
    server.route("/vlt6/checkupdate/", [](const WwwTestServer::Request&) {
        return WwwTestServer::Response{200, {}, "ok"};
    });
    QtAppTelemetrySenderViaWwwDownloads sender(QDateTime::currentDateTime(), telemetryBase(server.url("/")),
                                               telemetryTools(webModule));
    QObject context;
    const QStringList* events = recordSender(&sender, &context);
    sender.enable(enabled);
    sender.enableHealthReportsOnly(healthOnly);
    QCOMPARE(sender.isEnabled(), enabled);
    sender.send(4, isHealthReport, "update", "check");
    if (expectedRequests == 0) {
        // send was called in the sender's own thread and so ran to its end before returning. A
        // download made for a dropped item would already be a child of the sender here.
        QCOMPARE(sender.findChildren<AbstractDownload*>().size(), 0);
        // Absence cannot be awaited, so the event loop gets some time in which a wrong signal or
        // request could still show up.
        QTest::qWait(300);
        QCOMPARE(*events, QStringList());
    } else {
        // The four events of one sent item are running 1, sending 4, finished 4 and running 0.
        QTRY_COMPARE_WITH_TIMEOUT(events->size(), 4, 20000);
    }
    QCOMPARE(server.requests().size(), expectedRequests);
}

void TstAppTelemetry::finishedComesBeforeRunningFalse()
{
    // Two items, one answered and one whose connection is refused.
    WwwTestServer server;
    server.route("/vlt6/checkupdate/", [](const WwwTestServer::Request&) {
        return WwwTestServer::Response{200, {}, "ok"};
    });
    // Listening and then closing yields a port number that was free a moment ago, so a connection
    // to it is refused quickly and the test need not wait for a timeout.
    QTcpServer closedPort;
    QVERIFY(closedPort.listen(QHostAddress::LocalHost));
    const QByteArray refused = "http://127.0.0.1:" + QByteArray::number(closedPort.serverPort()) + "/";
    closedPort.close();

    QtAppTelemetrySenderViaWwwDownloads answered(QDateTime::currentDateTime(), telemetryBase(server.url("/")),
                                                 telemetryTools(true));
    QtAppTelemetrySenderViaWwwDownloads lost(QDateTime::currentDateTime(), telemetryBase(refused),
                                             telemetryTools(true));
    // Each sender has its own event list, since the refused connection may fail before or after
    // the answers arrive and a shared list would have no fixed order.
    QObject context;
    const QStringList* answeredEvents = recordSender(&answered, &context);
    const QStringList* lostEvents = recordSender(&lost, &context);
    answered.send(7, true, "app", "startedOk", "frontend,backend");
    answered.send(8, true, "app", "startedOk");
    lost.send(9, true, "debug", "lostDownloads");
    // Six events for two overlapping items: one running 1, two sending, two finished and one
    // running 0. The running state covers the whole set of pending items, so it changes once each
    // way and not per item.
    QTRY_COMPARE_WITH_TIMEOUT(answeredEvents->size(), 6, 20000);
    QTRY_COMPARE_WITH_TIMEOUT(lostEvents->size(), 4, 20000);
    // The first three entries are fixed, because both sends run before the event loop can deliver
    // an answer. The two finished entries may come in either order, so they are only looked up.
    QCOMPARE(answeredEvents->mid(0, 3), (QStringList{"running 1", "sending 7", "sending 8"}));
    QCOMPARE(answeredEvents->last(), QString("running 0"));
    QVERIFY(answeredEvents->contains("finished 7 ok"));
    QVERIFY(answeredEvents->contains("finished 8 ok"));
    // A failed item goes through the same steps as an answered one, and only the error in
    // finishedItem differs. With a single item the whole order is fixed and can be compared at
    // once.
    QCOMPARE(*lostEvents, (QStringList{"running 1", "sending 9", "finished 9 error", "running 0"}));
    QVERIFY(!answered.isRunning());
    // The downloads go once they have answered.
    QTRY_COMPARE(answered.findChildren<AbstractDownload*>().size(), 0);
    QTRY_COMPARE(lost.findChildren<AbstractDownload*>().size(), 0);
}

void TstAppTelemetry::sendFromAnotherThreadRunsInTheSendersThread()
{
    WwwTestServer server;
    server.route("/vlt6/checkupdate/", [](const WwwTestServer::Request&) {
        return WwwTestServer::Response{200, {}, "ok"};
    });
    QtAppTelemetrySenderViaWwwDownloads sender(QDateTime::currentDateTime(), telemetryBase(server.url("/")),
                                               telemetryTools(true));
    QThread* senderThread = nullptr;
    connect(&sender, &QtAppTelemetrySender::sendingItem, this, [&](qint64) { senderThread = QThread::currentThread(); });
    QSignalSpy finished(&sender, &QtAppTelemetrySender::finishedItem);
    QThread* caller = QThread::create([&sender] { sender.send(3, true, "settings", "change", "x=1"); });
    caller->start();
    // Blocking this thread is no deadlock: the call from the other thread only queues the item and
    // returns. The queued part runs later, when the wait for finishedItem below runs the event
    // loop, so the caller thread can be gone by then.
    QVERIFY(caller->wait(5000));
    delete caller;
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 20000);
    QCOMPARE(senderThread, QThread::currentThread());
    QCOMPARE(finished.at(0).at(0).toLongLong(), 3);
}

void TstAppTelemetry::moduleStartAndIds()
{
    // A null sender is accepted by the constructor and reported only at the start, as a failed
    // initialization with an error that callers can read.
    QtAppTelemetryModule withoutSender(nullptr);
    withoutSender.initialize(true);
    QVERIFY(withoutSender.initFailed(true));
    QCOMPARE(withoutSender.error().code, 2);
    QCOMPARE(withoutSender.error().category, std::string("GenericError"));
    QCOMPARE(withoutSender.error().source, std::string("qtapptelemetrymodule,43"));
    QVERIFY(!withoutSender.isInitializeRunning());

    // Nothing is sent through this module, so the address is never contacted and the tools need no
    // web module.
    QtAppTelemetryModule module(std::make_unique<QtAppTelemetrySenderViaWwwDownloads>(
        QDateTime::currentDateTime(), QUrl("http://127.0.0.1:9/"), telemetryTools(false)));
    module.initialize(true);
    QVERIFY(!module.initFailed(true));
    QVERIFY(module.m_sender);
    // fetch_add returns the value before the addition, so a counter created with 1 hands out 1 and
    // then 2.
    QCOMPARE(module.m_itemIdCounter->fetch_add(1), 1);
    QCOMPARE(module.m_itemIdCounter->fetch_add(1), 2);
    // With no item pending the stop ends inside this call, which is why the results can be checked
    // without waiting.
    module.initialize(false);
    QVERIFY(!module.isInitializeRunning());
    QVERIFY(!module.m_sender);
    QVERIFY(!module.m_itemIdCounter);
    // The sender went with the first run.
    module.initialize(true);
    QVERIFY(module.initFailed(true));
}

void TstAppTelemetry::stopWaitsForEveryPendingItem()
{
    HoldingServer holding;
    QtAppTelemetryModule module(std::make_unique<QtAppTelemetrySenderViaWwwDownloads>(
        QDateTime::currentDateTime(), telemetryBase(holding.url()), telemetryTools(true)));
    module.initialize(true);
    // The spy is made after the start, so it counts only the signals of the stop.
    QSignalSpy stops(&module, &QtAbstractModule::initializeRunning);
    QSignalSpy finished(module.m_sender.data(), &QtAppTelemetrySender::finishedItem);
    module.m_sender->send(1, true, "app", "a");
    module.m_sender->send(2, true, "app", "b");
    // Both connections must be open before the stop begins. Otherwise answer() could be given an
    // index that does not exist yet.
    QTRY_COMPARE_WITH_TIMEOUT(holding.connections(), 2, 20000);

    module.initialize(false);
    QVERIFY(module.isInitializeRunning());
    // Items of a stopping module are dropped.
    module.m_sender->send(3, true, "app", "c");
    // Either item may have opened the first connection, so the test counts finished items and does
    // not ask for a certain id.
    holding.answer(0);
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 20000);
    // Gives a module that wrongly ends after the first item time to do so. The pause is far
    // shorter than the default limit of 5000 ms, so that limit cannot end the stop here.
    QTest::qWait(200);
    QVERIFY(module.isInitializeRunning());
    holding.answer(1);
    QTRY_VERIFY_WITH_TIMEOUT(!module.isInitializeRunning(), 20000);
    QCOMPARE(finished.count(), 2);
    // Still two connections: the third item, sent after the stop had disabled the sender, never
    // reached the server.
    QCOMPARE(holding.connections(), 2);
    // One start of the stop, one end of it.
    QCOMPARE(stops.count(), 2);
    QCOMPARE(stops.last(), (QList<QVariant>{false, false}));
}

void TstAppTelemetry::stopWaitsOnlyTheBoundForAHungItem()
{
    HoldingServer holding;
    QtAppTelemetryModule module(std::make_unique<QtAppTelemetrySenderViaWwwDownloads>(
        QDateTime::currentDateTime(), telemetryBase(holding.url()), telemetryTools(true)));
    // The module reads this variable as its clock, so the test can pass the full default limit
    // without waiting for it. The ticks still come from a real timer, set to 10 ms to keep the
    // test quick.
    qint64 now = 1000;
    module.setShutdownWait(QtAppTelemetryModule::DefaultShutdownWaitMs, [&now] { return now; }, 10);
    module.initialize(true);
    module.m_sender->send(1, true, "app", "hung");
    QTRY_COMPARE_WITH_TIMEOUT(holding.connections(), 1, 20000);

    module.initialize(false);
    // The stop began at 1000, so the clock now reads 5999 and 4999 ms have passed, one less than
    // the limit. The real pause that follows leaves room for several ticks, and none of them may
    // end the stop.
    now += 4999;
    QTest::qWait(100);
    QVERIFY(module.isInitializeRunning());
    // The item's connection must also be untouched until the limit is reached.
    QCOMPARE(holding.closed(), 0);
    // At 6000 exactly 5000 ms have passed. The limit itself counts as reached, so the next tick
    // stops the download and ends the stop.
    now += 1;
    QTRY_VERIFY_WITH_TIMEOUT(!module.isInitializeRunning(), 2000);
    QVERIFY(!module.m_sender);
    // The item's download was stopped: its connection goes.
    QTRY_COMPARE_WITH_TIMEOUT(holding.closed(), 1, 10000);
}

// The test class has Q_OBJECT in a .cpp file, so its moc output must be included below for the
// build to link.
QTEST_MAIN(TstAppTelemetry)
#include "tst_apptelemetry.moc"
