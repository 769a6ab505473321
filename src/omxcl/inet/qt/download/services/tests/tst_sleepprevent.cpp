// Sleep prevention while downloading: the real downloads tracker over real
// keepers, the real sleep-prevention object over a recording back end.
#include "abstractdownloadsosautosleepprevent.h"
#include "inet/qt/download/abstractdownloadsschedulerecordskeeper.h"
#include "inet/qt/download/manager/abstractdownloadsinfoskeeper.h"
#include "inet/qt/download/manager/abstractdownloadsruntimeinfoskeeper.h"
#include "inet/qt/download/manager/abstractdownloadstracker.h"
#include "os/power/qtosautomaticsleepprevent.h"
#include "recordingpowerbackends.h"
#include "testparentsumminfosource.h"

#include <QTest>

namespace {

// Members are initialised in declaration order, which this wiring relies on: the tracker is built
// from the two keepers above it, and prevent comes last because it takes os, tracker and
// schedules. Moving one of them below its user would hand over a null pointer.
struct SleepRig
{
    QSharedPointer<AbstractDownloadsInfosKeeper> infos = QSharedPointer<AbstractDownloadsInfosKeeper>::create();
    QSharedPointer<AbstractDownloadsRunTimeInfosKeeper> runTime =
        QSharedPointer<AbstractDownloadsRunTimeInfosKeeper>::create();
    QSharedPointer<AbstractDownloadsTracker> tracker = QSharedPointer<AbstractDownloadsTracker>::create(
        infos, runTime, QSharedPointer<TestParentSummInfoSource>::create(), AbstractDownloadsTracker::ExcludeFn());
    QSharedPointer<AbstractDownloadsScheduleRecordsKeeper> schedules =
        QSharedPointer<AbstractDownloadsScheduleRecordsKeeper>::create();
    QSharedPointer<RecordingSleepInhibitor> inhibitor = QSharedPointer<RecordingSleepInhibitor>::create();
    QSharedPointer<QtOsAutomaticSleepPrevent> os =
        QSharedPointer<QtOsAutomaticSleepPrevent>::create(QStringLiteral("vlt"), inhibitor);
    AbstractDownloadsOsAutoSleepPrevent prevent{os, tracker, schedules};

    // The tracker's delayed calls run on the spot, whatever delay it asks for, so a change in live
    // state is worked through without waiting for that delay.
    SleepRig() { tracker->setDelayedCallStarter([](int, QObject*, std::function<void()> call) { call(); }); }

    void add(qint64 id, bool finished, int resumeSupport = 1)
    {
        AbstractDownloadPersistentInfo info;
        // Bit 0x2 is the one difference between a finished and an unfinished record here; both
        // carry 0x1.
        info.flags = finished ? 0x3 : 0x1;
        info.resumeSupport = resumeSupport;
        infos->add(id, info);
    }
    void run(qint64 id, bool running, bool transferring = true)
    {
        AbstractDownloadLiveState live;
        live.running = running;
        // A stopped download has no task, so transferring matters only together with running.
        live.tasks = running && transferring ? quint64(AdtTransfer) : 0;
        runTime->setLiveState(id, live);
    }
    // The back end's calls since the last look.
    QStringList calls() { return std::exchange(inhibitor->calls, {}); }
};

// One element each, so a comparison also fails when the back end is called twice for one change.
// The middle part is the name handed to os in the rig.
const QStringList kPrevents{QStringLiteral("acquire:vlt:")};
const QStringList kAllows{QStringLiteral("release")};

} // namespace

class TestSleepPrevent : public QObject
{
    Q_OBJECT
private slots:
    void runningUnfinishedDownloadsPreventSleep()
    {
        SleepRig rig;
        rig.add(1, false);
        rig.add(2, true);
        rig.run(1, true);
        QCOMPARE(rig.calls(), QStringList()); // nothing is decided before it is enabled
        rig.prevent.setEnabled(true);
        QCOMPARE(rig.calls(), kPrevents);
        // Prevention is already on: enabling again, evaluating again and starting a finished
        // download must not acquire a second time.
        rig.prevent.setEnabled(true);
        rig.prevent.updatePreventSleepState();
        rig.run(2, true);
        QCOMPARE(rig.calls(), QStringList());
        rig.run(1, false);
        // The polling macro evaluates its expression repeatedly and calls() empties the log each
        // time, so the list itself is compared here.
        QTRY_COMPARE(rig.inhibitor->calls, kAllows); // a seeding finished download alone lets it sleep
        // The polling left the release in the log; without this it would turn up in the next
        // comparison.
        rig.calls();
        // Download 2 is finished and still running, so counting finished ones is enough to acquire
        // again.
        rig.prevent.setIgnoreFinished(false);
        QCOMPARE(rig.calls(), kPrevents);
        rig.prevent.setEnabled(false);
        QCOMPARE(rig.calls(), kAllows);
        // Disabled, nothing counts; the other flags kept their values.
        rig.run(1, true);
        rig.prevent.updatePreventSleepState();
        QCOMPARE(rig.calls(), QStringList());
        rig.prevent.setEnabled(true);
        QCOMPARE(rig.calls(), kPrevents);
    }

    void anyScheduleKeepsTheComputerAwake()
    {
        SleepRig rig;
        rig.prevent.setEnabled(true);
        QCOMPARE(rig.calls(), QStringList());
        rig.schedules->setRecord(5, {1, 600, 720});
        QCOMPARE(rig.calls(), kPrevents);
        // The second schedule is set before the first goes, so there is one at every moment and
        // the back end hears nothing. The other order would release and acquire again.
        rig.schedules->setRecord(6, {2, 600, 720});
        rig.schedules->remove(5);
        QCOMPARE(rig.calls(), QStringList());
        rig.schedules->remove(6);
        QCOMPARE(rig.calls(), kAllows);
        rig.schedules->setRecords({{7, {1, 0, 0}}});
        QCOMPARE(rig.calls(), kPrevents);
        // Record 7 is still there; only the switch changed, and that alone releases.
        rig.prevent.setIncludingScheduled(false);
        QCOMPARE(rig.calls(), kAllows);
    }

    // With ignore-resume-support only transfers that would start over count;
    // finished ones play no part then, schedules still do.
    void onlyNonResumableTransfersWhenResumeSupportIsIgnored()
    {
        SleepRig rig;
        rig.add(1, false, 1);
        // Download 2 is the one that meets both conditions, unfinished and resumeSupport 2.
        // Download 1 fails on the resume value and download 3 on being finished.
        rig.add(2, false, 2);
        rig.add(3, true, 2);
        rig.prevent.setIgnoreDownloadsWithResumeSupport(true);
        rig.prevent.setIgnoreFinished(false);
        rig.prevent.setEnabled(true);
        rig.run(1, true);
        rig.run(3, true);
        rig.prevent.updatePreventSleepState();
        QCOMPARE(rig.calls(), QStringList());
        rig.run(2, true, false); // running, not transferring yet
        rig.prevent.updatePreventSleepState();
        QCOMPARE(rig.calls(), QStringList());
        rig.run(2, true);
        rig.prevent.updatePreventSleepState();
        QCOMPARE(rig.calls(), kPrevents);
        // The set of such transfers is not signalled: the next evaluation sees it.
        rig.run(2, false);
        rig.prevent.updatePreventSleepState();
        QCOMPARE(rig.calls(), kAllows);
        // No evaluation is asked for here: unlike the transfers, a schedule change takes effect by
        // itself in this mode too.
        rig.schedules->setRecord(9, {1, 60, 120});
        QCOMPARE(rig.calls(), kPrevents);
    }
};

QTEST_GUILESS_MAIN(TestSleepPrevent)
#include "tst_sleepprevent.moc"
