// The engine end of "uiDownloadBuildAndAdd" over a build-and-add the test
// scripts: requests reach the right build, reports keep download indexes,
// changes find their download, and bad requests reach nothing.
#include <QSignalSpy>
#include <QTest>

#include "app/qt/abstracterrorkeyvalue.h"
#include "incomingdownloadsmodule.h"
#include "inet/qt/download/abstractdownloadpersistentinfokeyvalue.h"
#include "inet/qt/download/abstractnewdownloadsrequestkeyvalue.h"
#include "inet/qt/download/manager/abstractdownloadpersistentinfomanager.h"
#include "lxipcuidownloadbuildandaddserver.h"
#include "scriptedbuildandadd.h"

namespace {
// One connection's end: the part and what it sent.
struct BuildAndAddPeer
{
    // Peers built over the same engine and module act as separate connections to one engine.
    BuildAndAddPeer(QSharedPointer<ScriptedBuildAndAdd> engine, QSharedPointer<IncomingDownloadsModule> incoming)
        : part(QSharedPointer<LxIpcUiDownloadBuildAndAddServer>::create(engine, incoming))
    {
        // The lambda holds this peer's address, so a peer must not be copied or moved after
        // construction.
        QObject::connect(part.data(), &QtAbstractLxIpcPart::sendLx, part.data(),
                         [this](QVariantHash m) { sent.append(m); });
        // Connecting comes after the hook-up, so whatever the part sends on connecting would be
        // recorded too.
        part->onConnectChanged(true);
    }
    void request(const QString& reason, QVariantHash keys = {})
    {
        // These two replace keys of the same name in the caller's hash; a test that needs an odd
        // reason calls processLx() itself.
        keys.insert(QStringLiteral("name"), QStringLiteral("uiDownloadBuildAndAdd"));
        keys.insert(QStringLiteral("reason"), reason);
        part->processLx(keys);
    }
    // Makes one record per title. A file path, if given, is put into every record as its only
    // file; without one the records have no files.
    void create(qint64 requestId, const QStringList& titles, const QString& filePath = {})
    {
        AbstractNewDownloadsRequest r;
        for (const QString& title : titles) {
            auto info = QSharedPointer<AbstractDownloadPersistentInfo>::create();
            info->title = title;
            if (!filePath.isEmpty()) {
                AbstractDownloadFileInfo file;
                file.path = filePath;
                info->files.append(file);
            }
            r.downloads.append(info);
        }
        request(QStringLiteral("create"), {{"id", qlonglong(requestId)}, {"request", toVariantHash(r)}});
    }
    // The order of events is what most tests check first; an event without a reason shows as an
    // empty string.
    QStringList reasons() const
    {
        QStringList r;
        for (const auto& m : sent)
            r.append(m.value("reason").toString());
        return r;
    }
    QSharedPointer<LxIpcUiDownloadBuildAndAddServer> part;
    QList<QVariantHash> sent;
};

// Titles come in the order of the report's "infos"; an event without that key gives an empty list.
QStringList titlesOf(const QVariantHash& event)
{
    QStringList titles;
    for (const QVariant& entry : event.value("infos").toList())
        titles.append(persistentInfoFromVariantHash(entry.toHash().value("info").toHash()).title);
    return titles;
}
} // namespace

// Each test makes its own peer, has it create requests, emits the engine's signals by hand and
// compares what the peer sent or what the engine was told.
class TstLxIpcBuildAndAddServer : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this slot before every test function and does not count it as a test.
    void init();
    void reportsContinueIndexesAndAMissingObjectSendsNothing();
    void reportCarriesMarksVersionsAndCounts();
    void requestsReachTheirBuild();
    void infoChangedFindsTheDownloadByObject();
    void reusedOpenRequestIdAbortsTheOldBuildUnseen();
    void disconnectAbortsEveryBuildSilently();
    void twoConnectionsWithOneRequestIdBuildApart();
    void endsOfABuild();
    void unsafeFileNamesAreRefused();
    void malformedRequestsReachNothing();

private:
    QSharedPointer<ScriptedBuildAndAdd> m_engine;
    QSharedPointer<IncomingDownloadsModule> m_incoming;
};

void TstLxIpcBuildAndAddServer::init()
{
    // Both objects are replaced, so builds, recorded calls and build ids start over for each test.
    m_engine = QSharedPointer<ScriptedBuildAndAdd>::create();
    // Counting from 500 keeps build ids apart from the small request ids of the peers, so an id
    // that was not translated shows up.
    m_incoming = QSharedPointer<IncomingDownloadsModule>::create(
        QSharedPointer<IncomingDownloadsModule::IdCounter>::create(500));
    m_incoming->initialize(true);
}

// Covers a report that cannot be completed: it is held back whole, and a later one starts at the
// same index again.
void TstLxIpcBuildAndAddServer::reportsContinueIndexesAndAMissingObjectSendsNothing()
{
    BuildAndAddPeer peer(m_engine, m_incoming);
    peer.create(7, {"a"});
    QCOMPARE(m_engine->created.size(), 1);
    const qint64 build = m_engine->created.at(0).first;
    QCOMPARE(build, 500); // the shared counter numbers builds, not the peer
    m_engine->addDownload(build, 40, "first");
    m_engine->addDownload(build, -1, "second");
    emit m_engine->built(build);
    QCOMPARE(peer.reasons(), QStringList{"built"});
    // The engine spoke of build 500; the peer must see its own id 7.
    QCOMPARE(peer.sent.at(0).value("id").toLongLong(), 7);
    QCOMPARE(titlesOf(peer.sent.at(0)), (QStringList{"first", "second"}));

    // Two more, the second missing for now: nothing is sent or kept.
    m_engine->addDownload(build, 41, "third");
    m_engine->addDownload(build, 42, "fourth");
    // Index 3 is "fourth", counted over the whole build and not over the new downloads.
    m_engine->builds[build].missing = {3};
    emit m_engine->finishedRetrievingMoreDownloads(build);
    QCOMPARE(peer.sent.size(), 1);
    // Index 2 was not kept: a change for it is ignored.
    peer.request("changeInfo", {{"id", 7}, {"downloadIndex", 2}, {"info", toVariantHash(AbstractDownloadPersistentInfo())},
                                {"fields", 1}, {"fum", 0}});
    // Download 2 does exist in the engine, so only the server's own list of reported downloads can
    // have stopped the change.
    QCOMPARE(m_engine->builds[build].downloads[2].changer->callsCount(), 0);

    m_engine->builds[build].missing.clear();
    // The same signal now reports both downloads, since the attempt before kept neither of them.
    emit m_engine->finishedRetrievingMoreDownloads(build);
    QCOMPARE(peer.reasons(), (QStringList{"built", "finishedRetrievingMoreDownloads"}));
    QCOMPARE(titlesOf(peer.sent.at(1)), (QStringList{"third", "fourth"}));
    // Indexes continue after the first report's.
    peer.request("setFilePath", {{"id", 7}, {"downloadIndex", 3}, {"fileIndex", 0}, {"path", "x/y.bin"},
                                 {"sanitizePath", true}});
    // Index 3 is the second entry of the second report: two downloads were reported before it, and
    // counting starts at 0.
    QCOMPARE(m_engine->builds[build].downloads[3].changer->pathCalls,
             (QList<RecordingInfoChanger::PathCall>{{0, "x/y.bin", true}}));
}

// Download 0 is plain while download 1 is excluded and has versions, so per-download values that
// slip by one position are noticed.
void TstLxIpcBuildAndAddServer::reportCarriesMarksVersionsAndCounts()
{
    BuildAndAddPeer peer(m_engine, m_incoming);
    peer.create(1, {"a"});
    const qint64 build = m_engine->created.at(0).first;
    m_engine->addDownload(build, 9, "parent");
    // Added last, because the reference is used to the end of the test and another download in
    // this build could invalidate it.
    auto& child = m_engine->addDownload(build, -1, "child");
    child.excluded = true;
    child.selector = QSharedPointer<ListedVersionSelector>::create();
    child.selector->formats = {"mp4", "webm"};
    child.selector->selected = 1;
    m_engine->builds[build].tagId = 4;
    m_engine->builds[build].canRetrieveMore = true;
    emit m_engine->built(build);
    const QVariantHash e = peer.sent.value(0);
    // One byte per download in index order: 0 for the parent, 1 for the excluded child.
    QCOMPARE(e.value("excluded").toByteArray(), QByteArray("\x00\x01", 2));
    const QVariantList infos = e.value("infos").toList();
    QCOMPARE(infos.at(0).toHash().value("id").toLongLong(), 9);
    const QVariantList versions = e.value("resourcesVersions").toList();
    // A download without a selector still takes a place in the list, as an empty hash; otherwise
    // the child's versions would land at index 0.
    QVERIFY(versions.at(0).toHash().isEmpty());
    const QVariantHash v = versions.at(1).toHash();
    QCOMPARE(v.value("selectedResourceVersion").toInt(), 1);
    const QVariantList list = v.value("resourceVersions").toList();
    QCOMPARE(list.size(), 2);
    // Version 1 has size 1000 * 1 and 24 + 1 = 25 frames per second, as ListedVersionSelector
    // computes them.
    QCOMPARE(list.at(1).toHash(), (QVariantHash{{"fileType", 2}, {"format", "webm"}, {"quality", "q1"},
                                                {"size", qlonglong(1000)}, {"lng", "en"}, {"fps", 25}}));
    QCOMPARE(e.value("canRetrieveMoreDownloads").toBool(), true);
    QCOMPARE(e.value("tagId").toInt(), 4);
    QCOMPARE(e.value("ignoredDuplicateDownloadsCount").toInt(), 1);
    QCOMPARE(e.value("ignoredInvalidDownloadsCount").toInt(), 2);
    QCOMPARE(e.value("ignoredUnsupportedDownloadsCount").toInt(), 3);

    // A build with no downloads still reports, with empty lists.
    peer.create(2, {"b"});
    const qint64 empty = m_engine->created.at(1).first;
    // The request still has to be answered, or its peer would wait for a report that does not
    // come.
    emit m_engine->built(empty);
    QCOMPARE(peer.sent.last().value("reason").toString(), "built");
    QVERIFY(peer.sent.last().value("infos").toList().isEmpty());
    QVERIFY(peer.sent.last().value("excluded").toByteArray().isEmpty());

    // The selection answer follows the request; no selector, no answer.
    peer.sent.clear();
    peer.request("setSelectedResourceVersion", {{"id", 1}, {"downloadIndex", 1}, {"index", 0}});
    // The selection moves from 1 to 0 in the engine's own selector.
    QCOMPARE(child.selector->selected, 0);
    QCOMPARE(peer.sent, (QList<QVariantHash>{{{"name", "uiDownloadBuildAndAdd"},
                                              {"reason", "selectedResourceVersionChanged"},
                                              {"id", qlonglong(1)},
                                              {"downloadIndex", 1},
                                              {"index", 0}}}));
    peer.request("setSelectedResourceVersion", {{"id", 1}, {"downloadIndex", 0}, {"index", 0}});
    // Still the one answer from the request before.
    QCOMPARE(peer.sent.size(), 1);
}

// Runs each command through one table: the reason, its extra keys and the exact line the engine
// must record.
void TstLxIpcBuildAndAddServer::requestsReachTheirBuild()
{
    BuildAndAddPeer peer(m_engine, m_incoming);
    peer.create(3, {"a"});
    // The peer says 3, but the lines in the table name the build's id, so each row that carries an
    // id also checks the translation.
    const qint64 b = m_engine->created.at(0).first;
    const struct
    {
        QString reason;
        QVariantHash keys;
        QString call;
    } table[] = {
        {"markDownloadAsExcluded", {{"downloadIndex", 1}, {"mark", true}}, QStringLiteral("exclude %1 1 1").arg(b)},
        {"setDownloadOption", {{"downloadIndex", 0}, {"option", 8}, {"value", "v"}},
         QStringLiteral("option %1 0 8 v").arg(b)},
        {"add", {{"dontAllowAutoStart", true}}, QStringLiteral("add %1 1").arg(b)},
        {"abort", {{"abortReason", 1}}, QStringLiteral("abort %1 1").arg(b)},
        // A reason outside the enum is none the user gave.
        {"abort", {{"abortReason", 77}}, QStringLiteral("abort %1 0").arg(b)},
        {"ignoreUnwantedBehErrorAndContinueToBuild", {}, QStringLiteral("ignore %1").arg(b)},
        {"retrieveMoreDownloads", {}, QStringLiteral("more %1").arg(b)},
        {"checkIfOkUrl", {{"text", "http://h/"}}, "checkIfAcceptableUrl http://h/"},
        {"checkIfOkUrls", {{"urls", QStringList{"u1", "u2"}}}, "checkIfAcceptableUrls u1,u2"},
    };
    for (const auto& row : table) {
        // Cleared per row, so a command that reached the engine twice or caused another call fails
        // the comparison.
        m_engine->calls.clear();
        QVariantHash keys = row.keys;
        // Added to every row, also to the URL checks, whose recorded lines contain no id.
        keys.insert("id", 3);
        peer.request(row.reason, keys);
        QCOMPARE(m_engine->calls, QStringList{row.call});
    }
    // Unknown ids, empty checks, other cases of a reason: nothing.
    m_engine->calls.clear();
    // No build was opened under 4; the engine would record the call if it got through.
    peer.request("add", {{"id", 4}});
    peer.request("checkIfOkUrl", {{"text", ""}});
    peer.request("checkIfOkUrls", {{"urls", QStringList()}});
    peer.request("Add", {{"id", 3}});
    QVERIFY(m_engine->calls.isEmpty());
    // Commands alone send nothing back; answers come from the engine's signals.
    QVERIFY(peer.sent.isEmpty());

    // URL answers go to every connection, whoever asked.
    emit m_engine->acceptableUrl("t", true, {"m"}, {"d"}, {0, 2}, false);
    emit m_engine->acceptableUrls({"u"}, QByteArray("\x01", 1));
    QCOMPARE(peer.reasons(), (QStringList{"checkIfOkUrlResult", "checkIfOkUrlsResult"}));
    // The types 0 and 2 arrive as a list of numbers in the order given.
    QCOMPARE(peer.sent.at(0).value("downloadsTypes").toList(), (QVariantList{qlonglong(0), qlonglong(2)}));
}

// infoChanged() names neither build nor index, so the server has to work out both from the manager
// that emitted it.
void TstLxIpcBuildAndAddServer::infoChangedFindsTheDownloadByObject()
{
    BuildAndAddPeer peer(m_engine, m_incoming);
    peer.create(1, {"a"});
    peer.create(2, {"b"});
    const qint64 b1 = m_engine->created.at(0).first;
    const qint64 b2 = m_engine->created.at(1).first;
    // Build 1's second download has the id of build 2: it is still its own.
    m_engine->addDownload(b1, 700, "p");
    // With build ids 500 and 501, this record has id 501. A search by number could take it for the
    // second build, which is what the test rules out.
    auto& d = m_engine->addDownload(b1, b2, "c");
    m_engine->addDownload(b2, 701, "other");
    emit m_engine->built(b1);
    emit m_engine->built(b2);
    peer.sent.clear();
    // The record is changed in place through its shared pointer, which tells nobody; the signal
    // has to be emitted by hand.
    d.manager->infoRef().infoPtr->title = "changed";
    emit d.manager->infoChanged();
    // One event and not two: build 2 must not report a change as well.
    QCOMPARE(peer.sent.size(), 1);
    const QVariantHash e = peer.sent.at(0);
    QCOMPARE(e.value("reason").toString(), "infoChanged");
    QCOMPARE(e.value("id").toLongLong(), 1);
    QCOMPARE(e.value("downloadIndex").toInt(), 1);
    QCOMPARE(persistentInfoFromVariantHash(e.value("info").toHash()).title, "changed");
}

// A request id may come again while its build is open. The old build is then given up and the id
// belongs to the new one.
void TstLxIpcBuildAndAddServer::reusedOpenRequestIdAbortsTheOldBuildUnseen()
{
    BuildAndAddPeer peer(m_engine, m_incoming);
    peer.create(5, {"old"});
    const qint64 oldBuild = m_engine->created.at(0).first;
    m_engine->calls.clear();
    peer.create(5, {"new"});
    // Only the abort is in calls, since creations are kept in created. Its reason is 0, not one
    // the user gave.
    QCOMPARE(m_engine->calls, QStringList{QStringLiteral("abort %1 0").arg(oldBuild)});
    emit m_engine->aborted(oldBuild, AbstractDownloadsUi::AbortedByUnknown);
    // Passing this on would tell the peer that request 5 has ended while the new build under that
    // id is still running.
    QVERIFY(peer.sent.isEmpty());
    const qint64 newBuild = m_engine->created.at(1).first;
    QVERIFY(newBuild != oldBuild);
    m_engine->calls.clear();
    peer.request("add", {{"id", 5}});
    // The request has no "dontAllowAutoStart", so the flag reads 0 and the line is "add 501 0".
    QCOMPARE(m_engine->calls, QStringList{QStringLiteral("add %1 0").arg(newBuild)});
}

// Without its connection nobody can steer a build or hear of it, so each open build is aborted and
// later signals about it are dropped.
void TstLxIpcBuildAndAddServer::disconnectAbortsEveryBuildSilently()
{
    BuildAndAddPeer peer(m_engine, m_incoming);
    peer.create(1, {"a"});
    peer.create(2, {"b"});
    m_engine->calls.clear();
    peer.part->onConnectChanged(false);
    // Sorted because the order of the aborts does not matter, only that builds 500 and 501 each
    // get one.
    m_engine->calls.sort();
    QCOMPARE(m_engine->calls, (QStringList{QStringLiteral("abort %1 0").arg(m_engine->created.at(0).first),
                                           QStringLiteral("abort %1 0").arg(m_engine->created.at(1).first)}));
    emit m_engine->aborted(m_engine->created.at(0).first, AbstractDownloadsUi::AbortedByUnknown);
    QVERIFY(peer.sent.isEmpty());
    // The builds are forgotten: their ids reach nothing.
    m_engine->calls.clear();
    // Request id 1 led to build 500 before the disconnect; now it must lead nowhere.
    peer.request("add", {{"id", 1}});
    QVERIFY(m_engine->calls.isEmpty());
}

// Request ids are unique only within a connection, so the server has to keep two requests with id
// 1 apart.
void TstLxIpcBuildAndAddServer::twoConnectionsWithOneRequestIdBuildApart()
{
    // Both peers share the engine and the counter, so their builds are 500 and 501.
    BuildAndAddPeer one(m_engine, m_incoming), two(m_engine, m_incoming);
    one.create(1, {"a"});
    two.create(1, {"b"});
    const qint64 b1 = m_engine->created.at(0).first;
    const qint64 b2 = m_engine->created.at(1).first;
    QVERIFY(b1 != b2);
    m_engine->addDownload(b2, 3, "two's");
    emit m_engine->built(b2);
    // The engine's signal reaches both parts, and the one that does not own build 501 has to
    // ignore it.
    QVERIFY(one.sent.isEmpty());
    QCOMPARE(titlesOf(two.sent.value(0)), QStringList{"two's"});
    m_engine->calls.clear();
    one.request("add", {{"id", 1}});
    // The same id from the first peer still means build 500.
    QCOMPARE(m_engine->calls, QStringList{QStringLiteral("add %1 0").arg(b1)});
}

// Separates events that end a build, aborted and added, from those that do not: failed and
// tagIdChanged.
void TstLxIpcBuildAndAddServer::endsOfABuild()
{
    BuildAndAddPeer peer(m_engine, m_incoming);
    peer.create(1, {"a"});
    const qint64 b = m_engine->created.at(0).first;
    auto& d = m_engine->addDownload(b, 20, "x");
    emit m_engine->built(b);
    emit m_engine->failed_nonQml(b, genericError(5, "here", "why"), false);
    emit m_engine->tagIdChanged(b);
    // The build stays after a failure: changes still reach the download.
    peer.request("changeInfo", {{"id", 1}, {"downloadIndex", 0}, {"info", toVariantHash(AbstractDownloadPersistentInfo())},
                                {"fields", 2}, {"fum", 1}});
    // The change arrives after the failure with its fields value, 2, unaltered.
    QCOMPARE(d.changer->updateCalls.size(), 1);
    QCOMPARE(d.changer->updateCalls.at(0).fields, 2);
    emit m_engine->aborted(b, AbstractDownloadsUi::AbortedByAlreadyExists);
    QCOMPARE(peer.reasons(), (QStringList{"built", "failed", "tagIdChanged", "aborted"}));
    QCOMPARE(errorFromVariantHash(peer.sent.at(1).value("error").toHash()).code, 5);
    QCOMPARE(peer.sent.at(1).value("allowedToReport").toBool(), false);
    // The reason travels as the number of the enum value, here 2.
    QCOMPARE(peer.sent.at(3).value("abortReason").toInt(), 2);
    emit m_engine->aborted(b, AbstractDownloadsUi::AbortedByUser);
    emit m_engine->added(b, true);
    // The first abort closed the build, so the second abort and the late "added" send nothing and
    // the count stays at 4.
    QCOMPARE(peer.sent.size(), 4);

    peer.create(2, {"b"});
    // This build was never reported as built; its end is reported all the same.
    emit m_engine->added(m_engine->created.at(1).first, true);
    // Comparing the whole hash also shows that the event has no further keys.
    QCOMPARE(peer.sent.last(), (QVariantHash{{"name", "uiDownloadBuildAndAdd"}, {"reason", "added"},
                                             {"id", qlonglong(2)}, {"silentMode", true}}));
}

// File paths from a peer must stay below the download folder. The rule is checked at each of the
// three ways in: create, changeInfo and setFilePath.
void TstLxIpcBuildAndAddServer::unsafeFileNamesAreRefused()
{
    BuildAndAddPeer peer(m_engine, m_incoming);
    // Three ways to leave the folder: upward from the start, by an absolute path, and from the
    // middle, where "a/../../b" comes down to "../b".
    for (const QString& bad : {QStringLiteral("../out.bin"), QStringLiteral("/etc/passwd"),
                               QStringLiteral("a/../../b")}) {
        peer.sent.clear();
        peer.create(9, {"a"}, bad);
        QVERIFY2(m_engine->created.isEmpty(), qPrintable(bad));
        // A refused request gets both events: "failed" says why, and "aborted" ends it for the
        // peer.
        QCOMPARE(peer.reasons(), (QStringList{"failed", "aborted"}));
    }
    // A relative path into a subfolder is allowed, so this create is the first to reach the
    // engine, and its build is at position 0.
    peer.create(1, {"a"}, "sub/ok.bin");
    const qint64 b = m_engine->created.at(0).first;
    auto& d = m_engine->addDownload(b, 20, "x");
    emit m_engine->built(b);
    AbstractDownloadPersistentInfo escaping;
    AbstractDownloadFileInfo file;
    file.path = "../../home/u/.bashrc";
    // The path sits inside a whole record this time, and fields is -1, which has every bit set, so
    // no field is left out by the mask.
    escaping.files.append(file);
    peer.request("changeInfo", {{"id", 1}, {"downloadIndex", 0}, {"info", toVariantHash(escaping)},
                                {"fields", -1}, {"fum", 0}});
    // Sanitizing would not stop "..": the path is checked either way.
    for (const bool sanitize : {false, true})
        peer.request("setFilePath", {{"id", 1}, {"downloadIndex", 0}, {"fileIndex", 0}, {"path", "../x"},
                                     {"sanitizePath", sanitize}});
    // Covers the changeInfo and both setFilePath requests: had one of the three reached the
    // changer, the count would not be 0.
    QCOMPARE(d.changer->callsCount(), 0);
}

// One valid build is open, so a bad request has something it could wrongly reach.
void TstLxIpcBuildAndAddServer::malformedRequestsReachNothing()
{
    BuildAndAddPeer peer(m_engine, m_incoming);
    peer.create(1, {"a"});
    const qint64 b = m_engine->created.at(0).first;
    auto& d = m_engine->addDownload(b, 20, "x");
    emit m_engine->built(b);
    // The rows vary the download index, the "fum" value, the id's type and the reason. Text that
    // is no number converts to 0 in a QVariant: "zero?" would pass for download 0 if the
    // conversion's result were not checked.
    const QVariantHash table[] = {
        {{"reason", "changeInfo"}, {"id", 1}, {"downloadIndex", 1}, {"fum", 0}},
        {{"reason", "changeInfo"}, {"id", 1}, {"downloadIndex", -1}, {"fum", 0}},
        {{"reason", "changeInfo"}, {"id", 1}, {"downloadIndex", 0}, {"fum", 9}},
        {{"reason", "setFilePath"}, {"id", "x"}, {"downloadIndex", 0}, {"path", "a"}},
        {{"reason", "setFilePath"}, {"id", 1}, {"downloadIndex", "zero?"}, {"path", ""}},
        {{"reason", "setSelectedResourceVersion"}, {"id", 1}, {"downloadIndex", 5}},
        {{"reason", 17}, {"id", 1}},
        {},
    };
    // Drops the "built" report, so the list must still be empty at the end.
    peer.sent.clear();
    for (const auto& m : table)
        peer.part->processLx(m);
    QCOMPARE(d.changer->callsCount(), 0);
    QVERIFY(peer.sent.isEmpty());
    // The one creation is the valid request from the start of the test.
    QCOMPARE(m_engine->created.size(), 1);
}

// The test class has Q_OBJECT and is declared in a .cpp, so moc's output has to be included after
// it or its meta-object would be missing at link time.
QTEST_MAIN(TstLxIpcBuildAndAddServer)
#include "tst_lxipcbuildandaddserver.moc"
