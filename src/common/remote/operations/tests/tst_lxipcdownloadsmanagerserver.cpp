// The engine end of "uiDownloadsManager": one call per request, read as the
// protocol says, the handshake answer with the pending questions, and files
// opened on this machine only for a peer on it.
#include <QTest>

#include "app/qt/abstracterrorkeyvalue.h"
#include "lxipcuidownloadsmanagerserver.h"
#include "recordingdownloadsmanager.h"

// Hands request maps straight to a server part that sits on a recording manager, then compares
// what was recorded and sent. Requests enter through processLx and show up as text in the
// manager's call list; messages come out through sendLx and are kept in order. The last test goes
// the other way: it emits the manager's signals and reads the messages they turn into. No socket
// or event loop takes part, so each result is checked right after the call that caused it.
class TstLxIpcDownloadsManagerServer : public QObject
{
    Q_OBJECT

private slots:
    void requestsCallTheManager_data();
    void requestsCallTheManager();
    void openOnlyForALocalPeer();
    void handshakeListsPendingQuestionsThenThePreventer();
    void managerSignalsBecomeEvents();
};

namespace {
// Keeps both sides of the part in view: manager->calls shows what a request led to, sent shows
// what would have gone to the peer. The flag given to the constructor is the part's only knowledge
// of where the peer is.
struct ManagerPeer
{
    explicit ManagerPeer(bool localPeer)
        : manager(QSharedPointer<RecordingDownloadsManager>::create()),
          part(QSharedPointer<LxIpcUiDownloadsManagerServer>::create(manager, localPeer))
    {
        // The lambda holds the address of this object, so a ManagerPeer has to stay where it was
        // built. A copy would share the part, but new messages would still land in the first
        // object's list.
        QObject::connect(part.data(), &QtAbstractLxIpcPart::sendLx, part.data(),
                         [this](QVariantHash m) { sent.append(m); });
    }
    void request(const QString& reason, QVariantHash keys = {})
    {
        // Name and reason go in last and replace equal keys, so a table row can't change by
        // accident which part or request is meant.
        keys.insert("name", "uiDownloadsManager");
        keys.insert("reason", reason);
        part->processLx(keys);
    }
    QSharedPointer<RecordingDownloadsManager> manager;
    QSharedPointer<LxIpcUiDownloadsManagerServer> part;
    QList<QVariantHash> sent;
};
} // namespace

void TstLxIpcDownloadsManagerServer::requestsCallTheManager_data()
{
    QTest::addColumn<QString>("reason");
    QTest::addColumn<QVariantHash>("keys");
    // The text the recording manager is expected to hold: a word for the method, then its
    // arguments with blanks between them. An empty text means that no call may be made.
    QTest::addColumn<QString>("call");
    const QVariantList ids{qlonglong(3), qlonglong(4)};
    QTest::newRow("start") << "start" << QVariantHash{{"id", 5}, {"forceAllowPostFinishedTasks", true}} << "start 5 true";
    // A flag that is left out reads as false, so an absent forceAllowPostFinishedTasks must not
    // start the post finished tasks.
    QTest::newRow("start without flag") << "start" << QVariantHash{{"id", 5}} << "start 5 false";
    // Values are converted, not matched by type: the id comes as the text "6" and the flag as the
    // number 1, and the call still has 6 and true.
    QTest::newRow("stop") << "stop" << QVariantHash{{"id", "6"}, {"forceDisablePostFinishedTasks", 1}}
                          << "stop 6 true";
    QTest::newRow("restart") << "restart" << QVariantHash{{"id", 7}} << "restart 7";
    QTest::newRow("finalize") << "finalize" << QVariantHash{{"id", 8}} << "finalize 8";
    QTest::newRow("startAll") << "startAllDownloads" << QVariantHash{} << "startAll";
    QTest::newRow("stopAll") << "stopAllDownloads" << QVariantHash{{"skipDownloadsWithNoResumeSupport", true}}
                             << "stopAll true";
    QTest::newRow("startAllPft") << "startAllDownloadsWithPostFinishedTasks" << QVariantHash{} << "startAllPft";
    QTest::newRow("stopAllPft") << "stopAllDownloadsWithPostFinishedTasks" << QVariantHash{} << "stopAllPft";
    QTest::newRow("changed") << "checkIfResourceChanged" << QVariantHash{{"id", 9}} << "checkChanged 9";
    // Only removeFiles is given. The call ends in "true false", so the flag the request leaves out
    // has to arrive as false.
    QTest::newRow("remove") << "remove" << QVariantHash{{"ids", ids}, {"removeFiles", true}} << "remove [3,4] true false";
    // File indices may come as a fraction type or as text: 0.0 and "2" have to become [0,2].
    QTest::newRow("mp3 [0, 2]") << "convertToMp3"
                                << QVariantHash{{"ids", ids}, {"filesIndices", QVariantList{0.0, "2"}},
                                                {"destinationDir", "/d"}, {"minBitrate", 128}, {"maxBitrate", 320}}
                                << "mp3 [3,4] [0,2] /d 128 320";
    // Without destinationDir the call gets an empty folder, which is why the expected text ends in
    // a blank.
    QTest::newRow("mp4") << "convertToMp4" << QVariantHash{{"ids", ids}, {"filesIndices", QVariantList{1}}}
                         << "mp4 [3,4] [1] ";
    QTest::newRow("abortConvert") << "abortConvertFiles" << QVariantHash{{"ids", ids}} << "abortConvert [3,4]";
    QTest::newRow("virus") << "performVirusCheck" << QVariantHash{{"ids", ids}} << "virusCheck [3,4]";
    QTest::newRow("custom") << "doCustomCommand" << QVariantHash{{"ids", ids}, {"command", 2}} << "custom [3,4] 2 -";
    QTest::newRow("fileExists") << "fileExistsAction" << QVariantHash{{"id", 1}, {"fileIndex", 2}, {"action", 1}}
                                << "fileExists 1 2 1";
    // Reasons are compared letter by letter, so the spelling "sumbit" belongs to the protocol;
    // changed here alone, the row would lead to no call. The missing second flag reads as false.
    QTest::newRow("convertReaction") << "sumbitConvertFilesExistsReaction"
                                     << QVariantHash{{"taskId", 4}, {"overwriteFiles", QVariantList{0, 2}}}
                                     << "convertReaction 4 [0,2] false";
    QTest::newRow("missing") << "forceCheckForMissingFiles" << QVariantHash{{"ids", ids}} << "missingFiles [3,4]";
    // Nothing for another case, an unknown reason or an answer that is none of the three.
    QTest::newRow("Start") << "Start" << QVariantHash{{"id", 5}} << "";
    QTest::newRow("unknown") << "explode" << QVariantHash{} << "";
    QTest::newRow("bad action") << "fileExistsAction" << QVariantHash{{"id", 1}, {"action", 7}} << "";
}

void TstLxIpcDownloadsManagerServer::requestsCallTheManager()
{
    QFETCH(QString, reason);
    QFETCH(QVariantHash, keys);
    QFETCH(QString, call);
    // The peer is a remote one on purpose: nothing in this table may depend on being on the
    // engine's machine.
    ManagerPeer peer(false);
    peer.request(reason, keys);
    // The whole list is compared, so a request that reached the manager twice would fail as well
    // as one that never did.
    QCOMPARE(peer.manager->calls, call.isEmpty() ? QStringList() : QStringList{call});
    // These requests get no direct answer, not even the refused ones; news reaches the peer
    // through the manager's signals.
    QVERIFY(peer.sent.isEmpty());
}

// Sends open requests to a part of each kind. For the remote peer the refusal is silent: no call
// and no message.
void TstLxIpcDownloadsManagerServer::openOnlyForALocalPeer()
{
    ManagerPeer remote(false);
    remote.request("open", {{"id", 1}, {"fileIndex", 0}});
    remote.request("openFolder", {{"id", 1}, {"fileIndex", 0}});
    QVERIFY(remote.manager->calls.isEmpty());
    QVERIFY(remote.sent.isEmpty());

    ManagerPeer local(true);
    local.request("open", {{"id", 1}, {"fileIndex", 2}});
    local.request("open", {{"id", 1}});
    // Text that is no number has to give -1, just like a missing index. A plain toInt() would turn
    // "two" into 0, which is a real file index.
    local.request("open", {{"id", 1}, {"fileIndex", "two"}});
    local.request("openFolder", {{"id", 2}});
    QCOMPARE(local.manager->calls, (QStringList{"open 1 2", "open 1 -1", "open 1 -1", "openFolder 2 -1"}));
}

void TstLxIpcDownloadsManagerServer::handshakeListsPendingQuestionsThenThePreventer()
{
    ManagerPeer peer(false);
    peer.request("handshake");
    // One request brings three messages in a fixed order: the handshake answer, whether auto start
    // is prevented, and the culprit. The tests below find them by position.
    QCOMPARE(peer.sent.size(), 3);
    // The whole map is compared, so with no question open the pending key must be absent rather
    // than an empty list.
    QCOMPARE(peer.sent.at(0), (QVariantHash{{"name", "uiDownloadsManager"}, {"reason", "handshake"},
                                            {"supportsMoveFilesToTrash", true}}));
    QCOMPARE(peer.sent.at(1).value("reason").toString(), "autoStartPreventedChanged");
    QCOMPARE(peer.sent.at(2).value("reason").toString(), "autoStartPreventerCulpritChanged");
    QCOMPARE(peer.sent.at(2).value("value"), QVariant(4));

    // Clearing makes positions count from 0 again for the second handshake, which must show the
    // manager's state of that moment and not the one of the first.
    peer.sent.clear();
    peer.manager->pending = {{10, 0, {"a.bin"}}, {11, 2, {"b.bin", "c.bin"}}};
    peer.manager->prevented = true;
    peer.request("handshake");
    const QVariantList pending = peer.sent.at(0).value("pendingFileExistsActionsRequired").toList();
    QCOMPARE(pending.size(), 2);
    // The entry {11, 2, ...} becomes downloadId 11 and fileIndex 2. The key here is "downloadId",
    // while the fileExistsActionRequired event calls the same number "id".
    QCOMPARE(pending.at(1).toMap(), (QVariantMap{{"downloadId", qlonglong(11)}, {"fileIndex", 2},
                                                 {"files", QStringList{"b.bin", "c.bin"}}}));
    QCOMPARE(pending.at(0).toMap().value("downloadId").toLongLong(), 10);
    QCOMPARE(peer.sent.at(1).value("value"), QVariant(true));
}

void TstLxIpcDownloadsManagerServer::managerSignalsBecomeEvents()
{
    ManagerPeer peer(true);
    auto& m = *peer.manager;
    emit m.fileExistsActionRequired(3, 1, {"f"});
    emit m.fileExistsActionApplied_nonQml(3, 1, DfeaOverwrite, AbstractError());
    emit m.fileExistsActionApplied_nonQml(3, 1, DfeaAbort, genericError(2, "s"));
    emit m.convertDestinationFilesExists(6, {"x.mp3"});
    emit m.convertTaskFinished(6, {"y.mp3"});
    emit m.mediaReadyToPlay(3, 0);
    // Drops the name all events share, so that each comparison below lists just the reason and the
    // event's own keys.
    const auto keys = [](QVariantHash m) {
        m.remove("name");
        return m;
    };
    // Six signals make six messages in the order they were emitted; the positions below rest on
    // that.
    QCOMPARE(peer.sent.size(), 6);
    QCOMPARE(keys(peer.sent.at(0)),
             (QVariantHash{{"reason", "fileExistsActionRequired"}, {"id", qlonglong(3)}, {"fileIndex", 1},
                           {"files", QStringList{"f"}}}));
    // Success is sent as an empty error map, not by leaving the key out, and DfeaOverwrite travels
    // as the number 1.
    QCOMPARE(keys(peer.sent.at(1)), (QVariantHash{{"reason", "fileExistsActionApplied"}, {"id", qlonglong(3)},
                                                  {"fileIndex", 1}, {"action", 1}, {"error", QVariantHash()}}));
    // The error is read back with the function made for that, so the test depends on its code
    // surviving and not on the keys it is packed in.
    QCOMPARE(errorFromVariantHash(peer.sent.at(2).value("error").toHash()).code, 2);
    QCOMPARE(keys(peer.sent.at(3)),
             (QVariantHash{{"reason", "convertDestinationFilesExists"}, {"taskId", 6}, {"files", QStringList{"x.mp3"}}}));
    QCOMPARE(keys(peer.sent.at(4)),
             (QVariantHash{{"reason", "convertTaskFinished"}, {"taskId", 6}, {"failedFiles", QStringList{"y.mp3"}}}));
    QCOMPARE(keys(peer.sent.at(5)),
             (QVariantHash{{"reason", "mediaReadyToPlay"}, {"downloadId", qlonglong(3)}, {"fileIndex", 0}}));
}

QTEST_MAIN(TstLxIpcDownloadsManagerServer)
#include "tst_lxipcdownloadsmanagerserver.moc"
