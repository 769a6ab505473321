// The remote file, storage and tag managers on their client parts against a
// scripted engine end: what each request carries, how events become cache
// and signals, when the part is ready, and what malformed events leave.
#include <QPointer>
#include <QSignalSpy>
#include <QTest>

#include "abstractuierror.h"
#include "enginescript.h"
#include "files/abstractuistorageinfo.h"
#include "files/abstractuistorageinfokeyvalue.h"
#include "lxipcuidownloadfilecryptographichashclient.h"
#include "lxipcuidownloadstagsmanagerclient.h"
#include "lxipcuifilesopsclient.h"
#include "lxipcuimovedownloadsfilesmanagerclient.h"
#include "lxipcuistoragesmanagerclient.h"
#include "remoteuidownloadfilecryptographichash.h"
#include "remoteuidownloadstagmanager.h"
#include "remoteuidownloadstagsmanager.h"
#include "remoteuifilesops.h"
#include "remoteuimovedownloadsfilesmanager.h"
#include "remoteuistoragesmanager.h"

namespace {
// One entry of a reset's tags list. readOnly follows from the sign of the id, so the positive ids
// used in these tests give writable tags.
QVariantHash tagEntry(int id, const QString& name, const QString& color, QVariantList downloads = {})
{
    return {{"id", id},
            {"readOnly", id < 0},
            {"tag", QVariantHash{{"name", name}, {"color", color}}},
            {"downloadsIds", downloads}};
}

// One entry of tagsDetails. In a reset these are matched to the tags by position, so they must be
// listed in the same order.
QVariantHash details(QStringList extensions, const QString& folder)
{
    return {{"defaultExtensions", extensions}, {"defaultDownloadFolder", folder}};
}
} // namespace

// Each test builds its own scripted engine, so no cache or connection state passes from one to the
// next. EngineScript::send settles the pair itself, which lets spies be read right after it;
// requests made by the client need a PartPair::settle() before received is read.
class TstRemoteUiFilesManagers : public QObject
{
    Q_OBJECT

private slots:
    void filesOpsHandshake_data();
    void filesOpsHandshake();
    void filesOpsReadiness();
    void filesOpsEventsAndRequests();
    void moveAndHash();
    void storages();
    void tagsResetKeepsSurvivingObjects();
    void tagsMalformedReset();
    void tagsEvents();
    void tagsRequests();
};

// A separator is accepted as a QChar or as a string of exactly one character. The other rows leave
// the '/' that was there before.
void TstRemoteUiFilesManagers::filesOpsHandshake_data()
{
    // The column is a QVariant so that rows can differ in type and one can hold no value at all.
    QTest::addColumn<QVariant>("separator");
    QTest::addColumn<QChar>("expected");
    QTest::newRow("backslash text") << QVariant(QStringLiteral("\\")) << QChar('\\');
    QTest::newRow("character") << QVariant::fromValue(QChar('\\')) << QChar('\\');
    QTest::newRow("two characters keep") << QVariant(QStringLiteral("ab")) << QChar('/');
    QTest::newRow("empty keeps") << QVariant(QString()) << QChar('/');
    QTest::newRow("missing keeps") << QVariant() << QChar('/');
    QTest::newRow("a map keeps") << QVariant(QVariantHash{{"a", 1}}) << QChar('/');
}

void TstRemoteUiFilesManagers::filesOpsHandshake()
{
    QFETCH(QVariant, separator);
    QFETCH(QChar, expected);
    EngineScript<LxIpcUiFilesOpsClient> s("uiFilesOps", QThread::currentThread());
    auto& ops = *s.client->manager();
    // The value in use before the engine has said anything, and the one that malformed rows must
    // keep.
    QCOMPARE(ops.separator(), QChar('/'));
    s.pair.setConnected(true);
    // For the invalid variant the key is left out altogether, rather than sent with an empty
    // value.
    s.send("handshake", separator.isValid() ? QVariantHash{{"dirSeparator", separator}} : QVariantHash{});
    QCOMPARE(ops.separator(), expected);
    // A bad or missing separator does not hold back readiness: the handshake itself counts.
    QVERIFY(s.client->isReady());
}

// Readiness follows the handshake and not the connection. Connecting alone leaves the part not
// ready, the first handshake makes it ready, and a disconnect takes that back.
void TstRemoteUiFilesManagers::filesOpsReadiness()
{
    EngineScript<LxIpcUiFilesOpsClient> s("uiFilesOps", QThread::currentThread());
    auto& ops = *s.client->manager();
    QSignalSpy ready(&ops, &RemoteUiFilesOps::readyStateChanged);
    QVERIFY(!s.client->isReady());
    // False for this part, while the storages and tags parts report true.
    QVERIFY(!s.client->isRequiringServer());
    s.pair.setConnected(true);
    QVERIFY(!s.client->isReady());
    // A disconnect while not ready tells nothing.
    s.pair.setConnected(false);
    QCOMPARE(ready.size(), 0);
    s.pair.setConnected(true);
    s.send("handshake", {{"dirSeparator", "/"}});
    // The repeated handshake must not signal again, so one entry is expected from the two events.
    s.send("handshake", {{"dirSeparator", "/"}});
    QCOMPARE(ready.size(), 1);
    QCOMPARE(ready.at(0).at(0).toBool(), true);
    QVERIFY(s.client->isReady());
    s.pair.setConnected(false);
    QCOMPARE(ready.size(), 2);
    // The signal carries the new state, so losing the connection is reported as false.
    QCOMPARE(ready.at(1).at(0).toBool(), false);
    QVERIFY(!s.client->isReady());
}

// Events become signals and cached state in the first half; calls become requests in the second.
void TstRemoteUiFilesManagers::filesOpsEventsAndRequests()
{
    EngineScript<LxIpcUiFilesOpsClient> s("uiFilesOps", QThread::currentThread());
    auto& ops = *s.client->manager();
    s.pair.setConnected(true);
    QSignalSpy removing(&ops, &AbstractUiFilesOps::removingFilesChanged);
    QSignalSpy failed(&ops, &AbstractUiFilesOps::gotErrorRemovingFile);
    QSignalSpy extra(&ops, &AbstractUiFilesOps::extraneousFilesDetected);
    QSignalSpy exists(&ops, &AbstractUiFilesOps::pathExistsResult);
    s.send("removingFilesChanged", {{"value", true}});
    // Equal values are not filtered out: two events with true give two signals.
    s.send("removingFilesChanged", {{"value", true}});
    QVERIFY(ops.removingFiles());
    QCOMPARE(removing.size(), 2);
    s.send("gotErrorRemovingFile", {{"taskId", 3}, {"path", "/d/a"}});
    s.send("extraneousFilesDetected", {{"taskId", 4}, {"path", "/d"}});
    s.send("pathExistsResult", {{"path", "/d"}, {"exists", true}});
    // An unknown reason and an empty one must both be ignored. They carry value false, so a
    // handler that took either for removingFilesChanged would turn removingFiles() to false and
    // fail the check below.
    s.send("surprise", {{"value", false}});
    s.send(QString(), {{"value", false}});
    QCOMPARE(failed.size(), 1);
    QCOMPARE(failed.at(0).at(0).toLongLong(), 3);
    QCOMPARE(extra.at(0).at(1).toString(), "/d");
    QCOMPARE(exists.at(0).at(1).toBool(), true);
    QVERIFY(ops.removingFiles());

    ops.continueRemoveFiles(3, true, false);
    ops.abortRemoveFiles(4);
    ops.checkIfPathExists("/x");
    PartPair::settle();
    QCOMPARE(s.reasons(), (QStringList{"continueRemoveFiles", "abortRemoveFiles", "checkIfPathExists"}));
    // Comparing the whole map also shows that no extra key is sent.
    QCOMPARE(s.engine->received.at(0),
             (QVariantHash{{"name", "uiFilesOps"}, {"reason", "continueRemoveFiles"}, {"taskId", 3LL},
                           {"ignoreError", true}, {"ignoreAllErrors", false}}));
    QCOMPARE(s.last().value("path").toString(), "/x");
}

// The move and hash managers share a test because both report an error through a finishing event,
// and both parts are ready from the start.
void TstRemoteUiFilesManagers::moveAndHash()
{
    EngineScript<LxIpcUiMoveDownloadsFilesManagerClient> move("uiMoveDownloadsFilesManager",
                                                               QThread::currentThread());
    EngineScript<LxIpcUiDownloadFileCryptographicHashClient> hash("uiDownloadsFilesHash", QThread::currentThread());
    // Checked before connecting: these two parts need neither a connection nor a first event to be
    // ready.
    QVERIFY(move.client->isReady());
    QVERIFY(hash.client->isReady());
    move.pair.setConnected(true);
    hash.pair.setConnected(true);
    auto& m = *move.client->manager();
    QSignalSpy pending(&m, &AbstractUiMoveDownloadsFilesManager::pendingDownloadsIdsWithFailedMoveChanged);
    QSignalSpy moved(&m, &AbstractUiMoveDownloadsFilesManager::moveFinished_nonQml);
    // Ids that are no numbers are no download 0.
    move.send("downloadsWithFailedMove", {{"ids", QVariantList{5, "x", QVariantHash{}, 7}}});
    QCOMPARE(m.pendingDownloadsIdsWithFailedMove(), (QList<double>{5, 7}));
    move.send("downloadsWithFailedMove", {{"ids", QVariantList{5, 7}}});
    // The second list equals the one already held, yet the signal comes again, since the manager
    // does not compare them.
    QCOMPARE(pending.size(), 2);
    // An error can arrive in three shapes. Plain text becomes code 1 in GenericError with the text
    // as description, a filled map is taken field by field, and an empty map means no error, code
    // 0.
    move.send("moveFinished", {{"id", 5}, {"error", "disk full"}});
    move.send("moveFinished",
              {{"id", 7}, {"error", QVariantHash{{"code", 9}, {"category", "QtFileError"}, {"source", "s"},
                                                  {"description", "d"}}}});
    move.send("moveFinished", {{"id", 8}, {"error", QVariantHash{}}});
    QCOMPARE(moved.size(), 3);
    const auto e0 = moved.at(0).at(1).value<AbstractError>();
    QCOMPARE(e0.code, 1);
    QCOMPARE(e0.category, std::string("GenericError"));
    QCOMPARE(e0.description, std::string("disk full"));
    const auto e1 = moved.at(1).at(1).value<AbstractError>();
    QCOMPARE(e1.code, 9);
    QCOMPARE(e1.category, std::string("QtFileError"));
    QCOMPARE(e1.source, std::string("s"));
    QCOMPARE(e1.description, std::string("d"));
    QCOMPARE(moved.at(2).at(1).value<AbstractError>().code, 0);
    m.moveFiles(5, "/new");
    m.retryFailedMove(7);
    PartPair::settle();
    // The path of moveFiles sits beside name, reason and id at the top level, not in a nested map.
    QCOMPARE(move.engine->received.at(0),
             (QVariantHash{{"name", "uiMoveDownloadsFilesManager"}, {"reason", "moveFiles"}, {"id", 5LL},
                           {"path", "/new"}}));
    QCOMPARE(move.reasons(), (QStringList{"moveFiles", "retryFailedMove"}));

    auto& h = *hash.client->manager();
    QSignalSpy finished(&h, &AbstractUiDownloadFileCryptographicHash::finished_nonQml);
    // The algorithm crosses as its enum number. Sha256 is expected as 4 below, so renumbering the
    // enum would fail here.
    h.calculate(12, 0, AbstractDownloadsUi::Sha256);
    h.abortCalculate(12, 1);
    PartPair::settle();
    QCOMPARE(hash.engine->received.at(0),
             (QVariantHash{{"name", "uiDownloadsFilesHash"}, {"reason", "calculate"}, {"downloadId", 12LL},
                           {"fileIndex", 0}, {"alg", 4}}));
    QCOMPARE(hash.last().value("reason").toString(), "abortCalculate");
    // The result names both download and file index, since one download can have several files.
    // Its empty error map must again read as code 0.
    hash.send("finished", {{"downloadId", 12}, {"fileIndex", 0}, {"hash", "ab12"}, {"error", QVariantHash{}}});
    QCOMPARE(finished.size(), 1);
    QCOMPARE(finished.at(0).at(2).toString(), "ab12");
    QCOMPARE(finished.at(0).at(3).value<AbstractError>().code, 0);
}

// This part becomes ready with its first list of storages, not on connecting.
void TstRemoteUiFilesManagers::storages()
{
    EngineScript<LxIpcUiStoragesManagerClient> s("uiStoragesManager", QThread::currentThread());
    auto& st = *s.client->manager();
    QVERIFY(!s.client->isReady());
    QVERIFY(s.client->isRequiringServer());
    QCOMPARE(st.storagesCount(), 0);
    // With no list received, even index 0 is out of range and gives null.
    QVERIFY(!st.storageInfo(0));
    s.pair.setConnected(true);
    QSignalSpy changed(&st, &AbstractUiStoragesManager::storagesChanged);
    AbstractUiStoragesInfosManager::Info home{"Home", "/home/u", "/home/u", false, true, false};
    // A copy of the entry with one key taken out, to show that a missing isPrimary reads as false.
    QVariantHash noPrimary = toVariantHash(home);
    noPrimary.remove("isPrimary");
    // Three entries go in and three come out. The text in the middle is not skipped but becomes a
    // default Info, so later entries keep their positions.
    s.send("storagesInfos", {{"infos", QVariantList{toVariantHash(home), "a text", noPrimary}}});
    QVERIFY(s.client->isReady());
    QCOMPARE(st.storagesCount(), 3);
    QCOMPARE(st.storagesInfos().at(0), home);
    QCOMPARE(st.storagesInfos().at(1), AbstractUiStoragesInfosManager::Info());
    QVERIFY(!st.storagesInfos().at(2).isPrimary);
    QVERIFY(!st.storageInfo(-1));
    // One past the end: the last valid index of three entries is 2.
    QVERIFY(!st.storageInfo(3));
    // storageInfo makes a new object without a parent at each call, so the test must delete it.
    std::unique_ptr<AbstractUiStorageInfo> last(st.storageInfo(2));
    QCOMPARE(last->path(), "/home/u");
    // Converts to variants and back without the engine; a default Info must survive the trip as
    // well.
    QCOMPARE(listFromVariantList(listToVariantList({home, {}})), (QList<AbstractUiStoragesInfosManager::Info>{home, {}}));

    // The queries return nothing. Their answers are separate events, sent by hand further down.
    st.queryBytesAvailable("/home/u");
    st.queryIfHasWriteAccess("/a");
    st.isValidAbsoluteFilePath("rel");
    PartPair::settle();
    QCOMPARE(s.reasons(), (QStringList{"queryBA", "queryHWA", "isValidAfp"}));
    QCOMPARE(s.engine->received.at(0).value("path").toString(), "/home/u");
    QSignalSpy ba(&st, &AbstractUiStoragesManager::bytesAvailableResult);
    QSignalSpy hwa(&st, &AbstractUiStoragesManager::hasWriteAccessResult);
    QSignalSpy afp(&st, &AbstractUiStoragesManager::isValidAbsoluteFilePathResult);
    // An answer is passed on even for a path that was never asked about, so listeners have to
    // compare the path. The amount needs more than 32 bits, so a narrowing on the way would show.
    s.send("baResult", {{"path", "/other"}, {"available", 1LL << 40}});
    // No result key is given, and the missing value must read as no access.
    s.send("hwaResult", {{"path", "/a"}});
    s.send("isValidAfpResult", {{"path", "rel"}, {"result", true}});
    QCOMPARE(ba.at(0).at(0).toString(), "/other");
    QCOMPARE(ba.at(0).at(1).toLongLong(), 1LL << 40);
    QCOMPARE(hwa.at(0).at(1).toBool(), false);
    QCOMPARE(afp.at(0).at(1).toBool(), true);

    // Not ready again until the next list; the old one is kept meanwhile.
    s.pair.setConnected(false);
    QVERIFY(!s.client->isReady());
    QCOMPARE(st.storagesCount(), 3);
    s.pair.setConnected(true);
    // An empty list is still a list: it clears the old entries and makes the part ready again.
    s.send("storagesInfos", {{"infos", QVariantList{}}});
    QCOMPARE(st.storagesCount(), 0);
    // One signal for each of the two lists; neither the answers nor the disconnect added one.
    QCOMPARE(changed.size(), 2);
    QVERIFY(s.client->isReady());
}

// A reset replaces the data but keeps the tag object of an id that is still present, so pointers
// to it stay valid. Objects whose id has gone are deleted.
void TstRemoteUiFilesManagers::tagsResetKeepsSurvivingObjects()
{
    EngineScript<LxIpcUiDownloadsTagsManagerClient> s("uiDownloadsTagsManager", QThread::currentThread());
    auto& tags = *s.client->manager();
    QVERIFY(!s.client->isReady());
    QVERIFY(s.client->isRequiringServer());
    QVERIFY(!tags.tag(2));
    s.pair.setConnected(true);
    s.send("reset", {{"tags", QVariantList{tagEntry(2, "two", "#00ff00"), tagEntry(3, "three", "#0000ff")}},
                     {"tagsDetails", QVariantList{details({}, {}), details({"zip"}, "/z")}},
                     {"downloadsTags", QVariantList{}}});
    QVERIFY(s.client->isReady());
    // QPointer turns null when its object is deleted, which is how the test tells a kept tag from
    // a deleted one.
    QPointer<AbstractUiDownloadsTagManager> two = tags.tag(2);
    QPointer<AbstractUiDownloadsTagManager> three = tags.tag(3);
    QVERIFY(two && three);
    QCOMPARE(three->defaultExtensions(), QStringList{"zip"});

    // The spies start after the first reset, so they count only what later events cause.
    QSignalSpy reset(&tags, &AbstractUiDownloadsTagsManager::wasReset);
    QSignalSpy added(&tags, &AbstractUiDownloadsTagsManager::tagAdded);
    QSignalSpy removed(&tags, &AbstractUiDownloadsTagsManager::tagRemoved);
    QSignalSpy changed(&tags, &AbstractUiDownloadsTagsManager::tagChanged);
    QSignalSpy renamed(two.data(), &AbstractUiDownloadsTagManager::nameChanged);
    QSignalSpy recoloured(two.data(), &AbstractUiDownloadsTagManager::colorChanged);
    bool threeAliveAtReset = false;
    // Runs while wasReset is being emitted. Tag 3 must still exist then, so that slots can let go
    // of their pointers before the object is deleted.
    connect(&tags, &AbstractUiDownloadsTagsManager::wasReset, this, [&] { threeAliveAtReset = !three.isNull(); });
    // One snapshot covers three cases: tag 1 is new, tag 2 stays with a new name and the same
    // colour, and tag 3 is left out.
    const QVariantHash next{{"tags", QVariantList{tagEntry(1, "one", "#ff0000", {4}), tagEntry(2, "TWO", "#00ff00", {4, 6})}},
                            {"tagsDetails", QVariantList{details({}, {}), details({"avi"}, "/v")}},
                            {"downloadsTags", QVariantList{QVariantHash{{"id", 4}, {"tags", QVariantList{2, 1}}},
                                                           QVariantHash{{"id", 6}, {"tags", QVariantList{2}}},
                                                           QVariantHash{{"id", 8}, {"tags", QVariantList{}}}}}};
    s.send("reset", next);
    QCOMPARE(reset.size(), 1);
    // The manager announces a reset by wasReset alone; a listener that follows only the single tag
    // signals would miss these changes.
    QVERIFY(added.isEmpty() && removed.isEmpty() && changed.isEmpty());
    QVERIFY(threeAliveAtReset);
    // The deletion has been carried out by the time send returns.
    QVERIFY(three.isNull());
    QCOMPARE(tags.tag(2), two.data());
    QVERIFY(!tags.tag(3));
    QVERIFY(tags.tag(1));
    QCOMPARE(two->name(), "TWO");
    // A kept tag signals only what differs: its name went from "two" to "TWO", while the colour
    // stayed the same.
    QCOMPARE(renamed.size(), 1);
    QCOMPARE(recoloured.size(), 0);
    QCOMPARE(two->downloadsIds(), (QList<double>{4, 6}));
    QCOMPARE(two->defaultDownloadFolder(), "/v");
    // The event lists the tags as 2, 1 and the result comes back as 1, 2.
    QCOMPARE(tags.downloadTags(4), (QList<int>{1, 2}));
    QCOMPARE(tags.downloadTags(8), QList<int>());
    QList<int> ids = tags.allTagsIds();
    // Sorted first because the test does not rely on the order of allTagsIds().
    std::sort(ids.begin(), ids.end());
    QCOMPARE(ids, (QList<int>{1, 2}));

    // The same snapshot again: only wasReset.
    QSignalSpy anyTwo(two.data(), &AbstractUiDownloadsTagManager::downloadsIdsChanged);
    s.send("reset", next);
    QCOMPARE(reset.size(), 2);
    QCOMPARE(renamed.size(), 1);
    QCOMPARE(anyTwo.size(), 0);

    // Tag objects outlive the connection; readiness does not.
    s.pair.setConnected(false);
    QVERIFY(!s.client->isReady());
    QVERIFY(two);
}

// Broken parts of a reset must not spoil the rest: what can be read is kept, and what cannot gets
// a default or is dropped.
void TstRemoteUiFilesManagers::tagsMalformedReset()
{
    EngineScript<LxIpcUiDownloadsTagsManagerClient> s("uiDownloadsTagsManager", QThread::currentThread());
    auto& tags = *s.client->manager();
    s.pair.setConnected(true);
    // Fewer details than tags, one id twice, a colour that names none, and
    // download ids that are no numbers.
    s.send("reset",
           {{"tags", QVariantList{tagEntry(5, "first", "#010203"), tagEntry(6, "six", "not a colour", {"x", 3}),
                                  tagEntry(5, "last", "#0a0b0c")}},
            {"tagsDetails", QVariantList{details({"a"}, "/a")}},
            {"downloadsTags", QVariantList{QVariantHash{{"id", "nine"}, {"tags", QVariantList{1}}}, "junk"}}});
    // Three entries but two ids, so two tags.
    QCOMPARE(tags.allTagsIds().size(), 2);
    auto* five = qobject_cast<RemoteUiDownloadsTagManager*>(tags.tag(5));
    // For a repeated id the later entry wins, with its name, its colour and its own lack of
    // details; the "/a" details belonged to the first entry.
    QCOMPARE(five->name(), "last");
    QCOMPARE(five->color(), QColor("#0a0b0c"));
    // The second entry of 5 has no details: empty ones.
    QCOMPARE(five->defaultExtensions(), QStringList());
    auto* six = qobject_cast<RemoteUiDownloadsTagManager*>(tags.tag(6));
    // The text of an unknown colour is kept by colorName(), while color() is invalid.
    QVERIFY(!six->color().isValid());
    QCOMPARE(six->colorName(), "not a colour");
    QCOMPARE(six->downloadsIds(), QList<double>{3});
    // "nine" would convert to 0 if the failure went unnoticed, and download 0 would then get tag
    // 1.
    QCOMPARE(tags.downloadTags(0), QList<int>());
}

// Single events after a reset: each changes one part of the cache and emits its own signal.
void TstRemoteUiFilesManagers::tagsEvents()
{
    EngineScript<LxIpcUiDownloadsTagsManagerClient> s("uiDownloadsTagsManager", QThread::currentThread());
    auto& tags = *s.client->manager();
    s.pair.setConnected(true);
    s.send("reset", {{"tags", QVariantList{tagEntry(1, "one", "#ff0000")}},
                     {"tagsDetails", QVariantList{details({}, {})}},
                     {"downloadsTags", QVariantList{QVariantHash{{"id", 4}, {"tags", QVariantList{1}}}}}});
    QSignalSpy added(&tags, &AbstractUiDownloadsTagsManager::tagAdded);
    QSignalSpy changed(&tags, &AbstractUiDownloadsTagsManager::tagChanged);
    QSignalSpy removed(&tags, &AbstractUiDownloadsTagsManager::tagRemoved);
    QSignalSpy next(&tags, &AbstractUiDownloadsTagsManager::nextTagId);
    QSignalSpy downloads(&tags, &AbstractUiDownloadsTagsManager::downloadsTagsChanged);

    // No tag has id 99, so these events must pass without a tagChanged or tagRemoved signal.
    for (const char* reason : {"tagChanged", "tagRemoved", "tagDetailsChanged", "downloadsIdsWithTagChanged"})
        s.send(reason, {{"id", 99}, {"tag", QVariantHash{{"name", "x"}}}, {"downloadsIds", QVariantList{1}}});
    QVERIFY(changed.isEmpty() && removed.isEmpty());

    s.send("tagAdded", {{"id", 7}, {"tag", QVariantHash{{"name", "seven"}, {"color", "#070707"}}}, {"readOnly", false}});
    QCOMPARE(added.size(), 1);
    auto* seven = tags.tag(7);
    QCOMPARE(seven->name(), "seven");
    QSignalSpy sevenExtensions(seven, &AbstractUiDownloadsTagManager::defaultExtensionsChanged);
    s.send("tagDetailsChanged", {{"id", 7}, {"tagDetails", details({"mp3"}, "/m")}});
    // The same details twice: the manager emits tagChanged for each event, but the tag signals its
    // extensions only once, as the second event changes nothing.
    s.send("tagDetailsChanged", {{"id", 7}, {"tagDetails", details({"mp3"}, "/m")}});
    QCOMPARE(changed.size(), 2);
    QCOMPARE(sevenExtensions.size(), 1);
    // The text among the ids is dropped and the numbers around it are kept.
    s.send("downloadsIdsWithTagChanged", {{"id", 7}, {"downloadsIds", QVariantList{2, "bad", 9}}});
    QCOMPARE(seven->downloadsIds(), (QList<double>{2, 9}));

    // Only the downloads named here are updated. The entry with a text id is skipped, and does not
    // count as download 0.
    s.send("downloadsTagsChanged",
           {{"downloadsTags", QVariantList{QVariantHash{{"id", 9}, {"tags", QVariantList{1}}},
                                           QVariantHash{{"id", "oops"}, {"tags", QVariantList{1}}},
                                           QVariantHash{{"id", 4}, {"tags", QVariantList{}}}}}});
    QCOMPARE(downloads.size(), 1);
    // The changed ids are expected in ascending order, 4 then 9, although the event had 9 first.
    QCOMPARE(downloads.at(0).at(0).value<QList<double>>(), (QList<double>{4, 9}));
    QCOMPARE(tags.downloadTags(9), QList<int>{1});
    // Download 4 had tag 1 from the reset; an empty list takes it away.
    QCOMPARE(tags.downloadTags(4), QList<int>());

    QPointer<AbstractUiDownloadsTagManager> gone = seven;
    s.send("tagRemoved", {{"id", 7}});
    QCOMPARE(removed.size(), 1);
    QVERIFY(!tags.tag(7));
    PartPair::settle();
    // Deferred deletes are run by hand, so that the check below does not depend on a return to an
    // event loop. The manager has already given up the tag by then, as tag(7) is null.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(gone.isNull());
    s.send("nextTagId", {{"id", 12}});
    QCOMPARE(next.at(0).at(0).toInt(), 12);
}

// Covers the manager's own calls and the setters of a tag object, which go out through the same
// part.
void TstRemoteUiFilesManagers::tagsRequests()
{
    EngineScript<LxIpcUiDownloadsTagsManagerClient> s("uiDownloadsTagsManager", QThread::currentThread());
    auto& tags = *s.client->manager();
    s.pair.setConnected(true);
    // A reset without downloadsTags and with no details is enough to create the tag.
    s.send("reset", {{"tags", QVariantList{tagEntry(1, "one", "#ff0000")}}, {"tagsDetails", QVariantList{}}});
    auto* one = tags.tag(1);
    tags.acquireNextTagId();
    tags.addTag(3, "three", QColor(0xAB, 0xCD, 0xEF));
    tags.removeTag(3);
    // Download ids are doubles in this interface and must leave as 64-bit integers, so 3.0 becomes
    // 3LL.
    tags.changeDownloadsTag({3.0, 5.0}, 1, true);
    one->setName("uno");
    one->setColor(QColor("#FF8800"));
    one->setDefaultExtensions({"zip", "Mp3", "avi"});
    one->setDefaultDownloadFolder("C:\\dl\\x");
    PartPair::settle();
    const auto& r = s.engine->received;
    // Requests arrive in the order of the calls, whether made on the manager or on a tag.
    QCOMPARE(s.reasons(), (QStringList{"acquireNextTagId", "addTag", "removeTag", "changeDownloadsTag", "changeTagName",
                                       "changeTagColor", "setDefaultExtensions", "setDefaultDownloadFolder"}));
    // Requests made by a tag's setters carry the manager's name too.
    for (const auto& m : r)
        QCOMPARE(m.value("name").toString(), "uiDownloadsTagsManager");
    // Colours travel as lower-case #rrggbb text: 0xAB, 0xCD, 0xEF gives "#abcdef".
    QCOMPARE(r.at(1).value("tag").toHash().value("color").toString(), "#abcdef");
    QCOMPARE(r.at(3).value("downloadsIds").toList(), (QVariantList{3LL, 5LL}));
    // Checked apart because QVariant can find numbers of different types equal, so the list
    // comparison above does not prove the type.
    QCOMPARE(r.at(3).value("downloadsIds").toList().at(0).typeId(), QMetaType::LongLong);
    QCOMPARE(r.at(4).value("tagName").toString(), "uno");
    QCOMPARE(r.at(5).value("color").toString(), "#ff8800");
    // The extensions go out sorted by case-sensitive order, which puts "Mp3" before "avi" and
    // "zip".
    QCOMPARE(r.at(6).value("extensions").toStringList(), (QStringList{"Mp3", "avi", "zip"}));
    // A backslash is part of a name on this system.
    QCOMPARE(r.at(7).value("folder").toString(), "C:\\dl\\x");
    // Setters change nothing here until the engine says so.
    QCOMPARE(one->name(), "one");
    QCOMPARE(one->defaultExtensions(), QStringList());
}

// The class with Q_OBJECT is declared in a .cpp file, so the moc output has to be included after
// it.
QTEST_MAIN(TstRemoteUiFilesManagers)
#include "tst_remoteuifilesmanagers.moc"
