/*
 * Tests the chain that keeps the application from quitting while some work would be lost. A guard
 * switch reads the downloads tracker and the files remover, a quit question is asked only while
 * that guard is on, and a session-end handler puts the same question when the desktop logs out.
 * The tests write records, live states and lock reasons into the keepers and read the outcome as
 * the guard's list of descriptions. Changes that pass through the tracker are polled for with QTRY
 * macros, while the remover's signal must take effect within the emit itself.
 */
#include <QSignalSpy>
#include <QtTest>

#include "core/appdenyshutdownifhasopswithnoresumesupportswitch.h"
#include "core/appquitconfirmationatosshutdownmanager.h"
#include "core/appquitconfirmationuimanager.h"
#include "core/appuicoremodule.h"
#include "inet/qt/download/manager/abstractdownloadsinfoskeeper.h"
#include "inet/qt/download/manager/abstractdownloadsruntimeinfoskeeper.h"
#include "inet/qt/download/manager/abstractdownloadstracker.h"
#include "inet/qt/download/services/abstractdownloadsfilesremover.h"

namespace {
// The engine's real keepers and tracker, filled by the test.
struct GuardFixture
{
    // Members are initialised in the order they are declared, so this order is binding: the
    // tracker needs both keepers, and the guard needs the tracker and the remover. Moving guardPtr
    // further up would hand it pointers that are not yet constructed.
    QSharedPointer<AbstractDownloadsInfosKeeper> infos = QSharedPointer<AbstractDownloadsInfosKeeper>::create();
    QSharedPointer<AbstractDownloadsRunTimeInfosKeeper> runTime =
        QSharedPointer<AbstractDownloadsRunTimeInfosKeeper>::create();
    QSharedPointer<AbstractDownloadsTracker> tracker = QSharedPointer<AbstractDownloadsTracker>::create(
        infos, runTime, nullptr, AbstractDownloadsTracker::ExcludeFn());
    QSharedPointer<AbstractDownloadsFilesRemover> remover = QSharedPointer<AbstractDownloadsFilesRemover>::create(nullptr);
    QSharedPointer<AppDenyShutdownIfHasOpsWithNoResumeSupportSwitch> guardPtr =
        QSharedPointer<AppDenyShutdownIfHasOpsWithNoResumeSupportSwitch>::create(tracker, remover);
    // Shorthand for the object that guardPtr owns. It dangles if guardPtr is reset and no other
    // owner is left.
    AppDenyShutdownIfHasOpsWithNoResumeSupportSwitch& guard = *guardPtr;

    // resumeSupport 2: the server cannot resume.
    void addDownloads(const QList<qint64>& ids, int resumeSupport)
    {
        // All records go into one hash and over in a single reset, so a test names all of its ids
        // in one call.
        AbstractDownloadsInfosKeeper::InfosHash records;
        for (qint64 id : ids) {
            auto record = QSharedPointer<AbstractDownloadPersistentInfo>::create();
            record->resumeSupport = resumeSupport;
            records.insert(id, record);
        }
        infos->reset(records);
    }
    // Sets the running flag and the transfer task together. Whether such a transfer counts for the
    // guard then depends on the resumeSupport given to addDownloads: 2 makes it count, 1 does not.
    void transfer(qint64 id)
    {
        AbstractDownloadLiveState live;
        live.running = true;
        live.tasks = AdtTransfer;
        runTime->setLiveState(id, live);
    }
};

// What the session manager saw of one commit-data request.
class RecordingSessionEnd : public AppQuitConfirmationAtOsShutdownManager::SessionEnd
{
public:
    explicit RecordingSessionEnd(bool interaction) : m_interaction(interaction) {}
    bool allowsInteraction() override { return m_interaction; }
    void release() override { calls << "release"; }
    void cancel() override { calls << "cancel"; }
    // Kept in call order, because the declined case must show release before cancel.
    QStringList calls;

private:
    bool m_interaction;
};
} // namespace

class TstAppShutdownGuard : public QObject
{
    Q_OBJECT

private slots:
    void listsUnresumableWorkInOrder()
    {
        GuardFixture f;
        QVERIFY(!f.guard.isSwitchedOn());
        QSignalSpy changed(&f.guard, &QtToggleSwitchObject::switchedOnChanged);
        // All three downloads lack resume support, but each is counted once, under what it is
        // doing now. Id 1 transfers and gives the "(1)" of the first line; ids 2 and 3 are locked
        // by moveFiles and give "Moving files (2)."
        f.addDownloads({1, 2, 3}, 2);
        f.transfer(1);
        f.runTime->setLockReason(2, "moveFiles");
        f.runTime->setLockReason(3, "moveFiles");
        QTRY_COMPARE(f.guard.operationsDescriptions(),
                     (QStringList{"Downloads with no resume support (1).", "Moving files (2)."}));
        QVERIFY(f.guard.isSwitchedOn());
        // The switch went from off to on, yet two or more signals are expected: listeners are also
        // told when the descriptions change while it stays on.
        QVERIFY(changed.count() >= 2);

        // The test emits the remover's signal itself, so nothing is deleted. The next check does
        // not wait, which means the guard has to update inside this call.
        emit f.remover->running(true);
        QCOMPARE(f.guard.operationsDescriptions().last(), QString("Deleting files."));
        emit f.remover->running(false);
        QCOMPARE(f.guard.operationsDescriptions().size(), 2);
    }

    void tasksThatRestartThemselvesDoNotCount()
    {
        GuardFixture f;
        f.addDownloads({1, 2, 3}, 1);
        f.transfer(1); // resumable
        f.runTime->setLockReason(2, "virusCheck");
        f.runTime->setLockReason(3, "calculateHash");
        // Waits until the tracker has taken in the work. Without this, the empty list checked next
        // would pass merely because nothing had arrived yet.
        QTRY_VERIFY(f.tracker->runningTasksIds().size() == 2);
        QCOMPARE(f.guard.operationsDescriptions(), QStringList());
        QVERIFY(!f.guard.isSwitchedOn());
    }

    void removerAloneSwitchesOnUntilTrackerIsGone()
    {
        GuardFixture f;
        QSignalSpy changed(&f.guard, &QtToggleSwitchObject::switchedOnChanged);
        emit f.remover->running(true);
        QCOMPARE(changed.count(), 1);
        QCOMPARE(f.guard.operationsDescriptions(), QStringList{"Deleting files."});
        // The remover never reported that it finished, but once the tracker is gone the guard must
        // report no work and be off. A guard that outlives the engine therefore cannot block
        // quitting.
        f.tracker.reset();
        QCOMPARE(f.guard.operationsDescriptions(), QStringList());
        QVERIFY(!f.guard.isSwitchedOn());
    }

    void quitAsksOnceWhileUnresumableWorkRuns()
    {
        GuardFixture f;
        AppQuitConfirmationUiManager quit(f.guardPtr);
        QSignalSpy results(&quit, &AppQuitConfirmationUiManager::confirmationResult);

        // Nothing to lose: no question, the answer is yes at once.
        int asked = 0;
        bool answer = false;
        QString message;
        // The slot runs inside requestConfirmation and answers there, so the result is already in
        // the spy when that call returns. It reads answer by reference, which lets later steps
        // change the reply. A failed QVERIFY in here leaves only the lambda, and then no answer is
        // reported.
        connect(&quit, &AppQuitConfirmationUiManager::confirmationRequested, &quit, [&](bool forceSync, QString text) {
            ++asked;
            message = text;
            QVERIFY(forceSync);
            quit.reportConfirmationRequestResult(answer);
        });
        QVERIFY(!quit.needsConfirmation());
        quit.requestConfirmation(true);
        QCOMPARE(asked, 0);
        // takeFirst also empties the spy, so each later step sees only its own result.
        QCOMPARE(results.takeFirst().at(0).toBool(), true);

        f.addDownloads({1, 2}, 2);
        f.transfer(1);
        f.runTime->setLockReason(2, "moveFiles");
        QTRY_VERIFY(quit.needsConfirmation());

        quit.requestConfirmation(true);
        QCOMPARE(asked, 1);
        QCOMPARE(message, QString("There are operations with no resume capability in progress:\n\n"
                                  "Downloads with no resume support (1).\nMoving files (1)."));
        // A no is not remembered: the guard is still on, so the next request asks again.
        QCOMPARE(results.takeFirst().at(0).toBool(), false);
        QVERIFY(quit.needsConfirmation());

        answer = true;
        quit.requestConfirmation(true);
        QCOMPARE(asked, 2);
        QCOMPARE(results.takeFirst().at(0).toBool(), true);
        QVERIFY(quit.isConfirmed());
        QVERIFY(!quit.needsConfirmation());

        // A yes holds for the process's life, and a later no does not undo it.
        quit.requestConfirmation(true);
        QCOMPARE(asked, 2);
        // Reporting a no after the yes must still leave true as the newest result, hence last().
        quit.reportConfirmationRequestResult(false);
        QCOMPARE(results.last().at(0).toBool(), true);
    }

    void nobodyToAskMeansYes()
    {
        GuardFixture f;
        AppQuitConfirmationUiManager quit(f.guardPtr);
        // The spy listens to the result and not to confirmationRequested, so the question still
        // has no listener.
        QSignalSpy results(&quit, &AppQuitConfirmationUiManager::confirmationResult);
        f.addDownloads({1}, 2);
        f.transfer(1);
        QTRY_VERIFY(quit.needsConfirmation());
        // With no one connected to the question, no answer could come. The manager must answer yes
        // by itself, exactly once, or quitting would hang.
        quit.requestConfirmation(false);
        QCOMPARE(results.count(), 1);
        QCOMPARE(results.at(0).at(0).toBool(), true);
    }

    void sessionEndAsksWhileUnresumableWorkRuns_data()
    {
        // The calls column lists what the session must have received, in order. An empty list
        // means that the handler neither released nor cancelled anything.
        QTest::addColumn<bool>("running");
        QTest::addColumn<bool>("interaction");
        QTest::addColumn<int>("answer"); // -1: nobody listens
        QTest::addColumn<int>("asked");
        QTest::addColumn<QStringList>("calls");
        QTest::newRow("nothing running") << false << true << 0 << 0 << QStringList();
        QTest::newRow("no interaction allowed") << true << false << 0 << 0 << QStringList();
        // The interaction is given back before the logout is cancelled. Release is also expected
        // in the two rows below, where the logout goes on.
        QTest::newRow("declined") << true << true << 0 << 1 << QStringList{"release", "cancel"};
        QTest::newRow("accepted") << true << true << 1 << 1 << QStringList{"release"};
        QTest::newRow("nobody to ask") << true << true << -1 << 0 << QStringList{"release"};
    }
    void sessionEndAsksWhileUnresumableWorkRuns()
    {
        QFETCH(bool, running);
        QFETCH(bool, interaction);
        QFETCH(int, answer);
        QFETCH(int, asked);
        QFETCH(QStringList, calls);
        GuardFixture f;
        auto quit = QSharedPointer<AppQuitConfirmationUiManager>::create(f.guardPtr);
        AppQuitConfirmationAtOsShutdownManager sessionEnd(quit);
        int questions = 0;
        // The row with answer -1 connects nothing, which is how it gets a question without a
        // listener.
        if (answer >= 0) {
            connect(quit.data(), &AppQuitConfirmationUiManager::confirmationRequested, quit.data(),
                    [&](bool forceSync, QString) {
                        ++questions;
                        QVERIFY(forceSync);
                        quit->reportConfirmationRequestResult(answer == 1);
                    });
        }
        if (running) {
            f.addDownloads({1}, 2);
            f.transfer(1);
            // handleSessionEnd is checked right after it returns, so the guard must be on before
            // the call.
            QTRY_VERIFY(f.guard.isSwitchedOn());
        }
        RecordingSessionEnd session(interaction);
        sessionEnd.handleSessionEnd(session);
        QCOMPARE(questions, asked);
        QCOMPARE(session.calls, calls);

        // A yes holds for a second request of the same logout.
        if (answer == 1) {
            // Interaction is allowed here, yet no release is expected: the earlier yes ends the
            // matter before any interaction is used. The count stays at 1 from the first request.
            RecordingSessionEnd again(true);
            sessionEnd.handleSessionEnd(again);
            QCOMPARE(questions, 1);
            QCOMPARE(again.calls, QStringList());
        }
    }

    void uiCoreModuleJoinsGuardAndQuestion()
    {
        GuardFixture f;
        AppUiCoreModule module(f.tracker, f.remover);
        QSignalSpy running(&module, &QtAbstractModule::initializeRunning);
        module.initialize(true);
        // Both signals must have come by the time initialize returns, as no event loop runs in
        // between.
        QCOMPARE(running.count(), 2);
        QVERIFY(module.shutdownGuard() && module.quitConfirmation() && module.sessionEndConfirmation());
        QVERIFY(!module.quitConfirmation()->needsConfirmation());
        // The module builds its own guard, separate from the fixture's, but on the same remover,
        // so this one signal reaches it.
        emit f.remover->running(true);
        QVERIFY(module.quitConfirmation()->needsConfirmation());
        QCOMPARE(module.shutdownGuard()->operationsDescriptions(), QStringList{"Deleting files."});
        // Turning the module off clears all three accessors, so callers have to check them for
        // null afterwards.
        module.initialize(false);
        QVERIFY(!module.shutdownGuard() && !module.quitConfirmation() && !module.sessionEndConfirmation());
    }
};

QTEST_MAIN(TstAppShutdownGuard)
#include "tst_appshutdownguard.moc"
