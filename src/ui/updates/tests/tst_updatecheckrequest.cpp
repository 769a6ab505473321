/*
 * Pins down the exact query string of an update check and the signals that come from the parcel in
 * its answer. The tests feed StatsToSendWithAutoUpdate with hand-made download lists, a switchable
 * load state and a fixed clock, then compare the text it builds. The golden rows also send the
 * finished address to a loopback server and compare the path that arrived there. Other tests cover
 * the one-day counting window, a call from a worker thread and the report id, which moves on only
 * after requestSubmitted(). The sources are filled before the stats object is built from them.
 */
#include "appservicesaddress.h"
#include "loopbackservicesaddress.h"
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include <QThread>

#include "appqsettings.h"
#include "appserverqueryhelper.h"
#include "stats/downloadserrorsautomaticreportkeeper.h"
#include "updates/appupdatesparcelmanager.h"
#include "updates/makeupdatecheckurl.h"
#include "updatestestcore.h"
#include "wwwtestserver.h"

namespace {

const QDateTime CheckStart = QDateTime(QDate(2026, 12, 1), QTime(12, 0), Qt::UTC);
// The run starts at CheckStart and the stats clock returns this time, which gives the "tr=42" in
// the expected queries.
const QDateTime CheckNow = CheckStart.addSecs(42);

// The update service's check address on a loopback server, logging every request.
struct CheckEndpoint
{
    WwwTestServer server;
    CheckEndpoint()
    {
        // The answer is the same for any query, since the tests look at the logged request and not
        // at the reply.
        server.route("/vlt6/checkupdate/", [](const WwwTestServer::Request&) {
            return WwwTestServer::Response{200, {}, "{}"};
        });
        // Redirects the program's service address to this server through a settings file, so an
        // endpoint has to exist before the address to fetch is built.
        AppServicesAddress::setSettingsFilePath(LoopbackServicesAddress::scratchSettingsFile(server.url("/")));
    }
    // Sends the address as a client would and returns the logged path.
    QByteArray fetch(const QString& url)
    {
        QNetworkAccessManager nam;
        // StrictMode stops QUrl from quietly repairing a badly encoded address, so an encoding
        // mistake shows up as a failed comparison.
        QNetworkReply* reply = nam.get(QNetworkRequest(QUrl(url, QUrl::StrictMode)));
        QSignalSpy done(reply, &QNetworkReply::finished);
        // The readable marker ends up in the comparison's failure message. On a timeout the reply
        // is still a child of the manager and is deleted with it on return.
        if (!done.wait(10000))
            return "<no answer>";
        reply->deleteLater();
        const auto requests = server.requests();
        return requests.isEmpty() ? QByteArray("<no request>") : requests.last().path;
    }
};

// "&ram=" is the real process's private memory: checked, then made fixed.
QString withFixedRam(QString query)
{
    static const QRegularExpression ram(QStringLiteral("ram=(\\d+)"));
    const auto match = ram.match(query);
    // A query without "ram=", as from a frontend that is not ready, passes through unchanged.
    // Otherwise "ram=52428800" becomes "ram=R", and a value of 0 turns into a marker that no
    // expected text matches.
    if (match.hasMatch()) {
        if (match.captured(1).toLongLong() <= 0)
            return QStringLiteral("<ram not read: %1>").arg(query);
        query.replace(match.capturedStart(1), match.capturedLength(1), QStringLiteral("R"));
    }
    return query;
}

} // namespace

class TstUpdateCheckRequest : public QObject
{
    Q_OBJECT
private slots:
    void goldenQueries_data();
    void goldenQueries();
    void createdListCountsLastDayOnly();
    void workerTakesStoredPartWhileMainThreadWaitsForIt();
    void reportIdMovesOnlyWhenARequestGotThrough();
    void parcels_data();
    void parcels();
};

void TstUpdateCheckRequest::goldenQueries_data()
{
    QTest::addColumn<bool>("ready");
    QTest::addColumn<bool>("engine");
    QTest::addColumn<unsigned>("initiator");
    QTest::addColumn<bool>("portable");
    QTest::addColumn<QString>("uiVersion"); // "-" leaves it out of settings.ini
    QTest::addColumn<QString>("groups");
    QTest::addColumn<int>("plugins"); // -1: no plug-ins information
    QTest::addColumn<QString>("statistics");

    // What a ready frontend adds when it has no downloads: the counters are 0, and the memory
    // figure is the fixed R from withFixedRam().
    const QString own = QStringLiteral("ca=0&cd=0&tdc=0&adc=0&ttc=0&atc=0&mdc=0&ram=R&tr=42&mainWindowLastTime=0");
    QTest::newRow("automatic, portable, frontend ready")
        << true << false << 1u << true << "-" << "" << -1 << QString("&initiator=1&initiatorId=0&portable=1&" + own + "&uiver=2");
    QTest::newRow("a user's check") << true << false << 2u << false << "-" << "" << -1
                                    << QString("&initiator=2&initiatorId=0&" + own + "&uiver=2");
    // The frontend part is left out but the "&" that leads to it stays, so the query ends with a
    // bare "&".
    QTest::newRow("frontend not ready, no engine")
        << false << false << 1u << false << "-" << "" << -1 << QString("&initiator=1&initiatorId=0&");
    // The engine part brings its own "&", and with the empty frontend part before it this gives
    // "&&".
    QTest::newRow("frontend not ready, engine")
        << false << true << 1u << false << "-" << "" << -1 << QString("&initiator=1&initiatorId=0&&ytdr=0-0-0");
    // Version 1 is expressed by leaving "uiver" out altogether.
    QTest::newRow("uiVersion 1") << true << false << 2u << false << "1" << "" << -1
                                 << QString("&initiator=2&initiatorId=0&" + own);
    // Text that is no number gives the same result as a missing setting, namely "uiver=2".
    QTest::newRow("uiVersion not a number")
        << true << false << 2u << false << "off" << "" << -1 << QString("&initiator=2&initiatorId=0&" + own + "&uiver=2");
    // A lone group 0 counts as no group, so "ugg" is not sent.
    QTest::newRow("one group 0") << true << false << 2u << false << "-" << "0" << -1
                                 << QString("&initiator=2&initiatorId=0&" + own + "&uiver=2");
    QTest::newRow("groups 3 and 5") << true << false << 2u << false << "-" << "3,5" << -1
                                    << QString("&initiator=2&initiatorId=0&" + own + "&uiver=2&ugg=3,5");
    // Each plug-in is written as id, "_v" and version, and the pairs are joined by a comma. The
    // comma, the UTF-8 bytes of "é" and the angle brackets must arrive percent-encoded.
    QTest::newRow("two plug-ins") << true << false << 2u << false << "-" << "" << 2
                                  << QString("&initiator=2&initiatorId=0&" + own
                                             + "&addons=0f1e-a_v1.2%2Cb%C3%A9_v%3C3%3E&uiver=2");
    // An empty list still sends "addons=", which tells "none installed" apart from "not known",
    // where the parameter is absent.
    QTest::newRow("no plug-in installed") << true << false << 2u << false << "-" << "" << 0
                                          << QString("&initiator=2&initiatorId=0&" + own + "&addons=&uiver=2");
}

void TstUpdateCheckRequest::goldenQueries()
{
    QFETCH(bool, ready);
    QFETCH(bool, engine);
    QFETCH(unsigned, initiator);
    QFETCH(bool, portable);
    QFETCH(QString, uiVersion);
    QFETCH(QString, groups);
    QFETCH(int, plugins);
    QFETCH(QString, statistics);

    QTemporaryDir home;
    UpdatesCoreRun run(home, CheckStart);
    CheckEndpoint endpoint;
    // For "-" the key is actively removed, so the row does not depend on what the run has put into
    // the settings.
    if (uiVersion != "-")
        run.helper->qsettings()->setValue("uiVersion", uiVersion);
    else
        run.helper->qsettings()->remove("uiVersion");
    if (!groups.isEmpty())
        QVERIFY(run.helper->miscDataTable()->write("usersGroupsIds", groups));

    UpdatesDownloads frontend;
    UpdatesDownloads engineDownloads;
    auto load = QSharedPointer<SwitchedFrontendLoadManager>::create();
    load->setReady(ready);
    auto sources = StatsToSendWithAutoUpdate::sourcesOf(*run.helper, nullptr, {}, nullptr);
    sources.loadManager = load;
    sources.infosKeeper = frontend.infos;
    sources.runTimeInfosKeeper = frontend.runTime;
    sources.downloadsTracker = frontend.tracker;
    sources.clock = [] { return CheckNow; };
    // For -1 the function stays unset, which is the "no information" case. With 0 it is set and
    // returns an empty list, because mid(0, 0) takes nothing.
    if (plugins >= 0)
        sources.plugins = [plugins]() -> std::optional<QList<std::pair<QString, QString>>> {
            QList<std::pair<QString, QString>> list{{"0f1e-a", "1.2"}, {QString::fromUtf8("bé"), "<3>"}};
            return list.mid(0, plugins);
        };
    if (engine) {
        sources.hasEngine = true;
        sources.engineTracker = engineDownloads.tracker;
        sources.engineInfosKeeper = engineDownloads.infos;
    }
    StatsToSendWithAutoUpdate stats(sources);

    const QString url = makeUpdateCheckUrl(initiator, 0, run.helper->serverQueryHelper().data(), &stats, portable);
    const QString common = run.helper->serverQueryHelper()->commonQuery(AppServerQueryHelper::QueryPartAll);
    // The expected text is put together from the same common query, so an empty one would go
    // unnoticed without this check.
    QVERIFY(common.startsWith("uuid="));
    const QString logged = withFixedRam(QString::fromLatin1(endpoint.fetch(url)));
    QCOMPARE(logged, QString("/vlt6/checkupdate/?" + common + statistics));
}

void TstUpdateCheckRequest::createdListCountsLastDayOnly()
{
    QTemporaryDir home;
    UpdatesCoreRun run(home, CheckStart);
    UpdatesDownloads frontend;
    // The ages lie on both sides of the window's edge: 86400 seconds is exactly a day, and 86401
    // in the last line is one second more.
    frontend.add(1, "downloadsweb", CheckNow.addSecs(-86400));
    frontend.add(2, "downloadsweb", CheckNow.addSecs(-10), 1, CheckNow.addSecs(-5));
    frontend.add(3, "downloadstorrent", CheckNow.addSecs(-20), 0); // not made from a request
    frontend.add(4, "downloadsweb", CheckNow.addSecs(-86401), 1, CheckNow.addSecs(-86401));
    auto load = QSharedPointer<SwitchedFrontendLoadManager>::create();
    load->setReady(true);
    auto errors = QSharedPointer<DownloadsErrorsAutomaticReportKeeper>::create(nullptr, run.helper->miscDataTable());
    auto sources = StatsToSendWithAutoUpdate::sourcesOf(*run.helper, nullptr, {}, nullptr);
    sources.loadManager = load;
    sources.infosKeeper = frontend.infos;
    sources.runTimeInfosKeeper = frontend.runTime;
    sources.downloadsTracker = frontend.tracker;
    // The engine gets the same tracker and infos as the frontend, so "ytdr=" counts the same four
    // downloads.
    sources.hasEngine = true;
    sources.engineTracker = frontend.tracker;
    sources.engineInfosKeeper = frontend.infos;
    sources.errorsReportKeeper = errors;
    sources.clock = [] { return CheckNow; };
    StatsToSendWithAutoUpdate stats(sources);

    const QString text = withFixedRam(stats.buildHttpGetParameters());
    // Exactly a day old: out of "cd=", still in the second number of "ytdr=".
    QVERIFY2(text.startsWith("ca=3&cd=1&tdc=3&adc=0&ttc=1&atc=0&mdc=0&ram=R&tr=42&"), qPrintable(text));
    // In "4-3-1" the 4 is all downloads, and the 3 leaves out download 4, which is one second too
    // old. The 1 is download 2, whose second time is 5 seconds ago, while download 4's is again
    // too old.
    QVERIFY2(text.endsWith("&uiver=2&ytdr=4-3-1"), qPrintable(text));

    // A report makes the any-thread part lead with it and the report id.
    errors->onNewError(2, AbstractError(7, "GenericError", "httpdownload,120"));
    const QByteArray ders = errors->statsQuery();
    QVERIFY(ders.startsWith("ders="));
    // Building the text twice gives the same id, because only requestSubmitted() moves it on.
    QVERIFY2(stats.buildHttpGetParameters().endsWith("&" + ders + "&brepid=0&ytdr=4-3-1"),
             qPrintable(stats.buildHttpGetParameters()));
}

void TstUpdateCheckRequest::workerTakesStoredPartWhileMainThreadWaitsForIt()
{
    QTemporaryDir home;
    UpdatesCoreRun run(home, CheckStart);
    UpdatesDownloads frontend;
    // Not switched to ready yet: the change has to happen after the stats object exists, so that
    // it can react to it.
    auto load = QSharedPointer<SwitchedFrontendLoadManager>::create();
    auto sources = StatsToSendWithAutoUpdate::sourcesOf(*run.helper, nullptr, {}, nullptr);
    sources.loadManager = load;
    sources.infosKeeper = frontend.infos;
    sources.runTimeInfosKeeper = frontend.runTime;
    sources.downloadsTracker = frontend.tracker;
    sources.clock = [] { return CheckNow; };
    StatsToSendWithAutoUpdate stats(sources);

    // Turning ready refreshes the part a worker will take.
    load->setReady(true);
    QString fromWorker;
    // The lambda writes to a local variable without a lock. That holds because the main thread
    // reads it only after wait() has seen the worker end.
    QThread* worker = QThread::create([&] { fromWorker = stats.buildHttpGetParameters(); });
    worker->start();
    // The main thread joins the worker without running its events, as at shutdown.
    const bool joined = worker->wait(5000);
    // If building the text needed the main thread's event loop, neither thread could go on; the
    // time limit turns that into a failed check.
    QVERIFY2(joined, "the worker waited on the main thread");
    delete worker;
    QVERIFY2(withFixedRam(fromWorker).startsWith("ca=0&cd=0&tdc=0"), qPrintable(fromWorker));
}

void TstUpdateCheckRequest::reportIdMovesOnlyWhenARequestGotThrough()
{
    QTemporaryDir home;
    UpdatesCoreRun run(home, CheckStart);
    // A stored value that cannot be read as a number must make the ids start from 0.
    QVERIFY(run.helper->miscDataTable()->write("auBackendReportId", "not a number"));
    auto errors = QSharedPointer<DownloadsErrorsAutomaticReportKeeper>::create(nullptr, run.helper->miscDataTable());
    errors->onNewError(1, AbstractError(7, "GenericError", "httpdownload,120"));
    auto sources = StatsToSendWithAutoUpdate::sourcesOf(*run.helper, nullptr, {}, nullptr);
    sources.hasEngine = true;
    sources.errorsReportKeeper = errors;
    StatsToSendWithAutoUpdate stats(sources);

    QVERIFY(stats.buildHttpGetParameters().contains("&brepid=0&"));
    // No request got through: the same report and id go again.
    QVERIFY(stats.buildHttpGetParameters().contains("&brepid=0&"));
    // Stands for a request that got through: the id goes from 0 to 1, both in the object and in
    // the table.
    stats.requestSubmitted();
    QCOMPARE(stats.backendReportId(), qint64(1));
    QCOMPARE(run.helper->miscDataTable()->read("auBackendReportId").toLongLong(), 1);
    // The reports are cleared with some delay, so this polls. The next comparison needs them gone,
    // or "ders=" would still be in the text.
    QTRY_VERIFY(errors->statsQuery().isEmpty());
    QCOMPARE(stats.buildHttpGetParameters(), QString("&ytdr=0-0-0"));
    // Without reports a delivered request leaves the id alone.
    stats.requestSubmitted();
    QCOMPARE(stats.backendReportId(), qint64(1));
}

void TstUpdateCheckRequest::parcels_data()
{
    QTest::addColumn<QString>("parcel");
    QTest::addColumn<QStringList>("emitted");
    // The expected strings follow the format built in parcels(). The missing signDataUrl leaves
    // two blanks before the type, and the banner comes first although showDonate leads in the
    // JSON.
    QTest::newRow("banner and donate") << R"({"showDonate":true,"banner":{"id":"b1","url":"https://h/b","type":"t"}})"
                                       << QStringList{"banner b1 https://h/b  t", "donate true"};
    // A value of the wrong type still gives a signal, with false.
    QTest::newRow("donate not a boolean") << R"({"showDonate":"yes"})" << QStringList{"donate false"};
    // The signal comes with an empty object, so four empty fields are joined behind "banner" and
    // leave four blanks.
    QTest::newRow("banner not an object") << R"({"banner":[1]})" << QStringList{"banner    "};
    // Unless the top level is an object nothing is emitted, even if an element inside holds a
    // known key.
    QTest::newRow("array") << R"([{"showDonate":true}])" << QStringList{};
    QTest::newRow("not JSON") << "{\"showDonate\":tr" << QStringList{};
    QTest::newRow("empty") << "" << QStringList{};
}

void TstUpdateCheckRequest::parcels()
{
    QFETCH(QString, parcel);
    QFETCH(QStringList, emitted);
    AppUpdatesParcelManager manager;
    QStringList seen;
    connect(&manager, &AppUpdatesParcelManager::remoteBannerInfo, this, [&](const QJsonObject& b) {
        seen << QStringList{"banner", b.value("id").toString(), b.value("url").toString(),
                            b.value("signDataUrl").toString(), b.value("type").toString()}
                    .join(' ');
    });
    connect(&manager, &AppUpdatesParcelManager::showDonate, this,
            [&](bool on) { seen << (on ? "donate true" : "donate false"); });
    // The lambdas run directly within this call, as everything lives in one thread, so the list is
    // complete when it returns.
    manager.parseParcel("Veltrane", parcel);
    QCOMPARE(seen, emitted);
}

QTEST_MAIN(TstUpdateCheckRequest)
#include "tst_updatecheckrequest.moc"
