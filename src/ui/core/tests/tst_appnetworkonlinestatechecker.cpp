/*
 * Checks the forced online check by pointing the services' base address at a loopback server and
 * reading the result signal: 1 after a 200 answer, 0 after an error answer or a refused
 * connection, -1 when no probe can be started. The base address is static state shared by the
 * tests, so each one sets it before calling check(). Probes run asynchronously on the event loop,
 * hence the waits on the signal spy. The server's recorded requests then show how many probes went
 * out and what query they carried.
 */
#include "appservicesaddress.h"
#include "loopbackservicesaddress.h"
#include <QSignalSpy>
#include <QTcpServer>
#include <QTest>
#include <QThread>
#include <QUrlQuery>

#include "core/appnetworkonlinestateforcedchecker.h"
#include "appserverqueryhelper.h"
#include "inet/qt/download/abstractdownload.h"
#include "inet/qt/download/abstractdownloadsmodulestools.h"
#include "servicestestmodules.h"
#include "updates/statstosendwithautoupdate.h"
#include "wwwtestserver.h"

namespace {

// Replaces the computed statistics with a fixed query fragment, so the request can be compared
// item by item.
class FixedStatsToSend : public StatsToSendWithAutoUpdate
{
protected:
    QString computeOwnThreadPart() override { return QStringLiteral("stats=1&dl=5"); }
};

// The caller must keep the returned pointer for as long as the checker needs it: cannotCheck()
// shows that a checker does not keep the tools alive.
QSharedPointer<AbstractDownloadsModulesTools> onlineCheckTools(bool withWebModule)
{
    return QSharedPointer<AbstractDownloadsModulesTools>::create(
        servicesTestModulesKeeper(withWebModule ? QStringList{"downloadsweb"} : QStringList()));
}

// The update-check endpoint on a loopback server answering `status`; the
// services' base address points at it.
std::unique_ptr<WwwTestServer> onlineCheckEndpoint(int status)
{
    auto server = std::make_unique<WwwTestServer>();
    // The status is captured by value because the handler runs after this function has returned.
    server->route("/vlt6/checkupdate/", [status](const WwwTestServer::Request&) {
        return WwwTestServer::Response{status, {}, "ok"};
    });
    AppServicesAddress::setSettingsFilePath(LoopbackServicesAddress::scratchSettingsFile(server->url("/")));
    // The caller owns the server and has to hold it until the answers are in.
    return server;
}

QList<int> onlineResultsOf(const QSignalSpy& spy)
{
    QList<int> results;
    for (const QList<QVariant>& args : spy)
        results.append(args.at(0).toInt());
    return results;
}

} // namespace

class TstAppNetworkOnlineStateChecker : public QObject
{
    Q_OBJECT
private slots:
    void answersByTheProbe_data();
    void answersByTheProbe();
    void queryCarriesCommonPartsAndStatistics();
    void twoChecksTwoProbes();
    void cannotCheck();
    void checkFromAnotherThreadRunsInItsOwn();
};

// Both 500 and a closed port count as offline; httpError tells them apart, being true only where a
// server did answer.
void TstAppNetworkOnlineStateChecker::answersByTheProbe_data()
{
    QTest::addColumn<int>("status"); // 0: nothing listens
    QTest::addColumn<int>("expected");
    QTest::addColumn<bool>("httpError");
    QTest::newRow("200") << 200 << 1 << false;
    QTest::newRow("500") << 500 << 0 << true;
    QTest::newRow("404") << 404 << 0 << true;
    QTest::newRow("closed port") << 0 << 0 << false;
}

void TstAppNetworkOnlineStateChecker::answersByTheProbe()
{
    QFETCH(int, status);
    QFETCH(int, expected);
    QFETCH(bool, httpError);
    // Also starts a server for status 0, but the address set in the branch below replaces the one
    // that leads to it.
    const auto server = onlineCheckEndpoint(status);
    if (status == 0) {
        // listen() without a port number picks a free one. The probe server is destroyed at the
        // end of this block, so the checker's connection finds nobody listening.
        QTcpServer probe; // a port that was free a moment ago, closed again
        QVERIFY(probe.listen(QHostAddress::LocalHost));
        AppServicesAddress::setSettingsFilePath(LoopbackServicesAddress::scratchSettingsFile("http://127.0.0.1:" + QByteArray::number(probe.serverPort()) + "/"));
    }
    const auto tools = onlineCheckTools(true);
    AppNetworkOnlineStateForcedChecker checker(tools, {});
    auto stats = QSharedPointer<StatsToSendWithAutoUpdate>::create();
    checker.setUpdateStatistics(stats);
    QSignalSpy results(&checker, &QtNetworkOnlineStateForcedChecker::result);
    // A flag left from an earlier answer is replaced by this one.
    checker.check();
    QTRY_COMPARE_WITH_TIMEOUT(results.count(), 1, 20000);
    QCOMPARE(results.at(0).at(0).toInt(), expected);
    QCOMPARE(checker.lastFailureWasHttpError(), httpError);
    // Statistics count as submitted only after a 200 answer, so a failed probe leaves the counter
    // at 0.
    QCOMPARE(stats->submittedRequests(), expected == 1 ? 1 : 0);
    // The probe is gone with its answer.
    QTRY_COMPARE(checker.findChildren<QObject*>().size(), 0);
    // Leaves time for a wrongly repeated result to show up before the count is checked again.
    QTest::qWait(50);
    QCOMPARE(results.count(), 1);
}

void TstAppNetworkOnlineStateChecker::queryCarriesCommonPartsAndStatistics()
{
    const auto server = onlineCheckEndpoint(200);
    const auto tools = onlineCheckTools(true);
    auto helper = QSharedPointer<AppServerQueryHelper>::create(nullptr, nullptr, nullptr, nullptr, nullptr);
    AppNetworkOnlineStateForcedChecker checker(tools, helper);
    QSignalSpy results(&checker, &QtNetworkOnlineStateForcedChecker::result);

    checker.check(); // without statistics: the common query alone
    QTRY_COMPARE_WITH_TIMEOUT(results.count(), 1, 20000);
    auto stats = QSharedPointer<FixedStatsToSend>::create();
    checker.setUpdateStatistics(stats.staticCast<StatsToSendWithAutoUpdate>());
    checker.check();
    QTRY_COMPARE_WITH_TIMEOUT(results.count(), 2, 20000);
    QCOMPARE(onlineResultsOf(results), (QList<int>{1, 1}));
    QCOMPARE(stats->submittedRequests(), 1);

    const QList<WwwTestServer::Request> requests = server->requests();
    QCOMPARE(requests.size(), 2);
    // The server records only path and query, so a dummy host is put in front to let QUrl split
    // them. Comparing decoded items keeps differences in percent-encoding from mattering.
    const auto queryItemsOf = [](const QByteArray& path) {
        return QUrlQuery(QUrl(QStringLiteral("http://h") + QString::fromLatin1(path)).query())
            .queryItems(QUrl::FullyDecoded);
    };
    const auto common = QUrlQuery(helper->commonQuery(AppServerQueryHelper::QueryPartAll)).queryItems(QUrl::FullyDecoded);
    // Guards the comparisons below: if the helper returned an empty query, they could pass without
    // proving anything.
    QVERIFY(common.size() >= 8);
    QCOMPARE(QUrl(QStringLiteral("http://h") + QString::fromLatin1(requests.at(0).path)).path(),
             QString("/vlt6/checkupdate/"));
    QCOMPARE(queryItemsOf(requests.at(0).path), common);
    // The lists are compared in order, so the statistics must follow the common items: with 8
    // common items, stats=1 is the ninth and dl=5 the tenth.
    auto withStats = common;
    withStats.append(qMakePair(QStringLiteral("stats"), QStringLiteral("1")));
    withStats.append(qMakePair(QStringLiteral("dl"), QStringLiteral("5")));
    QCOMPARE(queryItemsOf(requests.at(1).path), withStats);
}

void TstAppNetworkOnlineStateChecker::twoChecksTwoProbes()
{
    const auto server = onlineCheckEndpoint(200);
    const auto tools = onlineCheckTools(true);
    AppNetworkOnlineStateForcedChecker checker(tools, {});
    QSignalSpy results(&checker, &QtNetworkOnlineStateForcedChecker::result);
    checker.check();
    checker.check();
    // Checked before the event loop runs again, while both probes are still children of the
    // checker. A second check neither joins nor replaces the first.
    QCOMPARE(checker.findChildren<AbstractDownload*>().size(), 2);
    QTRY_COMPARE_WITH_TIMEOUT(results.count(), 2, 20000);
    QTest::qWait(100);
    QCOMPARE(onlineResultsOf(results), (QList<int>{1, 1}));
    QCOMPARE(server->requests().size(), 2);
}

void TstAppNetworkOnlineStateChecker::cannotCheck()
{
    AppServicesAddress::setSettingsFilePath(LoopbackServicesAddress::scratchSettingsFile("http://127.0.0.1:9/"));
    // No web module loaded.
    const auto tools = onlineCheckTools(false);
    AppNetworkOnlineStateForcedChecker withoutWeb(tools, {});
    QSignalSpy noWeb(&withoutWeb, &QtNetworkOnlineStateForcedChecker::result);
    withoutWeb.check();
    // Compared without waiting: when no probe can start, the result is emitted before check()
    // returns.
    QCOMPARE(onlineResultsOf(noWeb), QList<int>{-1});

    // The engine stopped: its tools are gone.
    auto gone = onlineCheckTools(true);
    AppNetworkOnlineStateForcedChecker stopped(gone.toWeakRef(), {});
    // The checker was given a weak reference, so dropping this strong one leaves it without tools.
    gone.reset();
    QSignalSpy noTools(&stopped, &QtNetworkOnlineStateForcedChecker::result);
    stopped.check();
    QCOMPARE(onlineResultsOf(noTools), QList<int>{-1});
}

void TstAppNetworkOnlineStateChecker::checkFromAnotherThreadRunsInItsOwn()
{
    const auto server = onlineCheckEndpoint(200);
    const auto tools = onlineCheckTools(true);
    AppNetworkOnlineStateForcedChecker checker(tools, {});
    QSignalSpy results(&checker, &QtNetworkOnlineStateForcedChecker::result);
    // This thread only calls check() and ends, without an event loop of its own, so a probe living
    // there could not be served.
    QThread* caller = QThread::create([&checker] { checker.check(); });
    caller->start();
    // Blocks the checker's own thread, so check() has to return without waiting for that thread to
    // process events. The wait is also needed before the delete, as a running QThread must not be
    // destroyed.
    QVERIFY(caller->wait(5000));
    delete caller;
    // Runs the event loop of the checker's thread, where the probe now does its work.
    QTRY_COMPARE_WITH_TIMEOUT(results.count(), 1, 20000);
    QCOMPARE(results.at(0).at(0).toInt(), 1);
}

QTEST_MAIN(TstAppNetworkOnlineStateChecker)
#include "tst_appnetworkonlinestatechecker.moc"
