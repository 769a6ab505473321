/*
 * Runs the three event sources against a local HTTP server, then checks the requests it received
 * and the values left in the settings file. Each test starts a telemetry module whose sender talks
 * to that server, or to a closed port where a failure is wanted. The tests for lost downloads
 * imitate successive program starts by building new objects over the same settings file, so the
 * order of their steps matters.
 */
#include <QCoreApplication>
#include <QSettings>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QUrlQuery>

#include "appqsettingsinsystem.h"
#include "applaunchmode.h"
#include "appsettings.h"
#include "inet/qt/download/abstractdownloadsmodulestools.h"
#include "inet/qt/download/manager/abstractdownloadsinfoskeeper.h"
#include "qt/db/qtappsettingsinmemorymanager.h"
#include "qt/telemetry/qtapptelemetrymodule.h"
#include "qt/telemetry/qtapptelemetrysenderviawwwdownloads.h"
#include "servicestestmodules.h"
#include "updates/telemetry/appdownloadslosttelemetry.h"
#include "updates/telemetry/appsettingstelemetry.h"
#include "updates/telemetry/appstartedoktelemetry.h"
#include "wwwtestserver.h"

namespace {

// A started telemetry module whose sender talks to `serviceUrl`.
std::unique_ptr<QtAppTelemetryModule> startedTelemetry(const QByteArray& serviceUrl)
{
    auto tools = QSharedPointer<AbstractDownloadsModulesTools>::create(servicesTestModulesKeeper({"downloadsweb"}));
    auto module = std::make_unique<QtAppTelemetryModule>(std::make_unique<QtAppTelemetrySenderViaWwwDownloads>(
        QDateTime::currentDateTime(), QUrl(QString::fromLatin1(serviceUrl) + "vlt6/checkupdate/?uuid=u1"), tools));
    module->initialize(true);
    return module;
}

// The item part of each request the server saw: "category/event/description".
QStringList itemsSeen(const WwwTestServer& server)
{
    QStringList items;
    for (const auto& request : server.requests()) {
        // The request holds only path and query, so a dummy host completes the URL for parsing.
        const QUrlQuery query(QUrl(QStringLiteral("http://h") + QString::fromLatin1(request.path)).query());
        // Percent codes are resolved before the base64 step, as that alphabet has characters a
        // query may escape. An item without a description ends in a slash, as in
        // "debug/lostDownloads/".
        items.append(query.queryItemValue("telemetryCategory") + "/" + query.queryItemValue("telemetryEvent") + "/"
                     + QString::fromUtf8(QByteArray::fromBase64(
                         query.queryItemValue("telemetryDescription64", QUrl::FullyDecoded).toLatin1())));
    }
    return items;
}

// An address that refuses connections: the system picks a free port for the probe, and the probe's
// destructor closes it on return.
QByteArray refusedUrl()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost);
    return "http://127.0.0.1:" + QByteArray::number(probe.serverPort()) + "/";
}

// The server belongs to the parent, so a local QObject in the test ends it with the scope.
WwwTestServer* answeringServer(QObject* parent)
{
    auto* server = new WwwTestServer(false, parent);
    // Must match the path that startedTelemetry puts after the service URL.
    server->route("/vlt6/checkupdate/", [](const WwwTestServer::Request&) {
        return WwwTestServer::Response{200, {}, "ok"};
    });
    return server;
}

} // namespace

class TstAppTelemetryEvents : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    // Has to run before the other test that writes the settings file, because its first step
    // expects nothing stored. Qt Test calls the slots in the order of their declaration.
    void lostDownloadsAcrossRuns();
    void portableRunWatchesNothing();
    void settingsChanges();
    void startedOk_data();
    void startedOk();

private:
    // Receives the settings written by the tests in place of the user's own folder, and is deleted
    // with the test object.
    QTemporaryDir m_config;
    // One start of the program's engine side over the same system settings file.
    QStringList run(const QByteArray& serviceUrl, WwwTestServer* server, const QList<qint64>& downloads,
                    bool expectEvent, bool portable = false);
    QString systemSettingsFile() const;
};

void TstAppTelemetryEvents::initTestCase()
{
    // Before any QSettings: the user's store is found once per process.
    qputenv("XDG_CONFIG_HOME", m_config.path().toUtf8());
    QCoreApplication::setOrganizationName("VltTelemetryTest");
    QCoreApplication::setApplicationName("vlt");
}

// Follows the layout QSettings uses on Unix below XDG_CONFIG_HOME, so the names must agree with
// those set in initTestCase.
QString TstAppTelemetryEvents::systemSettingsFile() const
{
    return m_config.filePath("VltTelemetryTest/vlt.conf");
}

// Returns the stored list state, the stored lost flag and the items the server has seen. On a
// failed expectation it returns one short text instead, which the caller's QCOMPARE then prints.
QStringList TstAppTelemetryEvents::run(const QByteArray& serviceUrl, WwwTestServer* server,
                                       const QList<qint64>& downloads, bool expectEvent, bool portable)
{
    const auto telemetry = startedTelemetry(serviceUrl);
    QSignalSpy finished(telemetry->m_sender.data(), &QtAppTelemetrySender::finishedItem);
    auto keeper = QSharedPointer<AbstractDownloadsInfosKeeper>::create();
    // Filled before the watcher exists; otherwise a stored state of 2 would meet an empty keeper
    // and count as a loss.
    for (qint64 id : downloads)
        keeper->add(id, AbstractDownloadPersistentInfo());
    auto settings = QSharedPointer<AppQSettingsInSystem>::create();
    AppDownloadsLostTelemetry lost(telemetry.get(), settings, portable, keeper);
    if (expectEvent) {
        // Waiting runs the event loop, which the queued report needs. An answer with an error ends
        // the wait too.
        if (!finished.wait(20000))
            return {"no answer"};
    } else {
        // The absence of an event has no signal to wait for, so an unwanted report gets this long
        // to show up.
        QTest::qWait(300);
        if (!finished.isEmpty())
            return {"unexpected event"};
    }
    settings->sync();
    // A separate object reads the file itself. A key that was never written gives an empty string,
    // as the flag does after the very first run.
    QSettings file(systemSettingsFile(), QSettings::IniFormat);
    return {file.value("Debug/DownloadsListState").toString(), file.value("Debug/GotLostDownloads").toString(),
            server ? itemsSeen(*server).join(',') : QString()};
}

void TstAppTelemetryEvents::lostDownloadsAcrossRuns()
{
    QObject scope;
    // One server serves all runs and its requests add up, so a single item in the later
    // comparisons also shows that nothing was sent a second time.
    WwwTestServer* server = answeringServer(&scope);
    // The first run ever: nothing recorded, nothing lost.
    QCOMPARE(run(server->url("/"), server, {1, 2}, false), (QStringList{"2", "", ""}));
    // The database came back empty: one report, which fails.
    QCOMPARE(run(refusedUrl(), nullptr, {}, true), (QStringList{"1", "true", ""}));
    QVERIFY(QFile(systemSettingsFile()).open(QIODevice::ReadOnly));
    // Not yet answered: sent again, though the list was empty last time; now answered.
    QCOMPARE(run(server->url("/"), server, {}, true), (QStringList{"1", "false", "debug/lostDownloads/"}));
    // Answered: an empty list stays unreported.
    QCOMPARE(run(server->url("/"), server, {}, false), (QStringList{"1", "false", "debug/lostDownloads/"}));

    // A list whose user removed every download does not count as lost.
    {
        const auto telemetry = startedTelemetry(server->url("/"));
        auto keeper = QSharedPointer<AbstractDownloadsInfosKeeper>::create();
        // The last run left state 1 and a cleared flag, so the empty keeper queues no report here.
        AppDownloadsLostTelemetry lost(telemetry.get(), QSharedPointer<AppQSettingsInSystem>::create(), false, keeper);
        keeper->add(5, AbstractDownloadPersistentInfo());
        // The file can be checked at once, because the slot runs and syncs inside add.
        QCOMPARE(QSettings(systemSettingsFile(), QSettings::IniFormat).value("Debug/DownloadsListState").toInt(), 2);
        // Brings the stored state back to 1. Were it left at 2, the next run with an empty keeper
        // would report a loss.
        keeper->remove({5});
    }
    QCOMPARE(run(server->url("/"), server, {}, false), (QStringList{"1", "false", "debug/lostDownloads/"}));
}

void TstAppTelemetryEvents::portableRunWatchesNothing()
{
    QObject scope;
    WwwTestServer* server = answeringServer(&scope);
    {
        AppQSettingsInSystem settings;
        settings.setDownloadsListState(2);
        // This flag alone would trigger a report in a run that is not portable.
        settings.setGotLostDownloads(true);
    }
    // Both values come back as they were set, although the keeper holds a download and the run
    // lasted its full wait.
    QCOMPARE(run(server->url("/"), server, {1}, false, true), (QStringList{"2", "true", ""}));
    // A state that is no number reads as nothing recorded.
    {
        AppQSettingsInSystem settings;
        settings.setValue("Debug/DownloadsListState", "two");
        settings.setGotLostDownloads(false);
    }
    // With no usable state and the flag cleared, an empty keeper is no loss; the state is simply
    // rewritten as 1.
    QCOMPARE(run(server->url("/"), server, {}, false), (QStringList{"1", "false", ""}));
}

void TstAppTelemetryEvents::settingsChanges()
{
    QObject scope;
    WwwTestServer* server = answeringServer(&scope);
    const auto telemetry = startedTelemetry(server->url("/"));
    QSignalSpy finished(telemetry->m_sender.data(), &QtAppTelemetrySender::finishedItem);
    auto settings = QSharedPointer<QtAppSettingsInMemoryManager>::create();
    AppSettingsTelemetry watcher(telemetry.get(), settings);
    const QString name = AppSettings::settingName(AppSettings::CheckUpdatesAutomatically);
    const QString other = AppSettings::settingName(AppSettings::InstallUpdatesAutomatically);
    settings->setValues({{name, "0"}}, "ui");
    // This name is not watched, so the expected total is one item from the first batch, none from
    // this one and two from the next, three in all.
    settings->setValues({{other, "1"}}, "ui");
    // The manager's own signal with the setting twice in one batch.
    emit settings->valuesChanged({{name, "1"}, {other, "0"}, {name, "on"}}, "remote");
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 3, 20000);
    // Leaves time for an unwanted fourth item to appear before the count is checked again.
    QTest::qWait(200);
    QCOMPARE(finished.count(), 3);
    QStringList seen = itemsSeen(*server);
    // Sorted so that the check does not depend on the order in which the requests arrive.
    seen.sort();
    QCOMPARE(seen, (QStringList{"settings/change/" + name + "=0", "settings/change/" + name + "=1",
                                "settings/change/" + name + "=on"}));
    // Ids follow the module's counter.
    QCOMPARE(telemetry->m_itemIdCounter->load(), 4);
}

// The "replaced" column becomes the constructor's send argument; an empty "expected" stands for no
// request at all.
void TstAppTelemetryEvents::startedOk_data()
{
    QTest::addColumn<bool>("hasUi");
    QTest::addColumn<bool>("runsBackend");
    QTest::addColumn<bool>("replaced");
    QTest::addColumn<QString>("expected");
    QTest::newRow("all in one, replaced") << true << true << true << "app/startedOk/frontend,backend";
    QTest::newRow("engine only, replaced") << false << true << true << "app/startedOk/backend";
    QTest::newRow("not replaced") << true << true << false << "";
}

void TstAppTelemetryEvents::startedOk()
{
    QFETCH(bool, hasUi);
    QFETCH(bool, runsBackend);
    QFETCH(bool, replaced);
    QFETCH(QString, expected);
    QObject scope;
    WwwTestServer* server = answeringServer(&scope);
    const auto telemetry = startedTelemetry(server->url("/"));
    QSignalSpy finished(telemetry->m_sender.data(), &QtAppTelemetrySender::finishedItem);
    AppLaunchMode mode;
    mode.hasUi = hasUi;
    mode.runsBackend = runsBackend;
    // Sends while it is being constructed, so the server, the module and the spy have to be ready
    // before this point.
    AppStartedOkTelemetry startedOk(telemetry.get(), mode, replaced);
    if (expected.isEmpty()) {
        QTest::qWait(300);
        QCOMPARE(finished.count(), 0);
    } else {
        QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 20000);
    }
    // Without requests the list is empty and joins to an empty string, so one comparison covers
    // both cases.
    QCOMPARE(itemsSeen(*server).join(','), expected);
}

// Supplies main with an application object, which the event loops in these tests need. The moc
// file is included below because a class with Q_OBJECT is defined in this source file.
QTEST_MAIN(TstAppTelemetryEvents)
#include "tst_apptelemetryevents.moc"
