// The engine ends of the small service parts over a started engine's UI
// backend objects (a recording sound manager where the machine plays no
// sound): what each sends when its connection comes up, the snapshot of the
// tags, and the requests a peer on another computer may not make.
#include <QSignalSpy>
#include <QTest>

#include "abstractuierror.h"
#include "app/qt/abstracterrorkeyvalue.h"
#include "appremotebackendlxipcprocessorsmanager.h"
#include "appremotebackendpartssourcesofengine.h"
#include "qtlxipccompositepart.h"
#include "qtpasswordcheck.h"
#include "files/abstractuifilesops.h"
#include "files/abstractuistorageinfokeyvalue.h"
#include "files/abstractuistoragesmanager.h"
#include "inet/qt/download/abstractdownloadsmodulestools.h"
#include "inet/qt/download/abstractdownloadspack.h"
#include "inet/qt/download/manager/abstractdownloadsinfoskeeper.h"
#include "inet/qt/download/manager/abstractdownloadsruntimeinfoskeeper.h"
#include "inet/qt/download/manager/abstractdownloadstracker.h"
#include "inet/qt/download/services/downloadslasterrorskeeper.h"
#include "testparentsumminfosource.h"
#include "inet/qt/download/manager/downloadstagsdetailskeeper.h"
#include "inet/qt/download/services/downloadscompositetagsmanager.h"
#include "inet/qt/download/services/downloadserrorsreportsashttppostjsonmanager.h"
#include "lxipcdownloadserrorsreportsmanagerserver.h"
#include "lxipcuidownloadstagsmanagerserver.h"
#include "lxipcuiexportimportserver.h"
#include "lxipcuifilesopsserver.h"
#include "lxipcuimovedownloadsfilesmanagerserver.h"
#include "lxipcuisoundnotificationsmanagerserver.h"
#include "lxipcuistoragesmanagerserver.h"
#include "lxipcuidownloadsautoretrymanagerserver.h"
#include "lxipcuidownloadmoduleserver.h"
#include "lxipcuidownloadsmodulesserver.h"
#include "lxipcuidownloadsschedulerserver.h"
#include "files/abstractuidownloadsscheduler.h"
#include "settings/localuidownloadsmodules.h"
#include "qt/misc/qttaginfo.h"
#include "servicestestmodules.h"
#include "settings/abstractuiexportimport.h"
#include "settings/abstractuisoundnotificationsmanager.h"
#include "engine/dmcoredownloadsmodule.h"
#include "engine/dmcoremodule.h"
#include "uimodulesenginerig.h"
#include "wwwtestserver.h"

namespace {
// What one part sent, the connection brought up first.
struct ServicePeer
{
    // The part should be handed over without another owner, so that it ends with this peer; the
    // connection below captures this, and a peer must therefore not be copied or moved.
    explicit ServicePeer(QSharedPointer<QtAbstractLxIpcPart> p) : part(std::move(p))
    {
        // Connected before the connection is brought up, as otherwise the messages sent on connect
        // would be missed.
        QObject::connect(part.data(), &QtAbstractLxIpcPart::sendLx, part.data(),
                         [this](QVariantHash m) { sent.append(m); });
        part->onConnectChanged(true);
    }
    // Does what an incoming message would do: the reason is added to the given keys and the part
    // is called directly, so an answer that needs no engine work is in sent on return.
    void request(const QString& reason, QVariantHash keys = {})
    {
        keys.insert("reason", reason);
        part->processLx(keys);
    }
    // Finds the oldest message with the reason, or gives an empty hash, which is why the tests
    // wait for first(...) to stop being empty. Later messages with the same reason stay hidden
    // until sent is cleared.
    QVariantHash first(const QString& reason) const
    {
        for (const auto& m : sent)
            if (m.value("reason").toString() == reason)
                return m;
        return {};
    }
    QSharedPointer<QtAbstractLxIpcPart> part;
    QList<QVariantHash> sent;
};

// Stands in for the sound manager so that the test needs no audio: sources live in a map, and each
// play request is written down as text instead of being heard.
class RecordingSounds : public AbstractUiSoundNotificationsManager
{
public:
    QUrl soundSource(AppNotificationEvent::Event e) const override { return sources.value(e); }
    Sources soundSources() const override { return sources; }
    bool isPlaying() const override { return false; }
    void setSoundSource(AppNotificationEvent::Event e, QUrl url) override { sources.insert(e, url); }
    // The event is written as its number, so DownloadsFailed gives "play 3".
    void playSound(AppNotificationEvent::Event e) override { played.append(QStringLiteral("play %1").arg(e)); }
    void playSoundIfEnabled(AppNotificationEvent::Event e) override
    {
        played.append(QStringLiteral("ifEnabled %1").arg(e));
    }
    // One source is present from the start, so the message sent on connect has something to show.
    Sources sources{{AppNotificationEvent::DownloadsAdded, QUrl("file:///s/added.wav")}};
    QStringList played;
};
} // namespace

class TstLxIpcServiceParts : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs initTestCase first, then the tests in the order of declaration, and
    // cleanupTestCase last; all of them share one engine.
    void initTestCase();
    void cleanupTestCase();
    void registryBuildsEveryPartOverTheEngine();
    void connectSendsTheState();
    void tagsResetPairsTagsWithTheirDetails();
    void errorReportWithAndWithoutAManager();
    void soundsPlayOnlyForALocalPeerAndRemoteSourcesAreLocalFiles();
    void settingsImportOnlyForALocalPeer();
    void modulesRetriesAndSchedules();

private:
    // Declared before m_sources and so destroyed after it, the same order cleanupTestCase keeps.
    std::unique_ptr<UiModulesEngineRig> m_rig;
    AppRemoteBackendPartsSources m_sources;
};

void TstLxIpcServiceParts::initTestCase()
{
    // The engine is started once for the whole class with a single module, "downloadslocal", which
    // the modules test counts on.
    m_rig = std::make_unique<UiModulesEngineRig>(QStringList{"downloadslocal"});
    QVERIFY(m_rig->started);
    m_sources = remotePartsSourcesOf(m_rig->host->coreHelper().data(), m_rig->host->dmCore().data(),
                                     m_rig->backend.data(), m_rig->host->networkCore().data());
    // A failure in initTestCase keeps the tests from running, so a missing source shows here and
    // not as a null pointer in some later test.
    QVERIFY(m_sources.moveFilesManager && m_sources.storagesManager && m_sources.filesOps && m_sources.tagsManager &&
            m_sources.tagsDetails && m_sources.exportImport && m_sources.soundNotifications && m_sources.autoRetry &&
            m_sources.buildAndAdd && m_sources.downloadsManager && m_sources.incomingDownloads);
}

void TstLxIpcServiceParts::cleanupTestCase()
{
    // The shared pointers to the engine's objects are let go before the rig that runs the engine
    // is destroyed.
    m_sources = {};
    m_rig.reset();
}

// Compares the parts the registry really builds with a written list of names, with and without a
// password. A part added to or dropped from the registry has to be changed in the list and in both
// counts as well.
void TstLxIpcServiceParts::registryBuildsEveryPartOverTheEngine()
{
    // Unlike m_sources, this set is made with the downloads modules as a fifth source.
    auto sources = remotePartsSourcesOf(m_rig->host->coreHelper().data(), m_rig->host->dmCore().data(),
                                        m_rig->backend.data(), m_rig->host->networkCore().data(),
                                        m_rig->host->downloadsModules());
    AppRemoteBackendLxIpcProcessorsManager registry(sources);
    const QStringList table{"handshake", "downloadsInfos", "downloadsRunTimeInfos", "downloadsInfos3",
                            "uiDownloadBuildAndAdd", "uiDownloadsManager", "settings", "allowedNetMon", "netOnlineMon",
                            "downloadsInfosChanger", "downloadsMergeOptionsChooser", "networkAuthRequestor",
                            "ignoreSslCertsErrsRequestor", "recentFolders", "uiMoveDownloadsFilesManager",
                            "uiRenameDownloadsFilesManager", "uiDownloadsFilesHash", "downloadsScheduleRecords",
                            "uiDownloadsScheduler", "downloadsPreviewsInfos", "itemsPreviews", "uiStoragesManager",
                            "shortBlobUrlsManager", "uiDownloadsTagsManager", "uiExportImport", "uiFilesOps",
                            "uiSoundNotifManager", "downloadsErrsReportsManager", "miscThings",
                            "uiDownloadsAutoRetryManager", "uiDownloadsModules"};
    // Each round builds a processor of its own; the first argument is true in the round without a
    // password and false in the other.
    for (const bool password : {false, true}) {
        const auto root = registry.createProcessor(
            !password, password ? QSharedPointer<QtPasswordCheck>::create(nullptr) : QSharedPointer<QtPasswordCheck>());
        QStringList names = qobject_cast<QtLxIpcCompositePart*>(root.data())->partNames();
        // The table has 31 names, and a password adds "auth" as the 32nd. The size is checked
        // before "auth" is removed, so an "auth" part in the round without a password would leave
        // 30 names and fail the comparison below.
        QCOMPARE(names.size(), password ? 32 : 31);
        names.removeAll("auth");
        QStringList expected = table;
        // Both lists are sorted because only the set of names matters here, not the order of the
        // parts.
        names.sort();
        expected.sort();
        QCOMPARE(names, expected);
        // The processor is given back to the registry while this round's root still holds it.
        registry.releaseProcessor(root.data());
    }
}

// Checks the first message of three parts right after connect, then sends questions whose answers
// need the engine.
void TstLxIpcServiceParts::connectSendsTheState()
{
    ServicePeer move(QSharedPointer<LxIpcUiMoveDownloadsFilesManagerServer>::create(m_sources.moveFilesManager));
    // The whole list of messages is compared, so this also shows that the empty list of failed
    // moves is sent, and sent once.
    QCOMPARE(move.sent, (QList<QVariantHash>{{{"name", "uiMoveDownloadsFilesManager"},
                                              {"reason", "downloadsWithFailedMove"},
                                              {"ids", QVariantList()}}}));

    ServicePeer storages(QSharedPointer<LxIpcUiStoragesManagerServer>::create(m_sources.storagesManager));
    QCOMPARE(storages.sent.size(), 1);
    const QVariantList infos = storages.first("storagesInfos").value("infos").toList();
    const auto engineInfos = m_sources.storagesManager->storagesInfos();
    QCOMPARE(infos.size(), engineInfos.size());
    // Each hash is turned back into a storage info and compared with the engine's own at the same
    // index, which tests the conversion both ways as well as the order.
    for (qsizetype i = 0; i < infos.size(); ++i)
        QVERIFY(storageInfoFromVariantHash(infos.at(i).toHash()) == engineInfos.at(i));
    // Questions are answered later by the engine, each naming its path.
    storages.request("queryHWA", {{"path", QDir::tempPath()}});
    // QTRY_VERIFY runs the event loop while it waits, which lets the engine's answer arrive; a
    // plain QVERIFY could look too early.
    QTRY_VERIFY(!storages.first("hwaResult").isEmpty());
    QCOMPARE(storages.first("hwaResult").value("path").toString(), QDir::tempPath());
    // The temporary directory is used because the user running the test is expected to be able to
    // write there.
    QCOMPARE(storages.first("hwaResult").value("result").toBool(), true);

    ServicePeer files(QSharedPointer<LxIpcUiFilesOpsServer>::create(m_sources.filesOps));
    QCOMPARE(files.sent.size(), 1);
    QCOMPARE(files.sent.at(0).value("reason").toString(), "handshake");
    // The expected value fits systems where paths are separated by a slash.
    QCOMPARE(files.sent.at(0).value("dirSeparator").toChar(), QChar('/'));
    files.request("checkIfPathExists", {{"path", QDir::tempPath()}});
    QTRY_VERIFY(!files.first("pathExistsResult").isEmpty());
    QCOMPARE(files.first("pathExistsResult").value("exists").toBool(), true);
    // Another case of a reason, or none, reaches nothing.
    const qsizetype before = files.sent.size();
    files.request("CheckIfPathExists", {{"path", "/"}});
    files.part->processLx({});
    // The wait gives a wrongly accepted request time to produce its answer, which would then raise
    // the count.
    QTest::qWait(100);
    QCOMPARE(files.sent.size(), before);
}

// The reset message holds tags and details in two lists that belong together by index. One tag
// with details and one without show that the lists stay in step.
void TstLxIpcServiceParts::tagsResetPairsTagsWithTheirDetails()
{
    auto& tags = *m_sources.tagsManager;
    auto& details = *m_sources.tagsDetails;
    const int a = tags.acquireNextTagId();
    const int b = tags.acquireNextTagId();
    tags.addTag(a, {"alpha", "#ff0000"});
    tags.addTag(b, {"beta", "#00ff00"});
    // Only b gets details; a is left without, so the part must still send an entry for it.
    details.setDetails(b, {{"iso"}, "/srv/isos"});
    // Waits until the tags are visible in the manager, because the peer created next reads them on
    // connect.
    QTRY_VERIFY(tags.hasTag(b));

    ServicePeer peer(QSharedPointer<LxIpcUiDownloadsTagsManagerServer>::create(m_sources.tagsManager,
                                                                               m_sources.tagsDetails));
    QCOMPARE(peer.sent.size(), 1);
    const QVariantHash reset = peer.first("reset");
    const QVariantList entries = reset.value("tags").toList();
    const QVariantList tagDetails = reset.value("tagsDetails").toList();
    // Equal sizes come first, since the loop reads both lists with the same index.
    QCOMPARE(entries.size(), tagDetails.size());
    QCOMPARE(entries.size(), tags.tags().size());
    bool sawA = false, sawB = false;
    // The engine may hold other tags too, so a and b are looked up by id, and the two flags prove
    // that both were met.
    for (qsizetype i = 0; i < entries.size(); ++i) {
        const QVariantHash entry = entries.at(i).toHash();
        const QVariantHash d = tagDetails.at(i).toHash();
        if (entry.value("id").toInt() == b) {
            sawB = true;
            QCOMPARE(entry.value("tag").toHash().value("name").toString(), "beta");
            QCOMPARE(d.value("defaultDownloadFolder").toString(), "/srv/isos");
            QCOMPARE(d.value("defaultExtensions").toStringList(), QStringList{"iso"});
        } else if (entry.value("id").toInt() == a) {
            sawA = true;
            // The details at a's index must be empty; if the entry for a were skipped, b's "iso"
            // could move to this place.
            QVERIFY(d.value("defaultExtensions").toStringList().isEmpty());
            QCOMPARE(entry.value("readOnly").toBool(), false);
        }
    }
    QVERIFY(sawA && sawB);

    // A one-field change keeps the other field.
    peer.sent.clear();
    // The colour of a changes and its name "alpha" must stay; the folder of b changes and its
    // extension "iso" must stay. Each request carries just the one field, so the part has to fill
    // in the other.
    peer.request("changeTagColor", {{"id", a}, {"color", "#0000ff"}});
    peer.request("setDefaultDownloadFolder", {{"id", b}, {"folder", "/srv/other"}});
    QTRY_COMPARE(tags.tag(a), (QtTagInfo{"alpha", "#0000ff"}));
    QTRY_COMPARE(details.details(b), (DownloadsTagDetails{{"iso"}, "/srv/other"}));
    // Both answers are read from sent without waiting, so they must be sent during the request
    // itself, and two requests must not give the same id.
    peer.request("acquireNextTagId");
    peer.request("acquireNextTagId");
    QList<int> ids;
    for (const auto& m : peer.sent)
        if (m.value("reason") == "nextTagId")
            ids.append(m.value("id").toInt());
    QCOMPARE(ids.size(), 2);
    QVERIFY(ids.at(0) != ids.at(1));
    // The engine is shared with the other tests, so the tags made here are taken out again.
    tags.removeTag(a);
    tags.removeTag(b);
}

// Runs the error report part twice: without a manager, where it must say so and still answer a
// request, and with one that posts to a local test server.
void TstLxIpcServiceParts::errorReportWithAndWithoutAManager()
{
    ServicePeer none(QSharedPointer<LxIpcDownloadsErrorsReportsManagerServer>::create(nullptr));
    // Compared with QVariant(false) and not with toBool(), because a missing message would also
    // convert to false.
    QCOMPARE(none.first("isSupported").value("value"), QVariant(false));
    // Without a manager the request is refused at once with an error, so a peer is not left
    // waiting for "reportFinished".
    none.request("reportError", {{"downloadId", 5}});
    const AbstractError error = errorFromVariantHash(none.first("reportFinished").value("error").toHash());
    QCOMPARE(error.code, 2);
    QCOMPARE(QString::fromStdString(error.category), "GenericError");

    WwwTestServer server;
    // The server takes each report with status 200, which the manager should turn into an error
    // with code 0.
    server.route("/report", [](const WwwTestServer::Request&) { return WwwTestServer::Response{200, {}, "ok"}; });
    auto infos = QSharedPointer<AbstractDownloadsInfosKeeper>::create();
    // A download that has already failed, with just the fields the report needs: module, creator,
    // source and last error.
    AbstractDownloadPersistentInfo failed;
    failed.moduleUid = "downloadsweb";
    failed.createdBy = 1;
    failed.source.url = QUrl("http://files.example/five.zip");
    failed.lastError = AbstractError(404, "HttpError", "wwwdownload.cpp,12", "Not Found");
    // The tracker is built by hand over an infos keeper that is still empty; the download is added
    // further down.
    auto tracker = QSharedPointer<AbstractDownloadsTracker>::create(
        infos, QSharedPointer<AbstractDownloadsRunTimeInfosKeeper>::create(),
        QSharedPointer<TestParentSummInfoSource>::create(), AbstractDownloadsTracker::ExcludeFn());
    // Made before infos is filled, so that it is already listening when the failed download 5
    // arrives.
    auto lastErrors = QSharedPointer<DownloadsLastErrorsKeeper>::create(tracker, infos);
    // Loaded as at start, after the keeper that learns the failed ones.
    infos->reset({{5, AbstractDownloadsInfosKeeper::InfoPtr::create(failed)}});
    auto manager = QSharedPointer<DownloadsErrorsReportsAsHttpPostJsonManager>::create(
        QUrl(QString::fromLatin1(server.url("/report"))), QSharedPointer<AbstractDownloadsPack>::create(), infos,
        QSharedPointer<AbstractDownloadsModulesTools>::create(servicesTestModulesKeeper({"downloadsweb"})), nullptr,
        nullptr, lastErrors);
    // Checks the set-up itself: if the failure were not known here, a missing report later would
    // point to the wrong cause.
    QVERIFY2(lastErrors->lastError(5).code == 404, "the failure is known");
    ServicePeer with(QSharedPointer<LxIpcDownloadsErrorsReportsManagerServer>::create(manager));
    QCOMPARE(with.first("isSupported").value("value"), QVariant(true));
    with.request("reportError", {{"downloadId", 5}});
    // The report goes through a real HTTP request, hence the longer limit of 20 seconds.
    QTRY_VERIFY_WITH_TIMEOUT(!with.first("reportFinished").isEmpty(), 20000);
    QCOMPARE(with.first("reportFinished").value("downloadId").toLongLong(), 5);
    QCOMPARE(errorFromVariantHash(with.first("reportFinished").value("error").toHash()).code, 0);
    QCOMPARE(server.requests().size(), 1);
    QCOMPARE(server.requests().at(0).method, QByteArray("POST"));
    // The name of the failed download's file must be in the posted body, which shows that the
    // report was built from download 5.
    QVERIFY(server.requests().at(0).body.contains("five.zip"));
}

// One recording manager serves a local and a remote peer in turn, so the difference in what
// reaches it comes from the localPeer flag alone.
void TstLxIpcServiceParts::soundsPlayOnlyForALocalPeerAndRemoteSourcesAreLocalFiles()
{
    auto sounds = QSharedPointer<RecordingSounds>::create();
    ServicePeer local(QSharedPointer<LxIpcUiSoundNotificationsManagerServer>::create(sounds, true));
    // The event is sent as the key "DownloadsAdded" and not as a number.
    QCOMPARE(local.first("allSoundSources").value("sources").toHash(),
             (QVariantHash{{"DownloadsAdded", QUrl("file:///s/added.wav")}}));
    local.request("playSound", {{"event", "DownloadsFailed"}});
    local.request("playSoundIfEnabled", {{"event", "DownloadsAdded"}});
    // This name in the wrong case and the name "Unknown" on the next line must both be ignored, so
    // four requests leave two records: "play 3" and "ifEnabled 1".
    local.request("playSound", {{"event", "downloadsfailed"}});
    local.request("playSound", {{"event", "Unknown"}});
    QCOMPARE(sounds->played, (QStringList{"play 3", "ifEnabled 1"}));
    // A local peer may name a web address; the same kind of URL is refused for the remote peer
    // below.
    local.request("setSoundSource", {{"event", "DownloadsFailed"}, {"source", QUrl("https://sounds.example/a.wav")}});
    QCOMPARE(sounds->soundSource(AppNotificationEvent::DownloadsFailed), QUrl("https://sounds.example/a.wav"));

    // Cleared so that the emptiness check below speaks of the remote peer's requests alone.
    sounds->played.clear();
    ServicePeer remote(QSharedPointer<LxIpcUiSoundNotificationsManagerServer>::create(sounds, false));
    remote.request("playSound", {{"event", "DownloadsFailed"}});
    remote.request("playSoundIfEnabled", {{"event", "DownloadsFailed"}});
    QVERIFY(sounds->played.isEmpty());
    // Two kinds of network URL are refused, a local file is taken, and an empty URL is taken as
    // well, because it clears the sound.
    const struct
    {
        QUrl source;
        bool taken;
    } table[] = {{QUrl("https://sounds.example/b.wav"), false},
                 {QUrl("ftp://h/c.wav"), false},
                 {QUrl("file:///s/d.wav"), true},
                 {QUrl(), true}};
    for (const auto& row : table) {
        // The source is set back before each row, so a refused URL shows as "before.wav" and an
        // earlier row cannot influence the next.
        sounds->setSoundSource(AppNotificationEvent::DownloadsCompleted, QUrl("file:///s/before.wav"));
        remote.request("setSoundSource", {{"event", "DownloadsCompleted"}, {"source", row.source}});
        QCOMPARE(sounds->soundSource(AppNotificationEvent::DownloadsCompleted),
                 row.taken ? row.source : QUrl("file:///s/before.wav"));
    }
}

// A local peer exports the settings, a remote one is refused their import, and the local one then
// imports the same file with success.
void TstLxIpcServiceParts::settingsImportOnlyForALocalPeer()
{
    QTemporaryDir dir;
    const QString exported = dir.filePath("settings.json");
    ServicePeer local(QSharedPointer<LxIpcUiExportImportServer>::create(m_sources.exportImport, true));
    local.request("exportSettings", {{"file", exported}});
    QTRY_VERIFY_WITH_TIMEOUT(!local.first("exportFinished").isEmpty(), 10000);
    // An empty error hash stands for success here.
    QVERIFY(local.first("exportFinished").value("error").toHash().isEmpty());
    QVERIFY(QFile::exists(exported));

    // Listens to the engine itself, so an import that was started despite the refusal would be
    // noticed even if the part sent nothing about it.
    QSignalSpy engineImports(m_sources.exportImport.data(), &AbstractUiExportImport::importFinished_nonQml);
    // Created after the export has finished, so no message about that export is in its list and
    // the refusal must be the only one.
    ServicePeer remote(QSharedPointer<LxIpcUiExportImportServer>::create(m_sources.exportImport, false));
    remote.request("importSettings", {{"file", exported}});
    // Answered at once, and the engine never asked.
    QCOMPARE(remote.sent.size(), 1);
    QCOMPARE(remote.sent.at(0).value("reason").toString(), "importFinished");
    QCOMPARE(remote.sent.at(0).value("file").toString(), exported);
    QVERIFY(errorFromVariantHash(remote.sent.at(0).value("error").toHash()).code != 0);
    // Gives an import that was wrongly started time to finish before the spy is checked.
    QTest::qWait(100);
    QCOMPARE(engineImports.size(), 0);

    local.request("importSettings", {{"file", exported}});
    // The remote peer's refusal was sent by its own part and did not come from the engine, so the
    // local peer has no "importFinished" until this import ends.
    QTRY_VERIFY_WITH_TIMEOUT(!local.first("importFinished").isEmpty(), 10000);
    QVERIFY(local.first("importFinished").value("error").toHash().isEmpty());
}

// Covers three parts: the modules part with its limit on watched ids, the retry part that speaks
// when asked, and the scheduler part that gives no answer.
void TstLxIpcServiceParts::modulesRetriesAndSchedules()
{
    // The part's object gets just a weak reference, so it does not keep the rig's modules alive.
    auto modules = QSharedPointer<LocalUiDownloadsModules>::create(m_rig->host->downloadsModules().toWeakRef());
    ServicePeer modulesPeer(QSharedPointer<LxIpcUiDownloadsModulesServer>::create(modules));
    QCOMPARE(modulesPeer.sent.size(), 1);
    QVERIFY(modulesPeer.first("uids").value("uids").toStringList().contains("downloadslocal"));
    // A region that names no module, or none at all, reaches nothing.
    modulesPeer.request("getCustomInfo", {{"region", "nosuchmodule"}, {"id", "x"}});
    modulesPeer.request("getCustomInfo", {{"id", "x"}});
    // The reconnect would send again whatever the part had begun to watch. The total of two
    // messages, "uids" from each connect, shows that the two requests above left nothing behind.
    modulesPeer.part->onConnectChanged(false);
    modulesPeer.part->onConnectChanged(true);
    QCOMPARE(modulesPeer.sent.size(), 2);
    QCOMPARE(modulesPeer.sent.at(1).value("reason").toString(), "uids");

    // A peer watches a bounded number of ids of a module; each one past the
    // bound is refused with an error and never sent again.
    const int bound = LxIpcUiDownloadModuleServer::MaxWatchedIds;
    // Counts the "customInfo" messages of "downloadslocal" in sent. A refusal must have a non-zero
    // error code and no value; a message with an "error" key that fails this is counted on neither
    // side, so the comparisons below would show it.
    const auto refusedAndWatched = [&] {
        int refused = 0;
        int watched = 0;
        for (const QVariantHash& m : modulesPeer.sent) {
            if (m.value("reason").toString() != "customInfo" || m.value("region").toString() != "downloadslocal")
                continue;
            if (m.contains("error")) {
                if (errorFromVariantHash(m.value("error").toHash()).code != 0 && !m.value("value").isValid())
                    ++refused;
            } else {
                ++watched;
            }
        }
        return std::pair{refused, watched};
    };
    // Asks for five different ids more than the limit allows, so the last five must be refused.
    for (int i = 0; i < bound + 5; ++i)
        modulesPeer.request("getCustomInfo", {{"region", "downloadslocal"}, {"id", QString("id%1").arg(i)}});
    // id0 is already watched, so asking again must not count as a new id: refusals stay at 5 and
    // do not become 6.
    modulesPeer.request("getCustomInfo", {{"region", "downloadslocal"}, {"id", "id0"}});
    QCOMPARE(refusedAndWatched().first, 5);
    // Cleared so that the next count covers only what the reconnect sends.
    modulesPeer.sent.clear();
    modulesPeer.part->onConnectChanged(false);
    modulesPeer.part->onConnectChanged(true);
    // After the reconnect each watched id is sent once and the five refused ones not at all, hence
    // 0 and the bound.
    QCOMPARE(refusedAndWatched(), (std::pair{0, bound}));

    ServicePeer retries(QSharedPointer<LxIpcUiDownloadsAutoRetryManagerServer>::create(m_sources.autoRetry));
    // Unlike the parts above, this one sends nothing on connect; its two lists come after a
    // "handshake" request, errors first and ids second.
    QVERIFY(retries.sent.isEmpty());
    retries.request("handshake");
    QCOMPARE(retries.sent.size(), 2);
    QCOMPARE(retries.sent.at(0).value("reason").toString(), "allowedErrorsChanged");
    QCOMPARE(retries.sent.at(1).value("reason").toString(), "downloadsIdsChanged");

    // Missing fields are 0; nothing is answered.
    auto& scheduler = *m_sources.scheduler;
    // Takes the first download the engine knows, or the id 1 if it has none.
    const qlonglong id = m_rig->host->dmCore()->m_downloadsModule->m_infosKeeper->ids().value(0, 1);
    ServicePeer schedules(QSharedPointer<LxIpcUiDownloadsSchedulerServer>::create(m_sources.scheduler));
    // Only the days are given; the start time that is left out must arrive as 0, which is checked
    // below.
    schedules.request("setSchedule", {{"downloadId", id}, {"days", 3}});
    // The scheduler may take the change a little later, so this waits for either sign that it has
    // arrived.
    QTRY_VERIFY(scheduler.isScheduled(id) || scheduler.days(id) == 3);
    QCOMPARE(scheduler.fromTime(id), 0);
    schedules.request("removeSchedule", {{"downloadId", id}});
    QTRY_VERIFY(!scheduler.isScheduled(id));
    // Neither setting nor removing a schedule sends a message, and connecting did not send one
    // either.
    QVERIFY(schedules.sent.isEmpty());
}

// The test class is declared in this source file, so its moc output has to be included after it,
// as the last line does.
QTEST_MAIN(TstLxIpcServiceParts)
#include "tst_lxipcserviceparts.moc"
