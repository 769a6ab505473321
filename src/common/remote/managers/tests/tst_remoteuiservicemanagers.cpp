// The remote scheduler, export/import, sound, error-report, auto-retry,
// rename and modules managers on their client parts against a scripted
// engine end: requests, events, readiness, and what malformed events leave.
#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <QThread>

#include "abstractuierror.h"
#include "enginescript.h"
#include "inet/qt/download/abstractdownloadsschedulerecordskeeper.h"
#include "lxipcdownloadserrorsreportsmanagerclient.h"
#include "lxipcuidownloadsautoretrymanagerclient.h"
#include "lxipcuidownloadsmodulesclient.h"
#include "lxipcuidownloadsschedulerclient.h"
#include "lxipcuiexportimportclient.h"
#include "lxipcuirenamedownloadsfilesmanagerclient.h"
#include "lxipcuisoundnotificationsmanagerclient.h"
#include "remotedownloadserrorsreportsmanager.h"
#include "remoteuidownloadsautoretrymanager.h"
#include "remoteuidownloadsmodules.h"
#include "remoteuidownloadsscheduler.h"
#include "remoteuiexportimport.h"
#include "remoteuirenamedownloadsfilesmanager.h"
#include "remoteuisoundnotificationsmanager.h"
#include "settings/abstractuidownloadmodule.h"

// Checks each manager through its client part, with a script playing the engine: the test calls
// the manager and compares the messages in s.engine->received, or sends events with s.send() and
// looks at signals and cached state. Connection changes are made by hand through s.pair, so
// behaviour before, during and after a connection can be told apart. Requests need
// PartPair::settle() before they are compared. Two tests use managers without a client part, one
// for thread handling and one for a rule that needs no engine. The tests share no state, as each
// builds its own objects.
class TstRemoteUiServiceManagers : public QObject
{
    Q_OBJECT

private slots:
    void scheduler();
    void exportImport();
    void finishedEventsFromAnotherThreadAreHandledHere();
    void sounds();
    void errorReports();
    // Qt Test calls this first and then runs coreRetryRule() once for each row it adds.
    void coreRetryRule_data();
    void coreRetryRule();
    void autoRetry();
    void rename();
    void modulesList();
    void moduleCustomInfo();
};

// Shows the split in this manager: changes go out as requests, while reads come from the records
// keeper that the test holds too.
void TstRemoteUiServiceManagers::scheduler()
{
    auto records = QSharedPointer<AbstractDownloadsScheduleRecordsKeeper>::create();
    EngineScript<LxIpcUiDownloadsSchedulerClient> s("uiDownloadsScheduler", QThread::currentThread(), records);
    auto& sched = *s.client->manager();
    // Ready before connecting: this part has no snapshot to wait for.
    QVERIFY(s.client->isReady());
    s.pair.setConnected(true);
    QVERIFY(!sched.isScheduled(7));
    QCOMPARE(sched.days(7) + sched.fromTime(7) + sched.toTime(7), 0);
    // A schedule of zeros is still a request and is sent as it is, not dropped or turned into a
    // removal.
    sched.setSchedule(7, 0, 0, 0);
    sched.removeSchedule(8);
    PartPair::settle();
    QCOMPARE(s.engine->received.at(0), (QVariantHash{{"name", "uiDownloadsScheduler"}, {"reason", "setSchedule"},
                                                     {"downloadId", 7LL}, {"days", 0}, {"fromTime", 0}, {"toTime", 0}}));
    QCOMPARE(s.last(), (QVariantHash{{"name", "uiDownloadsScheduler"}, {"reason", "removeSchedule"}, {"downloadId", 8LL}}));
    // Sending setSchedule leaves the local records alone, so download 7 still counts as
    // unscheduled.
    QVERIFY(!sched.isScheduled(7));
    // Once the keeper holds the record, reads change without any message: 3 for days, and 120 as
    // the end time.
    records->setRecord(7, {3, 60, 120});
    QVERIFY(sched.isScheduled(7));
    QCOMPARE(sched.days(7), 3);
    QCOMPARE(sched.toTime(7), 120);
}

void TstRemoteUiServiceManagers::exportImport()
{
    EngineScript<LxIpcUiExportImportClient> s("uiExportImport", QThread::currentThread());
    auto& ei = *s.client->manager();
    s.pair.setConnected(true);
    // One id is an int and the other a double, and the list has to arrive equal to what was passed
    // in.
    const QVariantList ids{1, 2.0};
    ei.exportDownloadsToCsv(ids, 5, true, "/t/a.csv");
    ei.exportDownloadsToCsv(ids, -1, false, "/t/b.csv");
    ei.exportDownloadsAsListOfUrls(ids, false, "/t/u.txt");
    ei.exportDownloads(ids, true, "/t/d.json");
    ei.importDownloads("/t/d.json");
    ei.exportSettings("/t/s.json");
    ei.importSettings("/t/s.json");
    PartPair::settle();
    QCOMPARE(s.engine->received.at(0), (QVariantHash{{"name", "uiExportImport"}, {"reason", "exportDownloadsToCsv"},
                                                     {"ids", ids}, {"fields", 5}, {"finishedOnly", true},
                                                     {"file", "/t/a.csv"}}));
    // The value -1 for the fields goes through unchanged.
    QCOMPARE(s.engine->received.at(1).value("fields").toInt(), -1);
    QCOMPARE(s.reasons().mid(2), (QStringList{"exportDownloadsAsListOfUrls", "exportDownloads", "importDownloads",
                                              "exportSettings", "importSettings"}));
    QCOMPARE(s.last(), (QVariantHash{{"name", "uiExportImport"}, {"reason", "importSettings"}, {"file", "/t/s.json"}}));

    QSignalSpy exported(&ei, &AbstractUiExportImport::exportFinished_nonQml);
    QSignalSpy imported(&ei, &AbstractUiExportImport::importFinished_nonQml);
    // Three outcomes are kept apart: -1 means the signal did not come, -2 that it came with a null
    // error, and anything else is the error's code.
    int qmlCodeSeen = -1;
    // The code is read inside the handler, so the test does not depend on the error object living
    // on after the signal.
    connect(&ei, &AbstractUiExportImport::exportFinished, this,
            [&](QString, AbstractUiError* e) { qmlCodeSeen = e ? e->code() : -2; });
    // An error sent as plain text becomes code 1 in GenericError, with the text as description.
    // One sent as a map keeps its own code, here 0.
    s.send("exportFinished", {{"file", "/t/a.csv"}, {"error", "no room"}});
    s.send("importFinished", {{"file", "/t/d.json"}, {"error", QVariantHash{{"code", 0}}}});
    // An event without fields still ends the import, with an empty file name, so imported counts
    // two. The unknown reason after it adds nothing to either count.
    s.send("importFinished", {});
    s.send("other", {{"file", "x"}});
    QCOMPARE(qmlCodeSeen, 1);
    QCOMPARE(exported.size(), 1);
    const auto e = exported.at(0).at(1).value<AbstractError>();
    QCOMPARE(e.code, 1);
    QCOMPARE(e.category, std::string("GenericError"));
    QCOMPARE(e.description, std::string("no room"));
    QCOMPARE(imported.size(), 2);
    QCOMPARE(imported.at(0).at(1).value<AbstractError>().code, 0);
    QCOMPARE(imported.at(1).at(0).toString(), QString());
}

// Responses may be handed over on another thread, but the managers must emit their signals on the
// thread they live in.
void TstRemoteUiServiceManagers::finishedEventsFromAnotherThreadAreHandledHere()
{
    RemoteUiExportImport ei;
    RemoteUiRenameDownloadsFilesManager rename;
    QThread* seenIn = nullptr;
    int calls = 0;
    // The direct connection matters: the handler runs in whichever thread emits, so seenIn records
    // that thread. An automatic connection would move the call here and hide a wrong one.
    connect(&ei, &AbstractUiExportImport::exportFinished_nonQml, this, [&] {
        seenIn = QThread::currentThread();
        ++calls;
    }, Qt::DirectConnection);
    QSignalSpy renamed(&rename, &AbstractUiRenameDownloadsFilesManager::finished_nonQml);
    QThread* worker = QThread::create([&] {
        ei.processResponse({{"reason", "exportFinished"}, {"file", "f"}});
        rename.processResponse({{"reason", "finished"}, {"id", 3}});
    });
    worker->start();
    // wait() blocks this thread without running its events, so whatever the worker queued is still
    // pending afterwards and calls must be 0.
    worker->wait();
    delete worker;
    QCOMPARE(calls, 0);
    // Running the event loop delivers the queued responses, and both managers now emit, once each.
    PartPair::settle();
    QCOMPARE(calls, 1);
    QCOMPARE(seenIn, QThread::currentThread());
    QCOMPARE(renamed.size(), 1);
}

// Covers readiness from the first list of sources, the playing flag, and changes made from this
// side.
void TstRemoteUiServiceManagers::sounds()
{
    EngineScript<LxIpcUiSoundNotificationsManagerClient> s("uiSoundNotifManager", QThread::currentThread());
    auto& snd = *s.client->manager();
    QVERIFY(!s.client->isReady());
    s.pair.setConnected(true);
    QSignalSpy ready(&snd, &RemoteUiSoundNotificationsManager::ready);
    const QUrl failed = QUrl::fromLocalFile("/s/failed.wav");
    // Of the three entries only DownloadsFailed is kept. The names Unknown and NoSuchEvent are
    // dropped without spoiling the rest of the list.
    s.send("allSoundSources", {{"sources", QVariantHash{{"DownloadsFailed", failed},
                                                        {"Unknown", QUrl::fromLocalFile("/s/u.wav")},
                                                        {"NoSuchEvent", QUrl::fromLocalFile("/s/n.wav")}}}});
    QCOMPARE(snd.soundSources().size(), 1);
    QCOMPARE(snd.soundSource(AppNotificationEvent::DownloadsFailed), failed);
    QCOMPARE(ready.size(), 1);
    QVERIFY(s.client->isReady());
    // Stays ready across a disconnect.
    s.pair.setConnected(false);
    QVERIFY(s.client->isReady());
    s.pair.setConnected(true);

    QSignalSpy playing(&snd, &AbstractUiSoundNotificationsManager::isPlayingChanged);
    // Three events give two signals: false to true, nothing for the repeated true, then back to
    // false because a missing value counts as false.
    s.send("isPlayingChanged", {{"value", true}});
    s.send("isPlayingChanged", {{"value", true}});
    s.send("isPlayingChanged", {});
    QCOMPARE(playing.size(), 2);
    QVERIFY(!snd.isPlaying());

    const QUrl added = QUrl::fromLocalFile("/s/added.wav");
    snd.setSoundSource(AppNotificationEvent::DownloadsAdded, added);
    // The new source can be read at once, before the request has gone out. The auto-retry manager
    // differs: its cache waits for the engine's answer.
    QCOMPARE(snd.soundSource(AppNotificationEvent::DownloadsAdded), added);
    snd.playSound(AppNotificationEvent::DownloadsCompleted);
    snd.playSoundIfEnabled(AppNotificationEvent::NoActiveDownloads);
    PartPair::settle();
    QCOMPARE(s.engine->received.at(0), (QVariantHash{{"name", "uiSoundNotifManager"}, {"reason", "setSoundSource"},
                                                     {"event", "DownloadsAdded"}, {"source", added}}));
    QCOMPARE(s.engine->received.at(1), (QVariantHash{{"name", "uiSoundNotifManager"}, {"reason", "playSound"},
                                                     {"event", "DownloadsCompleted"}}));
    QCOMPARE(s.last().value("event").toString(), "NoActiveDownloads");

    // A list event without sources replaces the old map with an empty one rather than being
    // ignored, and ready is emitted again.
    s.send("allSoundSources", {});
    QVERIFY(snd.soundSources().isEmpty());
    QCOMPARE(ready.size(), 2);
}

// Covers readiness, the request to send a report, and the three forms in which its result can come
// back.
void TstRemoteUiServiceManagers::errorReports()
{
    EngineScript<LxIpcDownloadsErrorsReportsManagerClient> s("downloadsErrsReportsManager", QThread::currentThread());
    auto& reports = *s.client->manager();
    QVERIFY(!s.client->isReady());
    s.pair.setConnected(true);
    // Readiness depends on having an answer, not on its value, so false makes the part ready too.
    s.send("isSupported", {{"value", false}});
    QVERIFY(s.client->isReady());
    reports.reportError(42, false);
    PartPair::settle();
    // The whole message is compared, which shows that the second argument of reportError() is not
    // sent.
    QCOMPARE(s.last(), (QVariantHash{{"name", "downloadsErrsReportsManager"}, {"reason", "reportError"},
                                     {"downloadId", 42LL}}));
    QSignalSpy finished(&reports, &AbstractDownloadsErrorsReportsManager::reportFinished);
    // A failure sent as text is a failure, not a report shown as sent.
    s.send("reportFinished", {{"downloadId", 42}, {"error", "server said no"}});
    // The three results map to codes 1, 7 and 0: text becomes a generic error, a map keeps its
    // code, and a missing error means success.
    s.send("reportFinished", {{"downloadId", 43}, {"error", QVariantHash{{"code", 7}, {"category", "HttpError"}}}});
    s.send("reportFinished", {{"downloadId", 44}});
    QCOMPARE(finished.size(), 3);
    const auto text = finished.at(0).at(1).value<AbstractError>();
    QCOMPARE(text.code, 1);
    QCOMPARE(text.description, std::string("server said no"));
    QCOMPARE(finished.at(1).at(1).value<AbstractError>().code, 7);
    QCOMPARE(finished.at(2).at(1).value<AbstractError>().code, 0);
}

// The rows pair codes that differ within one category, such as 503 and 404, and repeat 503 in
// another category, where it is refused. Code 0 stands for no error and is refused as well.
void TstRemoteUiServiceManagers::coreRetryRule_data()
{
    QTest::addColumn<QString>("category");
    QTest::addColumn<int>("code");
    QTest::addColumn<bool>("allowed");
    QTest::newRow("http 503") << "HttpError" << 503 << true;
    QTest::newRow("http 404") << "HttpError" << 404 << false;
    QTest::newRow("http 408") << "HttpError" << 408 << true;
    QTest::newRow("network 6") << "QtNetworkError" << 6 << false;
    QTest::newRow("network 99") << "QtNetworkError" << 99 << true;
    QTest::newRow("no error") << "HttpError" << 0 << false;
    QTest::newRow("other category") << "QtFileError" << 503 << false;
}

void TstRemoteUiServiceManagers::coreRetryRule()
{
    QFETCH(QString, category);
    QFETCH(int, code);
    QFETCH(bool, allowed);
    // No client part is attached, so the answer has to come from the rule itself and not from the
    // engine.
    RemoteUiDownloadsAutoRetryManager retry;
    AbstractUiError error(AbstractError(code, category.toStdString(), "src"));
    QCOMPARE(retry.isErrorAutoRetryAllowedByCore(&error), allowed);
    // The remote manager must agree with the shared static rule, so that both kinds of interface
    // decide alike.
    QCOMPARE(retry.isErrorAutoRetryAllowedByCore(&error), AbstractUiDownloadsAutoRetryManager::isAllowedByCoreRule(&error));
    QVERIFY(!retry.isErrorAutoRetryAllowedByCore(nullptr));
}

// This part is ready from the start, yet it asks the engine for its state on connecting. Until the
// answer comes, the caches are empty and nothing counts as allowed.
void TstRemoteUiServiceManagers::autoRetry()
{
    EngineScript<LxIpcUiDownloadsAutoRetryManagerClient> s("uiDownloadsAutoRetryManager", QThread::currentThread());
    auto& retry = *s.client->manager();
    QVERIFY(s.client->isReady());
    AbstractUiError http503(AbstractError(503, "HttpError", "src", "busy"));
    QVERIFY(!retry.isErrorAutoRetryAllowedByUser(&http503));
    QVERIFY(!retry.isErrorAutoRetryAllowedByUser(nullptr));
    s.pair.setConnected(true);
    QCOMPARE(s.reasons(), QStringList{"handshake"});

    // Listeners read the new caches.
    bool allowedSeen = false;
    QList<qint64> idsSeen;
    // Both handlers read the manager from inside the signal, so they fail if a signal is emitted
    // before its cache has been replaced.
    connect(&retry, &AbstractUiDownloadsAutoRetryManager::allowedErrorsChanged, this,
            [&] { allowedSeen = retry.isErrorAutoRetryAllowedByUser(&http503); });
    connect(&retry, &AbstractUiDownloadsAutoRetryManager::downloadsIdsChanged, this,
            [&] { idsSeen = retry.downloadsIds(); });
    // Three entries leave one allowed error: the text is skipped, and the repeated HttpError 503
    // is not stored twice.
    s.send("allowedErrorsChanged",
           {{"errors", QVariantList{QVariantHash{{"category", "HttpError"}, {"code", 503}}, "junk",
                                    QVariantHash{{"category", "HttpError"}, {"code", 503}}}}});
    // The entry that is not a number is skipped, leaving 5 and 9. The check for id 0 further down
    // shows that it was not stored as zero either.
    s.send("downloadsIdsChanged", {{"ids", QVariantList{5, "five", 9}}});
    QVERIFY(allowedSeen);
    QCOMPARE(retry.allowedErrors().size(), 1);
    QCOMPARE(idsSeen, (QList<qint64>{5, 9}));
    QVERIFY(retry.isDownloadSetToAutoRetry(9));
    QVERIFY(!retry.isDownloadSetToAutoRetry(6));
    QVERIFY(!retry.isDownloadSetToAutoRetry(0));

    s.engine->received.clear();
    // A null error sends nothing, so the call after it accounts for the single request found
    // below.
    retry.setErrorAllowAutoRetryByUser(nullptr, true);
    retry.setErrorAllowAutoRetryByUser(&http503, false);
    PartPair::settle();
    QCOMPARE(s.reasons(), QStringList{"setErrorAllowAutoRetryByUser"});
    QCOMPARE(s.last().value("error").toHash().value("code").toInt(), 503);
    QCOMPARE(s.last().value("allow").toBool(), false);
    // Until the engine answers, the cache stands.
    QVERIFY(retry.isErrorAutoRetryAllowedByUser(&http503));

    // Every connect asks again.
    s.pair.setConnected(false);
    s.pair.setConnected(true);
    // The record was cleared after the first handshake, so this one must come from the new
    // connection.
    QCOMPARE(s.reasons().last(), "handshake");
}

// A rename is a request followed by a finished event, which carries the download's id and perhaps
// an error.
void TstRemoteUiServiceManagers::rename()
{
    EngineScript<LxIpcUiRenameDownloadsFilesManagerClient> s("uiRenameDownloadsFilesManager",
                                                             QThread::currentThread());
    auto& r = *s.client->manager();
    QVERIFY(s.client->isReady());
    s.pair.setConnected(true);
    r.renameFile(12, 0, "new name.bin");
    PartPair::settle();
    QCOMPARE(s.last(), (QVariantHash{{"name", "uiRenameDownloadsFilesManager"}, {"reason", "renameFile"},
                                     {"id", 12LL}, {"index", 0}, {"newName", "new name.bin"}}));
    QSignalSpy finished(&r, &AbstractUiRenameDownloadsFilesManager::finished_nonQml);
    s.send("finished", {{"id", 12}, {"error", "exists"}});
    // Without any fields the event is still passed on, with id 0 and error code 0.
    s.send("finished", {});
    QCOMPARE(finished.size(), 2);
    QCOMPARE(finished.at(0).at(1).value<AbstractError>().category, std::string("GenericError"));
    QCOMPARE(finished.at(0).at(1).value<AbstractError>().code, 1);
    QCOMPARE(finished.at(1).at(0).toLongLong(), 0);
    QCOMPARE(finished.at(1).at(1).value<AbstractError>().code, 0);
}

// Follows the list of modules through repeats, reordering, removal and reconnecting, and watches
// how long the module objects live.
void TstRemoteUiServiceManagers::modulesList()
{
    EngineScript<LxIpcUiDownloadsModulesClient> s("uiDownloadsModules", QThread::currentThread(), false);
    auto& mods = *s.client->manager();
    QVERIFY(!s.client->isReady());
    QVERIFY(!mods.module("downloadstorrent"));
    QVERIFY(mods.modulesUids().isEmpty());
    s.pair.setConnected(true);
    QSignalSpy ready(&mods, &RemoteUiDownloadsModules::readyStateChanged);
    QSignalSpy uids(&mods, &AbstractUiDownloadsModules::modulesUidsChanged);
    s.send("uids", {{"uids", QStringList{"downloadsweb", "downloadstorrent"}}});
    // The same list again changes nothing, so both signals stay at one.
    s.send("uids", {{"uids", QStringList{"downloadsweb", "downloadstorrent"}}});
    QCOMPARE(ready.size(), 1);
    QCOMPARE(uids.size(), 1);
    QVERIFY(s.client->isReady());
    // Callers may keep this pointer: asking again gives the same object. Uids are matched with
    // case, so DownloadsTorrent finds nothing.
    QPointer<AbstractUiDownloadModule> torrent = mods.module("downloadstorrent");
    QVERIFY(torrent);
    QCOMPARE(mods.module("downloadstorrent"), torrent.data());
    QVERIFY(!mods.module("DownloadsTorrent"));

    // A new order counts as a change of the list, but the module objects are kept.
    s.send("uids", {{"uids", QStringList{"downloadstorrent", "downloadsweb"}}});
    QCOMPARE(uids.size(), 2);
    QVERIFY(torrent);

    bool aliveAtSignal = false;
    // A removed module's object must still exist while modulesUidsChanged is emitted, so that
    // listeners holding it can let go of it.
    connect(&mods, &AbstractUiDownloadsModules::modulesUidsChanged, this, [&] { aliveAtSignal = !torrent.isNull(); });
    s.send("uids", {{"uids", QStringList{"downloadsweb"}}});
    QVERIFY(aliveAtSignal);
    // Objects given to deleteLater() go when their deferred delete event is handled. Sending those
    // events here makes the deletion happen now, so it can be checked.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(torrent.isNull());
    QVERIFY(!mods.module("downloadstorrent"));

    s.pair.setConnected(false);
    // The second signal reports the loss of readiness. The uids are kept while disconnected, so an
    // interface can go on showing them.
    QCOMPARE(ready.size(), 2);
    QVERIFY(!s.client->isReady());
    QCOMPARE(mods.modulesUids(), QStringList{"downloadsweb"});
    s.pair.setConnected(true);
    // An answer without uids is still an answer: the list becomes empty and the part is ready
    // again.
    s.send("uids", {});
    QVERIFY(mods.modulesUids().isEmpty());
    QVERIFY(s.client->isReady());
}

// Custom values are fetched on demand: reading an unknown one gives an invalid value and sends a
// request, and the answer fills the cache.
void TstRemoteUiServiceManagers::moduleCustomInfo()
{
    EngineScript<LxIpcUiDownloadsModulesClient> s("uiDownloadsModules", QThread::currentThread(), false);
    auto& mods = *s.client->manager();
    s.pair.setConnected(true);
    s.send("uids", {{"uids", QStringList{"downloadstorrent"}}});
    auto* torrent = mods.module("downloadstorrent");
    QSignalSpy changed(torrent, &AbstractUiDownloadModule::customInfoChanged);
    QVERIFY(!torrent->getCustomInfo("port").isValid());
    PartPair::settle();
    // The region carries the module's uid, which is how one client part serves several modules.
    QCOMPARE(s.last(), (QVariantHash{{"name", "uiDownloadsModules"}, {"region", "downloadstorrent"},
                                     {"reason", "getCustomInfo"}, {"id", "port"}}));
    s.send("customInfo", {{"region", "downloadstorrent"}, {"id", "port"}, {"value", 6881}});
    // Of these four events only the first counts: the second repeats the value, the third names
    // another module, and the fourth has no region. Hence one signal, and no value for ver.
    s.send("customInfo", {{"region", "downloadstorrent"}, {"id", "port"}, {"value", 6881}});
    s.send("customInfo", {{"region", "downloadsweb"}, {"id", "port"}, {"value", 1}});
    s.send("customInfo", {{"id", "ver"}, {"value", 1}});
    QCOMPARE(changed.size(), 1);
    QCOMPARE(torrent->getCustomInfo("port").toInt(), 6881);
    QVERIFY(!torrent->hasCustomInfoValue("ver"));
    // This value arrives without having been asked for, and from then on it is among the ids
    // requested after a reconnect.
    s.send("customInfo", {{"region", "downloadstorrent"}, {"id", "dht"}, {"value", true}});

    // A reconnect empties the cache and asks again for both ids.
    s.engine->received.clear();
    s.pair.setConnected(false);
    s.pair.setConnected(true);
    QVERIFY(!torrent->hasCustomInfoValue("port"));
    QStringList asked;
    for (const auto& m : s.engine->received)
        asked.append(m.value("id").toString());
    // The order of the repeated requests is not part of the contract, so the ids are sorted before
    // comparing.
    asked.sort();
    QCOMPARE(asked, (QStringList{"dht", "port"}));
    // Comparing the full list also shows that one request went out per id and nothing else.
    QCOMPARE(s.reasons(), (QStringList{"getCustomInfo", "getCustomInfo"}));
}

QTEST_MAIN(TstRemoteUiServiceManagers)
#include "tst_remoteuiservicemanagers.moc"
