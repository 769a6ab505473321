// Commands on downloads through the local downloads manager, on the engine of
// the same process: the contract, the user's own downloads only, module
// commands, opening files, and file-exists questions shown one at a time.
#include "abstractuierror.h"
#include "download/abstractuidownloadinfo.h"
#include "downloads/abstractuidownloadsinfos.h"
#include "downloads/downloadsmanagercontracts.h"
#include "inet/qt/download/abstractdownloadstopmostlogics.h"
#include "inet/qt/download/manager/abstractdownloadsinfoskeeper.h"
#include "inet/qt/download/manager/abstractdownloadsmanager.h"
#include "inet/qt/download/services/abstractdownloadsautostartpreventer.h"
#include "inet/qt/download/services/abstractdownloadsfileexistsactionrequiredmanager.h"
#include "local/downloads/localuidownloadsmanager.h"
#include "manager/abstractuidownloadfileexistsactionrequest.h"
#include "manager/abstractuidownloadsfilesexistsactionsmanager.h"
#include "recordingfileopener.h"
#include "qt/misc/qttoggleswitchsimpleobject.h"
#include "testparentsumminfosource.h"
#include "testschedulerecordskeeper.h"
#include "uifakedownloadsengine.h"
#include "uifakeengine.h"
#include "uilocalcontractengine.h"

#include <QSignalSpy>
#include <QTest>
#include <memory>

namespace {

// A 10-byte file that counts as existing on disk unless created is false; the opening test uses
// that to get a file which must not be opened.
AbstractDownloadFileInfo fileNamed(const QString& path, bool created = true)
{
    AbstractDownloadFileInfo f;
    f.path = path;
    f.size = 10;
    f.priority = 10;
    if (created)
        f.flags |= AbstractDownloadsUi::FileCreated;
    return f;
}

// The engine fakes, the contract driver and the manager under test, all working on the same
// records, so a change made through one is seen by the others.
struct LocalMgrRig
{
    // Members are built in the order of their declaration, not of this list. The manager must stay
    // the last one, because localEngine() is called on downloads, which in turn needs engine.
    LocalMgrRig() : mgr(QSharedPointer<LocalUiDownloadsManager>::create(downloads.localEngine())) {}

    qint64 add(const QList<AbstractDownloadFileInfo>& files = {fileNamed("a.bin"), fileNamed("b.bin")})
    {
        return contract.addDownload(files);
    }
    // A download of the program's own (createdBy 0).
    qint64 addOwn()
    {
        // Starts as an ordinary download and is then rewritten: the record is read, changed and
        // written back with update, since editing the local variable alone would leave the keeper
        // as it was.
        const qint64 id = add();
        AbstractDownloadPersistentInfo info = engine.rig.infos->info(id);
        info.createdBy = 0;
        engine.rig.infos->update(id, info);
        return id;
    }
    // Gives the running object behind a record, on which the tests read the commands and answers
    // that arrived. The cast yields null if the object is of another class.
    BuildingFakeDownload* live(qint64 id)
    {
        return qobject_cast<BuildingFakeDownload*>(engine.rig.manager->animateDownload(id).data());
    }

    UiFakeEngine engine;
    UiFakeDownloadsEngine downloads{engine};
    UiLocalContractEngine contract{engine};
    QSharedPointer<LocalUiDownloadsManager> mgr;
};

// The questions manager over the local downloads manager, as QML has it.
struct QuestionsRig : LocalMgrRig
{
    // Made on request and not as a member, so that a test can open questions before this manager
    // exists.
    std::unique_ptr<AbstractUiDownloadsFilesExistsActionsManager> makeQuestions()
    {
        return std::make_unique<AbstractUiDownloadsFilesExistsActionsManager>(mgr, infos);
    }
    // The question on display as "download/file", the same form key() builds, or "none" when there
    // is none.
    static QString shown(const AbstractUiDownloadsFilesExistsActionsManager& q)
    {
        const auto* r = q.pendingRequest();
        return r ? QString("%1/%2").arg(r->downloadId()).arg(r->fileIndex()) : QString("none");
    }
    QString answers(qint64 id) { return answersOf(live(id)); }
    // Two questions for one download and one for another, in this order. The wait lets the event
    // loop run, so they have reached the questions manager when this returns.
    void askA0A1B0(qint64 a, qint64 b)
    {
        contract.askFileExists(a, 0);
        contract.askFileExists(a, 1);
        contract.askFileExists(b, 0);
        QTest::qWait(10);
    }
    // Lists the answers the download received as "file:action" in order of arrival. Rename is 0,
    // overwrite 1 and abort 2, so "0:1 1:1" means both files are to be overwritten.
    static QString answersOf(BuildingFakeDownload* d)
    {
        QStringList list;
        for (const auto& [index, action] : d->fileExistsAnswers)
            list << QString("%1:%2").arg(index).arg(int(action));
        return list.join(' ');
    }

    // Built on the same keepers and change notifier as the manager. The base class is complete by
    // then, so its members can be used here.
    QSharedPointer<AbstractUiDownloadsInfos> infos = QSharedPointer<AbstractUiDownloadsInfos>::create(
        engine.rig.infos, engine.rig.runTime, QSharedPointer<TestParentSummInfoSource>::create(),
        downloads.infosChanger, QSharedPointer<TestScheduleRecordsKeeper>::create());
};

// Records the user-level operations as the topmost logics receive them.
class RecordingTopmostLogics : public AbstractDownloadsTopmostLogics
{
public:
    // The base gets only the record keeper and null for the rest. The overrides below just write
    // text and never call the base, so the nulls aren't used through them.
    explicit RecordingTopmostLogics(QSharedPointer<AbstractDownloadsInfosKeeper> infos)
        : AbstractDownloadsTopmostLogics(std::move(infos), nullptr, nullptr, nullptr)
    {
    }
    // Flags are written as 1 or 0 in parameter order: "start 5 1101" is by the user, with
    // children, not immediately, with post-finished tasks.
    void startDownload(qint64 id, bool byUser, bool children, bool immediately, bool postFinished) override
    {
        calls << QString("start %1 %2%3%4%5").arg(id).arg(byUser).arg(children).arg(immediately).arg(postFinished);
    }
    void restartDownload(qint64 id, bool byUser, bool children) override
    {
        calls << QString("restart %1 %2%3").arg(id).arg(byUser).arg(children);
    }
    void finalizeDownload(qint64 id, bool byUser) override { calls << QString("finalize %1 %2").arg(id).arg(byUser); }
    void stopDownload(qint64 id, bool byUser, bool noPostFinished) override
    {
        calls << QString("stop %1 %2%3").arg(id).arg(byUser).arg(noPostFinished);
    }
    void checkIfRemoteResourceChanged(qint64 id) override { calls << QString("check %1").arg(id); }
    // The ids are joined with commas, so one call for several downloads stays one entry: "remove
    // 9,8 11 ui".
    void removeDownloads(QList<qint64> ids, bool removeFiles, bool toTrash, QString reason) override
    {
        QStringList list;
        for (qint64 id : ids)
            list << QString::number(id);
        calls << QString("remove %1 %2%3 %4").arg(list.join(',')).arg(removeFiles).arg(toTrash).arg(reason);
    }
    QStringList calls;
};

// A downloads manager that passes the engine's applied answers to QML only.
class TwinDroppingDownloadsManager : public LocalUiDownloadsManager
{
public:
    // Breaks one rule of the contract on purpose: the signal for QML is still sent, its non-QML
    // twin is not.
    explicit TwinDroppingDownloadsManager(const LocalUiDownloadsManagerEngine& engine) : LocalUiDownloadsManager(engine)
    {
        auto* questions = engine.fileExistsActionRequiredManager.data();
        // The base constructor has already connected this signal. The null method removes whatever
        // this object has connected to it, so both the base's signals stop before the QML one is
        // added again.
        disconnect(questions, &AbstractDownloadsFileExistsActionRequiredManager::fileExistsActionApplied, this, nullptr);
        connect(questions, &AbstractDownloadsFileExistsActionRequiredManager::fileExistsActionApplied, this,
                [this](qlonglong id, int index, AbstractDownloadFileExistsAction action, AbstractError error) {
                    // The error lives on the stack, so the pointer sent along is valid only while
                    // the emit runs.
                    AbstractUiError uiError(error);
                    emit fileExistsActionApplied(id, index, AbstractDownloadsUi::DownloadFileExistsAction(action),
                                                 &uiError);
                });
    }
};

// The text QuestionsRig::shown() gives for a question, for comparing the two.
QString key(qint64 id, int index)
{
    return QString("%1/%2").arg(id).arg(index);
}

} // namespace

// Every test makes its own rig, so ids, records and open questions aren't carried over from one to
// the next.
class TstLocalUiDownloadsManager : public QObject
{
    Q_OBJECT
private slots:
    void keepsTheContract()
    {
        LocalMgrRig rig;
        // The check returns the text of a broken rule, and an empty string when the contract
        // holds.
        QCOMPARE(checkUiDownloadsManagerContract({rig.mgr.data(), &rig.contract}), QString());
    }

    // Tests the contract check itself: a manager with a known gap must be reported by the name of
    // exactly that rule. Otherwise the empty result in keepsTheContract would prove little.
    void aManagerDroppingTheTwinIsNamed()
    {
        LocalMgrRig rig;
        TwinDroppingDownloadsManager dropping(rig.downloads.localEngine());
        QCOMPARE(checkUiDownloadsManagerContract({&dropping, &rig.contract}),
                 "fileExistsActionApplied is followed by fileExistsActionApplied_nonQml");
    }

    // Compares three downloads that differ in one respect each: an ordinary one of the user, one
    // of the program's own, and one of the user's that cannot resume.
    void allStartsAndStopsAreTheUsersDownloadsOnly()
    {
        LocalMgrRig rig;
        const qint64 user = rig.add();
        const qint64 own = rig.addOwn();
        const qint64 noResume = rig.add();
        AbstractDownloadPersistentInfo info = rig.engine.rig.infos->info(noResume);
        info.resumeSupport = AbstractDownloadsUi::DownloadResumeSupportAbsent;
        rig.engine.rig.infos->update(noResume, info);
        // The live objects are fetched before the command is given, so that their command lists
        // record it.
        BuildingFakeDownload* u = rig.live(user);
        BuildingFakeDownload* o = rig.live(own);
        BuildingFakeDownload* n = rig.live(noResume);
        QVERIFY(u && o && n);

        rig.mgr->startAllDownloads();
        // Commands are checked only after the event loop has run for a while; this also gives a
        // wrong command time to show up.
        QTest::qWait(20);
        QVERIFY(u->commands.contains(AdcStart) && n->commands.contains(AdcStart));
        QVERIFY2(!o->commands.contains(AdcStart), "the program's own download was started");
        // Running, so that a stop reaches them.
        for (BuildingFakeDownload* d : {u, o, n}) {
            // Set before the query, so that the query stays open and the download counts as
            // running. The command list is emptied last, leaving only what the stops below add.
            d->holdQuery = true;
            d->doCommand(AdcQueryInfo);
            d->commands.clear();
        }

        // With true, downloads that cannot resume are spared, as a stop would lose their progress.
        // The call with false further down stops them too.
        rig.mgr->stopAllDownloads(true);
        QTest::qWait(20);
        QVERIFY(u->commands.contains(AdcStop));
        QVERIFY2(!n->commands.contains(AdcStop) && n->isRunning(), "a download that cannot resume was stopped");
        QVERIFY2(!o->commands.contains(AdcStop), "the program's own download was stopped");
        rig.mgr->stopAllDownloads(false);
        QTest::qWait(20);
        QVERIFY(n->commands.contains(AdcStop));
        QVERIFY(!o->commands.contains(AdcStop));
    }

    void operationsReachTheTopmostLogicsAsTheUsers()
    {
        LocalMgrRig rig;
        auto topmost = QSharedPointer<RecordingTopmostLogics>::create(rig.engine.rig.infos);
        LocalUiDownloadsManagerEngine engine = rig.downloads.localEngine();
        // The recorder has to be in the engine before the manager is built from it. The manager in
        // the rig keeps its own logics and isn't used here.
        engine.topmostLogics = topmost;
        LocalUiDownloadsManager mgr(engine);
        // Finished downloads with post-finished tasks: with an error, with
        // only the aborted-operation error (no error), and with none.
        const auto finishedWithTasks = [&](const AbstractError& error) {
            // Adds a download, rewrites its record as finished with the given last error, and
            // returns its id. The three differ only in that error.
            const qint64 id = rig.add();
            AbstractDownloadPersistentInfo info = rig.engine.rig.infos->info(id);
            info.flags |= 0x1 | 0x2 | 0x40;
            info.lastError = error;
            rig.engine.rig.infos->update(id, info);
            return id;
        };
        const qint64 failed = finishedWithTasks(AbstractError(404, "HttpError", "x,1"));
        const qint64 aborted = finishedWithTasks(AbstractError(4, "GenericError", "x,1"));
        const qint64 clean = finishedWithTasks({});

        mgr.startAllDownloadsWithPostFinishedTasks();
        // The download with the 404 error is left out. An aborted operation doesn't count as a
        // failure, so that one starts along with the one without an error.
        QCOMPARE(topmost->calls, (QStringList{QString("start %1 1101").arg(aborted), QString("start %1 1101").arg(clean)}));
        topmost->calls.clear();
        mgr.stopAllDownloadsWithPostFinishedTasks();
        // Stopping makes no such distinction: all three are stopped, in the order they were added.
        QCOMPARE(topmost->calls, (QStringList{QString("stop %1 11").arg(failed), QString("stop %1 11").arg(aborted),
                                              QString("stop %1 11").arg(clean)}));
        topmost->calls.clear();
        mgr.restartDownload(7);
        mgr.finalizeDownload(7);
        mgr.checkIfRemoteResourceChanged(7);
        // Ids arrive as loose variants: 9.0 and "8" are whole numbers and pass, "x" and 1.5 are
        // dropped. The rest goes on as one call with "ui" as the reason.
        mgr.removeDownloads({9.0, "8", "x", 1.5}, true, true);
        // No id is left here, so no call may be made at all, not even one with an empty list.
        mgr.removeDownloads({"x"}, false, false);
        QCOMPARE(topmost->calls, (QStringList{"restart 7 11", "finalize 7 1", "check 7", "remove 9,8 11 ui"}));
    }

    void autoStartPreventionAndMediaReadinessArePassedOn()
    {
        LocalMgrRig rig;
        // The preventer gets no other collaborators; the low battery switch added below is all
        // that can hold downloads back in this test.
        auto preventer = QSharedPointer<AbstractDownloadsAutoStartPreventer>::create(nullptr, nullptr, nullptr);
        auto lowBattery = QSharedPointer<QtToggleSwitchSimpleObject>::create();
        preventer->addPreventingSwitch(lowBattery, AbstractDownloadsUi::AspcLowBattery);
        LocalUiDownloadsManagerEngine engine = rig.downloads.localEngine();
        // Like the other engine parts, it must be set before the manager is built, because the
        // manager takes its signals from there.
        engine.autoStartPreventer = preventer;
        LocalUiDownloadsManager mgr(engine);
        QSignalSpy prevented(&mgr, &AbstractUiDownloadsManager::autoStartPreventedChanged);
        QSignalSpy culprit(&mgr, &AbstractUiDownloadsManager::autoStartPreventerCulpritChanged);
        QSignalSpy ready(&mgr, &AbstractUiDownloadsManager::mediaReadyToPlay);
        QVERIFY(!mgr.autoStartPrevented());
        lowBattery->setSwitchedOn(true);
        // The switch may take effect only after the event loop has run, so the state is polled
        // instead of read once.
        QTRY_VERIFY(mgr.autoStartPrevented());
        QCOMPARE(mgr.autoStartPreventerCulprit(), AbstractDownloadsUi::AspcLowBattery);
        // Only a lower bound: the test asks that listeners are told, not how often.
        QVERIFY(prevented.size() >= 1 && culprit.size() >= 1);
        // Read by name through the meta object, the way QML gets at it.
        QCOMPARE(mgr.property("autoStartPreventerCulprit").toInt(), int(AbstractDownloadsUi::AspcLowBattery));
        // Sent by the engine's manager, and expected from the local manager once, with both
        // numbers unchanged.
        emit rig.engine.rig.manager->mediaReadyToPlay(5, 2);
        QCOMPARE(ready.size(), 1);
        QCOMPARE(ready.at(0).at(0).toLongLong(), 5);
        QCOMPARE(ready.at(0).at(1).toInt(), 2);
        // Without a preventer nothing is held back.
        QVERIFY(!rig.mgr->autoStartPrevented());
        QCOMPARE(rig.mgr->autoStartPreventerCulprit(), AbstractDownloadsUi::AspcUnknown);
    }

    void addTrackersSendsTheTrimmedUrls()
    {
        LocalMgrRig rig;
        const qint64 id = rig.add();
        BuildingFakeDownload* d = rig.live(id);
        QVERIFY(d);
        // The text is cut into lines, each is trimmed and empty ones are dropped, so two urls
        // remain of it. The id comes as a double, as numbers from QML may, and "junk" is ignored.
        rig.mgr->doCustomCommand({double(id), "junk"}, "addTrackers",
                                 "udp://tracker.example:6969/announce\r\n\r\n   http://t2.example/announce  \r\n");
        // Only addTrackers has its argument reshaped. Other commands pass it on untouched, so the
        // spaces around "v" must survive.
        rig.mgr->doCustomCommand({id}, "other", QVariantMap{{"k", " v "}});
        QTest::qWait(10);
        // One entry per command: the "junk" id has neither added a command nor stopped one.
        QCOMPARE(d->customCommands.size(), 2);
        QCOMPARE(d->customCommands.at(0).first.toString(), "addTrackers");
        QCOMPARE(d->customCommands.at(0).second.toStringList(),
                 (QStringList{"udp://tracker.example:6969/announce", "http://t2.example/announce"}));
        QCOMPARE(d->customCommands.at(1).second.toMap(), (QVariantMap{{"k", " v "}}));
    }

    void opensFromTheEventLoopOnly()
    {
        LocalMgrRig rig;
        const qint64 one = rig.add({fileNamed("movie.mkv")});
        const qint64 notCreated = rig.add({fileNamed("later.mkv", false)});
        auto opener = QSharedPointer<RecordingFileOpener>::create();
        // The opener is shared by the whole process. It is replaced before the first call and
        // reset once the queued opening has run, so that later tests don't use the recorder.
        QtAbstractFileOpener::setInstance(opener);
        rig.mgr->openDownload(one, -1);
        // This file was never created, so the request must end without a call to the opener, even
        // after the event loop has run.
        rig.mgr->openDownload(notCreated, -1);
        QVERIFY2(opener->calls.isEmpty(), "opened inside the caller's call");
        QTest::qWait(10);
        QtAbstractFileOpener::setInstance({});
        const QString folder = rig.engine.rig.infos->info(one).destination.path;
        // The path joins the record's folder with the file's name. A single entry also proves that
        // the file which was not created was left alone.
        QCOMPARE(opener->calls, QStringList{"url " + QUrl::fromLocalFile(folder + "/movie.mkv").toString()});
    }

    void questionsComeOneAtATimeInOrder()
    {
        QuestionsRig rig;
        const qint64 a = rig.add();
        const qint64 b = rig.add();
        auto questions = rig.makeQuestions();
        QSignalSpy required(questions.get(), &AbstractUiDownloadsFilesExistsActionsManager::actionRequired);
        rig.contract.askFileExists(a, 0);
        rig.contract.askFileExists(a, 1);
        rig.contract.askFileExists(b, 0);
        QTest::qWait(10);
        // Three questions are open, but only the first is announced; the others wait for their
        // turn.
        QCOMPARE(required.size(), 1);
        QCOMPARE(QuestionsRig::shown(*questions), key(a, 0));

        questions->submitAction(a, 0, AbstractDownloadsUi::DfeaRename, false);
        // Read right after the submit, without the event loop: the next question takes the place
        // of the answered one within the call.
        QCOMPARE(QuestionsRig::shown(*questions), key(a, 1));
        questions->submitAction(a, 1, AbstractDownloadsUi::DfeaRename, false);
        QCOMPARE(QuestionsRig::shown(*questions), key(b, 0));
        questions->submitAction(b, 0, AbstractDownloadsUi::DfeaOverwrite, false);
        // The answers travel to the downloads through the event loop, so they are checked only
        // after this wait.
        QTest::qWait(10);
        QCOMPARE(QuestionsRig::shown(*questions), "none");
        // One signal for each question at the moment it was shown.
        QCOMPARE(required.size(), 3);
        QCOMPARE(rig.answers(a), "0:0 1:0");
        QCOMPARE(rig.answers(b), "0:1");
        // Nothing may stay open in the downloads manager either, or a questions manager made later
        // would show old questions again.
        QCOMPARE(rig.mgr->pendingFileExistsActionRequiredCount(), 0);
    }

    void aRememberedOverwriteAnswersTheRestOfTheDownload()
    {
        QuestionsRig rig;
        const qint64 a = rig.add();
        const qint64 b = rig.add();
        auto questions = rig.makeQuestions();
        rig.askA0A1B0(a, b);
        // The last argument asks to remember the choice. It answers file 1 of the same download
        // unasked, but leaves the other download's question for the user.
        questions->submitAction(a, 0, AbstractDownloadsUi::DfeaOverwrite, true);
        QTest::qWait(10);
        QCOMPARE(rig.answers(a), "0:1 1:1");
        // The choice is also stored with the download, so it outlasts the questions that were open
        // at the time.
        QCOMPARE(rig.live(a)->info().existingFileReaction, int(AbstractDownloadsUi::DefrOverwrite));
        QCOMPARE(QuestionsRig::shown(*questions), key(b, 0));
        QCOMPARE(rig.answers(b), "");
    }

    void abortAnswersAllOfTheDownload()
    {
        QuestionsRig rig;
        const qint64 a = rig.add();
        const qint64 b = rig.add();
        auto questions = rig.makeQuestions();
        rig.askA0A1B0(a, b);
        // Abort covers the whole download even without remember: both of its files get action 2
        // from one submit.
        questions->submitAction(a, 0, AbstractDownloadsUi::DfeaAbort, false);
        QTest::qWait(10);
        QCOMPARE(rig.answers(a), "0:2 1:2");
        // In contrast to a remembered overwrite, no reaction is stored.
        QCOMPARE(rig.live(a)->info().existingFileReaction, 0);
        QCOMPARE(QuestionsRig::shown(*questions), key(b, 0));
        // Not an answer: the question stays.
        questions->submitAction(b, 0, AbstractDownloadsUi::DownloadFileExistsAction(9), false);
        // 9 is none of the known actions, so it must neither reach the download nor move the queue
        // on.
        QCOMPARE(QuestionsRig::shown(*questions), key(b, 0));
        QCOMPARE(rig.answers(b), "");
    }

    void theEnginesOwnAnswerAfterItsLimitClearsTheQuestion()
    {
        QuestionsRig rig;
        const qint64 a = rig.add();
        auto questions = rig.makeQuestions();
        QSignalSpy applied(questions.get(), &AbstractUiDownloadsFilesExistsActionsManager::actionApplied);
        rig.contract.askFileExists(a, 0);
        QTest::qWait(10);
        QCOMPARE(QuestionsRig::shown(*questions), key(a, 0));
        // The engine's clock is a plain number here, moved by hand and followed by a tick. After
        // 79 the question still stands; 2 more make 81 and pass the limit, so the test needs no
        // real waiting.
        rig.downloads.now += 79;
        rig.downloads.tickFileExists();
        QCOMPARE(QuestionsRig::shown(*questions), key(a, 0));
        rig.downloads.now += 2;
        rig.downloads.tickFileExists();
        QTest::qWait(10);
        // The engine chose rename by itself, which keeps the existing file.
        QCOMPARE(rig.answers(a), "0:0");
        // The questions manager must report an answer it did not give, and drop the question, or
        // the user would be asked about something already settled.
        QCOMPARE(applied.size(), 1);
        QCOMPARE(applied.at(0).at(0).toLongLong(), a);
        QCOMPARE(applied.at(0).at(2).toInt(), int(AbstractDownloadsUi::DfeaRename));
        QCOMPARE(QuestionsRig::shown(*questions), "none");
    }

    void questionsOpenBeforeTheManagerAreQueued()
    {
        QuestionsRig rig;
        const qint64 a = rig.add();
        const qint64 b = rig.add();
        rig.contract.askFileExists(a, 1);
        rig.contract.askFileExists(b, 0);
        QTest::qWait(10);
        // Built after the questions were asked, so it has to collect the open ones from the
        // downloads manager; their signals have already passed.
        auto questions = rig.makeQuestions();
        QCOMPARE(QuestionsRig::shown(*questions), key(a, 1));
        questions->submitAction(a, 1, AbstractDownloadsUi::DfeaRename, false);
        QCOMPARE(QuestionsRig::shown(*questions), key(b, 0));
        // An answer for a download without questions only moves on.
        questions->submitAction(a, 1, AbstractDownloadsUi::DfeaRename, false);
        QCOMPARE(QuestionsRig::shown(*questions), key(b, 0));
        // Still one entry: the repeated submit did not send the download a second answer.
        QCOMPARE(rig.answers(a), "1:0");
    }
};

QTEST_MAIN(TstLocalUiDownloadsManager)
#include "tst_localuidownloadsmanager.moc"
