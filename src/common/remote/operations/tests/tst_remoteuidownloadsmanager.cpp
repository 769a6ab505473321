// The remote downloads manager against the engine's part over a recording
// manager, the two ends cross-wired: commands arrive as the engine's calls,
// questions and news come back as signals, and a reconnect lists each
// pending question once.
#include <QSignalSpy>
#include <QTest>

#include "inet/qt/download/manager/abstractdownloadsinfoskeeper.h"
#include "lxipcuidownloadsmanagerclient.h"
#include "lxipcuidownloadsmanagerserver.h"
#include "manager/abstractuidownloadfileexistsactionrequest.h"
#include "partpair.h"
#include "recordingdownloadsmanager.h"
#include "remoteuidownloadsmanager.h"

namespace {
// The order of the members matters. They are built from top to bottom, as pair needs client and
// server and remote refers to an object reached through client; they are destroyed in reverse, so
// pair goes before the parts it connects.
struct ManagerPair
{
    explicit ManagerPair(bool localBackend = false, bool localPeer = true)
        : engine(QSharedPointer<RecordingDownloadsManager>::create()),
          server(QSharedPointer<LxIpcUiDownloadsManagerServer>::create(engine, localPeer)),
          client(QSharedPointer<LxIpcUiDownloadsManagerClient>::create(
              QThread::currentThread(), localBackend, QSharedPointer<AbstractDownloadsInfosKeeper>::create())),
          pair(client, server), remote(*client->manager())
    {
    }
    QSharedPointer<RecordingDownloadsManager> engine;
    QSharedPointer<LxIpcUiDownloadsManagerServer> server;
    QSharedPointer<LxIpcUiDownloadsManagerClient> client;
    PartPair pair;
    // A reference and not an owner: it is valid as long as client lives, which the struct
    // guarantees.
    RemoteUiDownloadsManager& remote;
};
} // namespace

class TstRemoteUiDownloadsManager : public QObject
{
    Q_OBJECT

private slots:
    void stateBeforeAndAfterTheHandshake();
    void aReconnectListsEachPendingQuestionOnce();
    void commandsReachTheEngine();
    void openingStaysHereWithALocalBackend();
    void answersRemoveOneQuestionAndReportBack();
};

void TstRemoteUiDownloadsManager::stateBeforeAndAfterTheHandshake()
{
    ManagerPair p;
    // Before the handshake there is nothing from the engine to report, so the remote answers with
    // these starting values.
    QCOMPARE(int(p.remote.autoStartPreventerCulprit()), 4);
    QVERIFY(!p.remote.autoStartPrevented());
    QVERIFY(!p.remote.supportsMoveFilesToTrash());
    // Set while there is no connection and without a signal. The remote can learn of it through
    // the handshake alone.
    p.engine->prevented = true;
    p.engine->culprit = AbstractDownloadsUi::AspcLowBattery;
    QSignalSpy prevented(&p.remote, &AbstractUiDownloadsManager::autoStartPreventedChanged);
    p.pair.setConnected(true);
    // The client is end A of the pair, so fromA holds what the user interface sent. The handshake
    // is its one message, and the state checked below came back as the answer, with no further
    // queries.
    QCOMPARE(PartPair::reasons(p.pair.fromA), QStringList{"handshake"});
    QVERIFY(p.remote.supportsMoveFilesToTrash());
    QVERIFY(p.remote.autoStartPrevented());
    QCOMPARE(p.remote.autoStartPreventerCulprit(), AbstractDownloadsUi::AspcLowBattery);
    QCOMPARE(prevented.size(), 1);
    // The same value again still tells.
    emit p.engine->autoStartPreventedChanged();
    PartPair::settle();
    // The signal is passed on without comparing old and new values: the state is unchanged, yet
    // the count goes from 1 to 2.
    QCOMPARE(prevented.size(), 2);
}

// The remote keeps its list across a lost connection and matches it with what the engine lists on
// the next handshake. A question it already knows is not announced again, so a user is not asked
// twice.
void TstRemoteUiDownloadsManager::aReconnectListsEachPendingQuestionOnce()
{
    ManagerPair p;
    p.engine->pending = {{7, 0, {"a"}}, {8, 1, {"b"}}};
    QSignalSpy asked(&p.remote, &AbstractUiDownloadsManager::fileExistsActionRequired);
    p.pair.setConnected(true);
    QCOMPARE(asked.size(), 2);
    QCOMPARE(asked.at(0).at(0).toLongLong(), 7);
    QCOMPARE(asked.at(1).at(0).toLongLong(), 8);
    QCOMPARE(p.remote.pendingFileExistsActionRequiredCount(), 2);

    p.pair.setConnected(false);
    p.pair.setConnected(true);
    QCOMPARE(p.remote.pendingFileExistsActionRequiredCount(), 2);
    // Had the list been appended to, the count would now be 4; had it been emptied and refilled,
    // the signal count would be 4.
    QCOMPARE(asked.size(), 2);

    // While away one was answered on the engine and another came: the list follows.
    p.pair.setConnected(false);
    p.engine->pending = {{8, 1, {"b"}}, {9, 0, {"c"}}};
    p.pair.setConnected(true);
    QCOMPARE(p.remote.pendingFileExistsActionRequiredCount(), 2);
    // The list went from 7 and 8 to 8 and 9. Question 7 is dropped, 8 is known and stays quiet, 9
    // is new and announced, so two signals become three while the count stays 2.
    QCOMPARE(asked.size(), 3);
    QCOMPARE(asked.at(2).at(0).toLongLong(), 9);
    std::unique_ptr<AbstractUiDownloadFileExistsActionRequest> first(p.remote.pendingFileExistsActionRequiredItem(0));
    // With 7 gone, question 8 has moved up to index 0. Positions in this list are not stable
    // across a reconnect.
    QCOMPARE(first->downloadId(), 8);
    QVERIFY(!p.remote.pendingFileExistsActionRequiredItem(-1));
    // Two items give the indices 0 and 1. Either side of that range yields null.
    QVERIFY(!p.remote.pendingFileExistsActionRequiredItem(2));
}

// Sends the commands in a row and compares the engine's record as a whole, so a lost, doubled or
// reordered command fails as well as a wrong argument. A new command needs its line at the same
// place in both lists.
void TstRemoteUiDownloadsManager::commandsReachTheEngine()
{
    ManagerPair p;
    p.pair.setConnected(true);
    // Drops whatever was recorded while connecting, so that the list starts with the first command
    // below.
    p.engine->calls.clear();
    auto& r = p.remote;
    const QVariantList ids{qlonglong(3)};
    r.startDownload(1, true);
    r.stopDownload(2, false);
    r.restartDownload(3);
    r.finalizeDownload(4);
    r.startAllDownloads();
    r.stopAllDownloads(true);
    r.startAllDownloadsWithPostFinishedTasks();
    r.stopAllDownloadsWithPostFinishedTasks();
    r.checkIfRemoteResourceChanged(5);
    r.removeDownloads(ids, true, true);
    r.convertFilesToMp3(ids, {0, 2}, "/d", 128, 320);
    r.convertFilesToMp4(ids, {1}, "/e");
    r.abortConvertFiles(ids);
    r.performVirusCheck(ids);
    // The invalid QVariant must arrive as invalid too; the recording manager writes it as a dash.
    r.doCustomCommand(ids, 4, QVariant());
    r.sumbitConvertFilesExistsReaction(6, {0, 1}, false);
    r.forceCheckForMissingFiles(ids);
    PartPair::settle();
    QCOMPARE(p.engine->calls, (QStringList{"start 1 true", "stop 2 false", "restart 3", "finalize 4", "startAll",
                                           "stopAll true", "startAllPft", "stopAllPft", "checkChanged 5",
                                           "remove [3] true true", "mp3 [3] [0,2] /d 128 320", "mp4 [3] [1] /e",
                                           "abortConvert [3]", "virusCheck [3]", "custom [3] 4 -",
                                           "convertReaction 6 [0,1] false", "missingFiles [3]"}));
    // The indices travel as 64-bit integers.
    QVariantHash mp3;
    for (const auto& m : p.pair.fromA)
        if (m.value("reason") == "convertToMp3")
            mp3 = m;
    // If no convertToMp3 message was sent, mp3 is still empty and the comparison fails, so the
    // loop needs no check of its own.
    QCOMPARE(mp3.value("filesIndices").toList(), (QVariantList{qlonglong(0), qlonglong(2)}));

    // News of the engine.
    QSignalSpy converted(&r, &AbstractUiDownloadsManager::convertTaskFinished);
    QSignalSpy media(&r, &AbstractUiDownloadsManager::mediaReadyToPlay);
    emit p.engine->convertTaskFinished(6, {"x.mp3"});
    emit p.engine->mediaReadyToPlay(3, 1);
    PartPair::settle();
    QCOMPARE(converted.size(), 1);
    QCOMPARE(converted.at(0).at(1).toStringList(), QStringList{"x.mp3"});
    QCOMPARE(media.at(0).at(0).toLongLong(), 3);
}

void TstRemoteUiDownloadsManager::openingStaysHereWithALocalBackend()
{
    ManagerPair local(true);
    local.pair.setConnected(true);
    // Removes the handshake from the record. Without this fromA would not be empty below even
    // though no open command was sent.
    local.pair.clear();
    local.remote.openDownload(5, -1);
    local.remote.openDownloadFolder(5, -1);
    PartPair::settle();
    // The remote is told that the backend runs locally, so neither call may produce a message to
    // the engine.
    QVERIFY(local.pair.fromA.isEmpty());

    // The same two calls with a backend that is not local go out as commands. The index -1 has to
    // pass unchanged, so it must not be filtered out as invalid.
    ManagerPair remote(false);
    remote.pair.setConnected(true);
    remote.engine->calls.clear();
    remote.remote.openDownload(5, -1);
    remote.remote.openDownloadFolder(6, 2);
    PartPair::settle();
    QCOMPARE(remote.engine->calls, (QStringList{"open 5 -1", "openFolder 6 2"}));
}

void TstRemoteUiDownloadsManager::answersRemoveOneQuestionAndReportBack()
{
    ManagerPair p;
    // Two equal entries on purpose: an answer that removed all matches would leave 0 where 1 is
    // expected.
    p.engine->pending = {{7, 0, {"a"}}, {7, 0, {"a"}}};
    p.pair.setConnected(true);
    p.engine->calls.clear();
    p.remote.fileExistsAction(7, 0, AbstractDownloadsUi::DfeaOverwrite);
    PartPair::settle();
    // The answered question leaves the list without waiting for the engine's report, which this
    // test emits by hand further down.
    QCOMPARE(p.remote.pendingFileExistsActionRequiredCount(), 1);
    QCOMPARE(p.engine->calls, QStringList{"fileExists 7 0 1"});
    QSignalSpy qml(&p.remote, &AbstractUiDownloadsManager::fileExistsActionApplied);
    QSignalSpy plain(&p.remote, &AbstractUiDownloadsManager::fileExistsActionApplied_nonQml);
    // Stands for an answer given elsewhere: the remote did not send this one, yet the report
    // removes the remaining entry. It is announced through both signals, once each.
    emit p.engine->fileExistsActionApplied_nonQml(7, 0, DfeaOverwrite, AbstractError());
    PartPair::settle();
    QCOMPARE(qml.size(), 1);
    QCOMPARE(plain.size(), 1);
    QCOMPARE(p.remote.pendingFileExistsActionRequiredCount(), 0);
    // An event outside the list changes nothing.
    p.client->processLx({{"reason", "FileExistsActionApplied"}, {"id", 7}});
    // The message was handed directly to the client part, so there is nothing to settle; the spy
    // still holds the one signal from before.
    QCOMPARE(plain.size(), 1);
}

QTEST_MAIN(TstRemoteUiDownloadsManager)
#include "tst_remoteuidownloadsmanager.moc"
