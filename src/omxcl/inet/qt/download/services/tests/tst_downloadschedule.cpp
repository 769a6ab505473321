// Weekly schedules: the window arithmetic on the local wall clock of a zone
// with daylight saving, the records on a real SQLite file, the scheduler on
// the real downloads manager, and the closest go-off time handed to a
// recording app-start scheduler.
#include "abstractappstartscheduler.h"
#include "abstractdownloadsscheduler.h"
#include "abstractdownloadsschedulerecordsclosestgoofftimecalculator.h"
#include "abstractdownloadsschedulerecordsserializer.h"
#include "appstartschedulerbydownloadsscheduler.h"
#include "inet/qt/download/abstractdownloadsschedulerecordskeeper.h"
#include "inet/qt/download/manager/downloadsmanagerdownloadsinfoschanger.h"
#include "managerrig.h"
#include "testdatabase.h"
#include "qtappdefaultlogger.h"
#include "qtapplogger.h"
#include "testlogcapture.h"

#include <QSignalSpy>
#include <QTest>
#include <ctime>

namespace {

// The bit in a download's flags that the scheduler takes away when a window closes and gives back
// when it opens.
constexpr quint64 kScheduleAllowed = 0x4;
// Days form a bit mask with Monday as the lowest bit: 1 is Monday, 4 Wednesday, 64 Sunday, and a
// whole week is 127. Days combine with |, so Monday and Sunday together are 65.
constexpr int kMonday = 1, kWednesday = 4, kSunday = 64;

// The text carries no offset, so it is read as local time. It means Berlin only after
// initTestCase() has set the zone, so no such date may be built before that, for instance in a
// global.
QDateTime berlin(const QString& text)
{
    return QDateTime::fromString(text, Qt::ISODate);
}

// Writes each call down as one string, "task:seconds" for a start and "cancel:task" for a
// cancellation, so a test compares the whole sequence at once.
class ScheduleRecordingAppStart : public AbstractAppStartScheduler
{
public:
    QStringList calls;
    // Returned by both methods; a test sets it to false to play a system that refuses the request.
    bool answer = true;
    bool scheduleAppStart(const QString& taskId, qint64 startTime) override
    {
        calls << taskId + ':' + QString::number(startTime);
        return answer;
    }
    bool cancelScheduleAppStart(const QString& taskId) override
    {
        calls << "cancel:" + taskId;
        return answer;
    }
};

// The downloads manager with a parent (10) of two children (11, 12) and a
// lone download (20), all allowed to start; schedules on a database file.
struct ScheduleRig
{
    // Declared first and therefore destroyed last: the serializer writes its pending changes when
    // it goes, and the database must still be there for that.
    TestDatabase database;
    ManagerRig rig;
    // The scheduler's clock returns this member, so a test opens or closes a window by assigning a
    // new time and calling applyToAll().
    QDateTime now = berlin("2024-06-10T09:00:00"); // a Monday
    QSharedPointer<AbstractDownloadsScheduleRecordsKeeper> records =
        QSharedPointer<AbstractDownloadsScheduleRecordsKeeper>::create();
    QSharedPointer<AbstractDownloadsScheduleRecordsSerializer> serializer;
    QSharedPointer<AbstractDownloadsScheduler> scheduler;

    ScheduleRig()
    {
        // The records and their parent relation are stored before rig.start(), so the manager
        // begins with the complete tree.
        for (qint64 id : {10, 11, 12, 20})
            rig.store(id, ManagerRig::record(0x1 | kScheduleAllowed));
        rig.parentOf(10, {11, 12});
        rig.configure = [](BuildingFakeDownload& d) { d.holdQuery = true; };
        rig.start();
        serializer = QSharedPointer<AbstractDownloadsScheduleRecordsSerializer>::create(database.db(), records);
        // Created last, when the records, the serializer and the manager are ready. Its clock
        // captures this rig by pointer, so the rig has to stay where it was built.
        scheduler = QSharedPointer<AbstractDownloadsScheduler>::create(
            records, QSharedPointer<DownloadsManagerDownloadsInfosChanger>::create(rig.infos, rig.manager),
            rig.manager, rig.infos, nullptr, [this] { return now; });
    }
    // A live download is asked first and the stored info only when there is none, since a live one
    // carries its own copy of the record.
    bool allowed(qint64 id) const
    {
        const BuildingFakeDownload* d = rig.live(id);
        return (d ? d->record : rig.infos->info(id)).flags & kScheduleAllowed;
    }
    void run(qint64 id)
    {
        rig.manager->doDownloadCommand(id, AdcQueryInfo);
        // QVERIFY in a helper returns from the helper only. The test is marked as failed, but its
        // remaining lines still run.
        QVERIFY(rig.live(id) && rig.live(id)->isRunning());
    }
};

} // namespace

class TestDownloadSchedule : public QObject
{
    Q_OBJECT
private slots:
    // Sets the zone before any date is built. The comparison proves that the system really knows
    // it: on 31 March 2024 the clock jumps from 02:00 to 03:00, so 03:30 is already two hours
    // ahead of UTC, 7200 s. Without the zone's data the daylight saving rows would mean nothing.
    void initTestCase()
    {
        qputenv("TZ", "Europe/Berlin");
        tzset();
        QCOMPARE(berlin("2024-03-31T03:30:00").offsetFromUtc(), 7200);
    }

    // Times are minutes after midnight: 600 is 10:00, 720 is 12:00, 1320 is 22:00. The result is
    // real elapsed seconds until the window opens, 0 when it is open and -1 for a record out of
    // range.
    void secondsToGoOff_data()
    {
        QTest::addColumn<QDateTime>("now");
        QTest::addColumn<int>("days");
        QTest::addColumn<int>("fromTime");
        QTest::addColumn<int>("toTime");
        QTest::addColumn<qint64>("seconds");
        const qint64 h = 3600;
        // 9 hours are left of Monday, then 24 of Tuesday and 10 of Wednesday: 43.
        QTest::newRow("Monday 15:00 to Wednesday 10:00")
            << berlin("2024-06-10T15:00:00") << kWednesday << 600 << 720 << 43 * h;
        // Seconds count too: 29 min 40 s remain, which is 1780 s.
        QTest::newRow("Monday 09:30:20 to 10:00") << berlin("2024-06-10T09:30:20") << kMonday << 600 << 720
                                                  << qint64(1780);
        // Today's window is over, so the next one is a week after this morning's: 7 * 24 - 3 = 165
        // hours, the same as 6 * 24 + 21.
        QTest::newRow("Monday 13:00, window over") << berlin("2024-06-10T13:00:00") << kMonday << 600 << 720
                                                   << (6 * 24 + 21) * h;
        // By the wall clock it is 43 hours from Saturday 15:00 to Monday 10:00, but this Sunday
        // has only 23 hours, so 42 pass.
        QTest::newRow("across spring forward") << berlin("2024-03-30T15:00:00") << kMonday << 600 << 720 << 42 * h;
        // The same 43 hours on the wall clock, with a Sunday of 25 hours: 44 pass.
        QTest::newRow("across fall back") << berlin("2024-10-26T15:00:00") << kMonday << 600 << 720 << 44 * h;
        // The start, 02:30, does not exist on this day. The window opens at the first moment after
        // the gap, 03:00 summer time, which is one real hour after 01:00.
        QTest::newRow("inside the skipped hour") << berlin("2024-03-31T01:00:00") << kSunday << 150 << 300 << h;
        QTest::newRow("open now") << berlin("2024-06-10T10:30:00") << kMonday << 600 << 720 << qint64(0);
        QTest::newRow("open all day") << berlin("2024-06-10T23:59:00") << kMonday << 0 << 0 << qint64(0);
        // A window whose end lies before its start runs over midnight and belongs to the day it
        // starts on. Tuesday 01:00 is still inside Monday's 22:00 to 02:00.
        QTest::newRow("after midnight of Monday's window") << berlin("2024-06-11T01:00:00") << kMonday << 1320 << 120
                                                           << qint64(0);
        // The early hours of Monday would belong to Sunday's window, which is not chosen, so 21
        // hours remain until 22:00.
        QTest::newRow("Monday 01:00 is not Monday's window") << berlin("2024-06-10T01:00:00") << kMonday << 1320
                                                             << 120 << 21 * h;
        // The four rows from here on are out of range: no day at all, a bit beyond the seven days,
        // a time past the 1440 minutes of a day, and a negative time.
        QTest::newRow("days 0") << berlin("2024-06-10T09:00:00") << 0 << 600 << 720 << qint64(-1);
        QTest::newRow("days 128") << berlin("2024-06-10T09:00:00") << 128 << 600 << 720 << qint64(-1);
        QTest::newRow("time 1441") << berlin("2024-06-10T09:00:00") << kMonday << 600 << 1441 << qint64(-1);
        QTest::newRow("negative time") << berlin("2024-06-10T09:00:00") << kMonday << -1 << 720 << qint64(-1);
    }
    void secondsToGoOff()
    {
        QFETCH(QDateTime, now);
        QFETCH(int, days);
        QFETCH(int, fromTime);
        QFETCH(int, toTime);
        QFETCH(qint64, seconds);
        // A mistyped date in a row fails here and not as a puzzling number of seconds.
        QVERIFY(now.isValid());
        QCOMPARE(DownloadScheduleRecord({days, fromTime, toTime}).secondsToGoOff(now), seconds);
    }

    // The start belongs to the window and the end does not: 02:00 is closed for 22:00 to 02:00.
    // Equal times mean an empty window, as in 90-90, except for 0-0, which is the whole day.
    void windowFollowsTheWallClock_data()
    {
        QTest::addColumn<QDateTime>("now");
        QTest::addColumn<int>("days");
        QTest::addColumn<int>("fromTime");
        QTest::addColumn<int>("toTime");
        QTest::addColumn<bool>("open");
        QTest::newRow("Monday 23:00 in 22:00-02:00") << berlin("2024-06-10T23:00:00") << kMonday << 1320 << 120 << true;
        QTest::newRow("Tuesday 01:00 in Monday's 22:00-02:00") << berlin("2024-06-11T01:00:00") << kMonday << 1320
                                                               << 120 << true;
        QTest::newRow("Monday 01:00 not in Monday's 22:00-02:00") << berlin("2024-06-10T01:00:00") << kMonday << 1320
                                                                  << 120 << false;
        QTest::newRow("Tuesday 02:00 closed") << berlin("2024-06-11T02:00:00") << kMonday << 1320 << 120 << false;
        QTest::newRow("0-0 all day") << berlin("2024-06-10T00:00:00") << kMonday << 0 << 0 << true;
        QTest::newRow("90-90 never") << berlin("2024-06-10T01:30:00") << kMonday << 90 << 90 << false;
        QTest::newRow("other day") << berlin("2024-06-11T10:00:00") << kMonday << 600 << 720 << false;
        // The window is 02:00 to 04:00 and its first hour is skipped. 03:30 is minute 210 on the
        // wall clock and inside; 01:59 in the next row is minute 119 and just outside.
        QTest::newRow("spring forward, 03:30 CEST") << berlin("2024-03-31T03:30:00") << kSunday << 120 << 240 << true;
        QTest::newRow("spring forward, 01:59 CET") << berlin("2024-03-31T01:59:00") << kSunday << 120 << 240 << false;
        // 02:30 happens twice on 27 October: both are in the window.
        QTest::newRow("fall back, first 02:30") << QDateTime::fromSecsSinceEpoch(1729989000) << kSunday << 150 << 180
                                                << true;
        QTest::newRow("fall back, second 02:30") << QDateTime::fromSecsSinceEpoch(1729992600) << kSunday << 150 << 180
                                                 << true;
        QTest::newRow("fall back, 03:00") << QDateTime::fromSecsSinceEpoch(1729994400) << kSunday << 150 << 180
                                          << false;
    }
    void windowFollowsTheWallClock()
    {
        QFETCH(QDateTime, now);
        QFETCH(int, days);
        QFETCH(int, fromTime);
        QFETCH(int, toTime);
        QFETCH(bool, open);
        QCOMPARE(DownloadScheduleRecord({days, fromTime, toTime}).isOpenAt(now), open);
    }

    // Records a user interface or a peer hands over out of range are refused.
    void invalidRecordsAreRefused()
    {
        AbstractDownloadsScheduleRecordsKeeper keeper;
        // A valid record exists before the spies are attached, so the bad ones are tried both as a
        // replacement, on id 1, and as a new entry, on id 2.
        QVERIFY(keeper.setRecord(1, {kMonday, 600, 720}));
        QSignalSpy added(&keeper, &AbstractDownloadsScheduleRecordsKeeper::added);
        QSignalSpy changed(&keeper, &AbstractDownloadsScheduleRecordsKeeper::changed);
        for (const DownloadScheduleRecord& bad : {DownloadScheduleRecord{0, 600, 720}, DownloadScheduleRecord{128, 0, 0},
                                                  DownloadScheduleRecord{-1, 0, 0}, DownloadScheduleRecord{1, 1441, 0},
                                                  DownloadScheduleRecord{1, 0, -5}}) {
            QVERIFY(!keeper.setRecord(1, bad));
            QVERIFY(!keeper.setRecord(2, bad));
        }
        // Setting an equal record succeeds but emits neither signal, which is why the sum checked
        // next is still 0.
        QVERIFY(keeper.setRecord(1, {kMonday, 600, 720}));
        QCOMPARE(added.size() + changed.size(), 0);
        QCOMPARE(keeper.record(1), DownloadScheduleRecord({kMonday, 600, 720}));
        QVERIFY(!keeper.contains(2));
    }

    // One row write for several changes within a second, a reload by a new
    // keeper, and damaged rows dropped at load with a line in the log.
    void recordsOnTheDatabaseFile()
    {
        TestLogCapture log;
        QtAppDefaultLogger::instance()->setVerbosityLevel(4);
        TestDatabase database;
        {
            // Constructing the table object is enough to have the table in the database; the
            // trigger and the damaged rows below need it to exist.
            AbstractDownloadsScheduleRecordsSqlTable table(database.db());
        }
        QVERIFY(database.exec("CREATE TABLE writes (id INTEGER)"));
        // Counts inserted rows per download id from inside the database, independently of what the
        // serializer says about itself. Deletions are not counted.
        QVERIFY(database.exec("CREATE TRIGGER countWrites AFTER INSERT ON downloadsScheduleRecords "
                              "BEGIN INSERT INTO writes VALUES (NEW.downloadId); END"));
        // Three rows break one rule each: 7 has no day, 8 has a day mask above 127, 9 ends after
        // minute 1440. Only 5 is valid.
        QVERIFY(database.exec("INSERT INTO downloadsScheduleRecords VALUES (7, 0, 60, 120), (8, 200, 60, 120), "
                              "(9, 1, 60, 1500), (5, 3, 60, 120)"));
        // The trigger has also counted the four rows just inserted, so the count starts again from
        // zero.
        QVERIFY(database.exec("DELETE FROM writes"));
        auto keeper = QSharedPointer<AbstractDownloadsScheduleRecordsKeeper>::create();
        {
            AbstractDownloadsScheduleRecordsSerializer serializer(database.db(), keeper);
            QCOMPARE(keeper->records(), (AbstractDownloadsScheduleRecordsKeeper::Records{{5, {3, 60, 120}}}));
            // The damaged rows are gone from the table itself, not merely left out of the keeper.
            QCOMPARE(database.rowCount("downloadsScheduleRecords"), 1);
            QTRY_VERIFY(log.text().contains("invalid schedule row of download #8"));

            QCOMPARE(serializer.saveTimer().interval(), 1000);
            // Three changes to one id within the second of the save timer end in a single row
            // write that carries the last state.
            keeper->setRecord(1, {kMonday, 600, 720});
            keeper->setRecord(1, {kMonday, 600, 730});
            keeper->setRecord(1, {kMonday | kSunday, 600, 730});
            keeper->setRecord(5, {3, 60, 120}); // equal: nothing to write
            QCOMPARE(database.rowCount("writes"), 0);
            QTRY_COMPARE_WITH_TIMEOUT(database.rowCount("writes"), 1, 3000);
            QCOMPARE(database.scalar("SELECT id FROM writes").toLongLong(), qint64(1));
            // Still pending when the block ends, so it is the destructor of the serializer that
            // writes them. The new row raises the count from 1 to 2; the removal of 5 adds nothing
            // to it.
            keeper->setRecord(2, {kSunday, 0, 0});
            keeper->remove(5);
        }
        // The last changes went out with the serializer.
        QCOMPARE(database.rowCount("writes"), 2);
        auto reloaded = QSharedPointer<AbstractDownloadsScheduleRecordsKeeper>::create();
        // Attached before the serializer is created, because loading happens in its constructor
        // and the signal would be missed otherwise.
        QSignalSpy reseted(reloaded.data(), &AbstractDownloadsScheduleRecordsKeeper::reseted);
        AbstractDownloadsScheduleRecordsSerializer again(database.reopen(), reloaded);
        QCOMPARE(reseted.size(), 1);
        QCOMPARE(reloaded->records(), (AbstractDownloadsScheduleRecordsKeeper::Records{
                                          {1, {kMonday | kSunday, 600, 730}}, {2, {kSunday, 0, 0}}}));
    }

    // A closing window takes 0x4 from the download and its children and stops
    // those that run; an opening one gives it back; removing a closed
    // schedule restores it, and removing a download its row.
    void schedulerOpensAndClosesWindows()
    {
        ScheduleRig s;
        // The timer looks once a minute. The test does not wait for it and calls applyToAll()
        // after each change of the clock.
        QCOMPARE(s.scheduler->timer().interval(), 60000);
        s.run(11);
        s.run(20);
        // Takes effect within the call, without applyToAll(). Only the parent has a record, yet
        // its children lose the bit as well.
        s.records->setRecord(10, {kMonday, 600, 720}); // closed at 09:00
        for (qint64 id : {10, 11, 12})
            QVERIFY2(!s.allowed(id), qPrintable(QString::number(id)));
        QVERIFY(s.allowed(20));
        // Download 11 was running under the closing schedule and gets exactly one stop; 20 also
        // runs but belongs to no schedule and gets none.
        QCOMPARE(s.rig.live(11)->commands.count(AdcStop), 1);
        QCOMPARE(s.rig.live(20)->commands.count(AdcStop), 0);

        // The user's start inside a closed window is left alone until the state changes.
        s.rig.infos->updateFields(12, ManagerRig::record(kScheduleAllowed), AbstractDownloadPersistentInfo::Flags,
                                  BfumAdd);
        // The window was closed before and is closed now. The bit is touched only when that state
        // changes, so the one given to 12 by hand survives.
        s.scheduler->applyToAll();
        QVERIFY(s.allowed(12));

        s.now = berlin("2024-06-10T10:00:00");
        s.scheduler->applyToAll();
        for (qint64 id : {10, 11, 12})
            QVERIFY(s.allowed(id));
        // 12:00 is the end of the window and no longer part of it, so this is a change from open
        // to closed and the bit is taken again.
        s.now = berlin("2024-06-10T12:00:00");
        s.scheduler->applyToAll();
        QVERIFY(!s.allowed(10) && !s.allowed(11));

        // Removed while closed: without this restoration the downloads would remain barred by a
        // schedule that no longer exists.
        s.records->remove(10);
        for (qint64 id : {10, 11, 12})
            QVERIFY(s.allowed(id));

        // It is still Monday, so a Wednesday schedule is closed from the moment it is set.
        s.records->setRecord(20, {kWednesday, 600, 720});
        QVERIFY(!s.allowed(20));
        QTRY_COMPARE_WITH_TIMEOUT(s.database.rowCount("downloadsScheduleRecords"), 1, 3000);
        // Removal travels from the manager through the infos to the schedule records and, with the
        // next save, to the table. The last two checks follow that path.
        s.rig.manager->removeDownloads({20}, QStringLiteral("test"));
        QTRY_VERIFY(!s.rig.infos->contains(20));
        QVERIFY(!s.records->contains(20));
        QTRY_COMPARE_WITH_TIMEOUT(s.database.rowCount("downloadsScheduleRecords"), 0, 3000);
    }

    // The closest window over all records, recalculated 100 ms after it is
    // reached, handed to the app-start scheduler or cancelled.
    void closestGoOffTimeAndAppStart()
    {
        TestLogCapture log;
        QtAppDefaultLogger::instance()->setVerbosityLevel(4);
        QDateTime now = berlin("2024-06-10T09:30:20");
        auto records = QSharedPointer<AbstractDownloadsScheduleRecordsKeeper>::create();
        // Set before the calculator is built, which shows that the calculator and the starter both
        // act on what they find at construction: one call is recorded before any signal.
        records->setRecord(1, {kWednesday, 600, 720});
        auto calculator = QSharedPointer<AbstractDownloadsScheduleRecordsClosestGoOffTimeCalculator>::create(
            records, nullptr, [&now] { return now; });
        auto appStart = QSharedPointer<ScheduleRecordingAppStart>::create();
        AppStartSchedulerByDownloadsScheduler starter(appStart, calculator);
        const QDateTime wednesday = berlin("2024-06-12T10:00:00");
        QCOMPARE(calculator->closestTime(), wednesday);
        QCOMPARE(appStart->calls, QStringList{"downloadsScheduler:" + QString::number(wednesday.toSecsSinceEpoch())});

        records->setRecord(2, {kMonday, 600, 720});
        QCOMPARE(calculator->closestTime(), berlin("2024-06-10T10:00:00"));
        QCOMPARE(calculator->closestId(), qint64(2));
        QVERIFY(calculator->timer().isActive());
        // 1780 s until 10:00 plus 100 ms. The extra time makes the recalculation fall after the
        // opening, when the window counts as open and the next one is looked for.
        QCOMPARE(calculator->timer().interval(), 1780 * 1000 + 100);

        // Reached: the window is open and no longer counts.
        now = berlin("2024-06-10T10:00:00.100");
        // Lets the timer fire at once instead of after half an hour; the clock has already been
        // moved to the moment it would have fired.
        calculator->timer().start(0);
        QTRY_COMPARE(calculator->closestTime(), wednesday);

        // Added while open: the closest time for the 100 ms until the timer.
        records->setRecord(3, {kMonday, 540, 720});
        QCOMPARE(calculator->closestTime(), berlin("2024-06-10T10:00:00"));
        // The window from 09:00 is open, so it is 0 s away: the closest time is the current second
        // without its 100 ms, and the interval is 0 * 1000 + 100.
        QCOMPARE(calculator->timer().interval(), 100);
        calculator->calculate();
        QCOMPARE(calculator->closestTime(), wednesday);

        appStart->calls.clear();
        appStart->answer = false;
        // With no records there is nothing to wait for: the time becomes invalid, the timer stops
        // and the planned app start is cancelled once.
        records->setRecords({});
        QVERIFY(!calculator->closestTime().isValid());
        QVERIFY(!calculator->timer().isActive());
        QCOMPARE(appStart->calls, QStringList{"cancel:downloadsScheduler"});
        // The refused cancellation is only logged, and the calculator is already in its empty
        // state. The log is polled because the line may arrive later.
        QTRY_VERIFY(log.text().contains("ASSERTION FAILED: m_appStartScheduler->cancelScheduleAppStart( taskId())"));
    }
};

// The timers and the polling checks above need an event loop, and a QCoreApplication is enough to
// run it.
QTEST_GUILESS_MAIN(TestDownloadSchedule)
#include "tst_downloadschedule.moc"
