/*
 * Checks which calls the total-progress manager makes on its system UI sink for given statistics
 * and clock times. The fixture hands four numbers to the manager, calls update() and takes the
 * strings the sink recorded, so a comparison covers the calls of one step in their order. The
 * clock is a plain number that the tests move by hand, so nothing has to wait. The last test
 * changes a setting instead and looks at what the manager sends by itself.
 */
#include <QtTest>

#include "appsettings.h"
#include "core/appmiscuisettingsapply.h"
#include "core/apptotaldownloadsprogressinsystemuimanager.h"
#include "qt/db/qtappsettingsinmemorymanager.h"
#include "qt/misc/notifications/appprogressuimanager.h"

namespace {
class RecordingProgressSink : public AppProgressUiManager
{
public:
    void setProgress(qint64 done, qint64 total) override { events << QString("progress %1/%2").arg(done).arg(total); }
    void setProgressState(bool visible, bool active) override
    {
        events << QString("state %1 %2").arg(int(visible)).arg(int(active));
    }
    void setDownloadSpeedText(const std::string& text) override { events << "down " + QString::fromStdString(text); }
    void setUploadSpeedText(const std::string& text) override { events << "up " + QString::fromStdString(text); }

    // Empties the record as it returns it, so the next comparison sees later calls only.
    QStringList takeEvents() { return std::exchange(events, {}); }
    QStringList events;
};

// The manager over statistics and a clock that the test sets.
class ProgressOnTestStatistics : public AppTotalDownloadsProgressInSystemUiManager
{
public:
    // The clock reads through the pointer at each call, so the number must outlive the manager.
    ProgressOnTestStatistics(std::shared_ptr<AppProgressUiManager> sink, qint64* now)
        : AppTotalDownloadsProgressInSystemUiManager(std::move(sink), {}, nullptr, [now] { return *now; }, false)
    {
        // Runs once stats exists; a virtual call from the base constructor would not reach
        // readStatistics() of this class.
        update();
    }
    Statistics stats;

protected:
    Statistics readStatistics() const override { return stats; }
};

struct Fixture
{
    // Stands before the manager, which gets its address: members are built in this order and
    // destroyed in reverse.
    qint64 now = 0;
    std::shared_ptr<RecordingProgressSink> sink = std::make_shared<RecordingProgressSink>();
    QSharedPointer<ProgressOnTestStatistics> manager = QSharedPointer<ProgressOnTestStatistics>::create(sink, &now);

    QStringList refresh(qint64 down, qint64 up, qint64 size, qint64 done)
    {
        manager->stats = {down, up, size, done};
        manager->update();
        return sink->takeEvents();
    }
};
} // namespace

class TstAppTotalProgress : public QObject
{
    Q_OBJECT

private slots:
    void nothingInProgressSendsNothing()
    {
        Fixture f;
        QVERIFY(f.sink->events.isEmpty());
        QCOMPARE(f.refresh(0, 0, 0, 0), QStringList());
    }

    void speedAbove60Counts()
    {
        Fixture f;
        QCOMPARE(f.refresh(60, 60, 100, 100), QStringList());
        // 61 is the lowest speed that counts; at 60 even both directions together send nothing.
        // With done equal to size there is no progress to show, hence the 0 before the 1.
        QCOMPARE(f.refresh(61, 0, 100, 100), (QStringList{"down 61 B", "state 0 1"}));
        // 2621440 / 1048576 is 2.5. The state is still 0 1, so the text goes out alone.
        QCOMPARE(f.refresh(2621440, 0, 100, 100), QStringList{"down 2.5 M"});
        QCOMPARE(f.refresh(60, 0, 100, 100), (QStringList{"state 0 0"}));
    }

    void progressAtMostOnceASecondUnlessForced()
    {
        Fixture f;
        QCOMPARE(f.refresh(0, 0, 1000, 10), (QStringList{"progress 10/1000", "state 1 1"}));
        f.now = 500;
        QCOMPARE(f.refresh(0, 0, 1000, 20), QStringList());
        f.manager->forceUpdate();
        // A forced update sends everything, empty speed texts included, and restarts the
        // one-second wait: 1400 is 900 ms after it and too early, 1500 is just enough.
        QCOMPARE(f.sink->takeEvents(), (QStringList{"progress 20/1000", "down ", "up ", "state 1 1"}));
        f.now = 1400;
        QCOMPARE(f.refresh(0, 0, 1000, 30), QStringList());
        f.now = 1500;
        QCOMPARE(f.refresh(0, 0, 1000, 40), QStringList{"progress 40/1000"});
        f.now = 1600;
        // A changed total does not shorten the wait either; at 2500, 1000 ms after the last
        // report, -1 is passed on as it is.
        QCOMPARE(f.refresh(0, 0, -1, 50), QStringList());
        f.now = 2500;
        QCOMPARE(f.refresh(0, 0, -1, 60), QStringList{"progress 60/-1"});
    }

    void finishingDropsEverythingOnce()
    {
        Fixture f;
        f.refresh(5000, 3000, 1000, 10);
        // The texts stay with the sink, which the inactive state hides.
        QCOMPARE(f.refresh(0, 0, 1000, 1000), QStringList{"state 0 0"});
        QCOMPARE(f.refresh(0, 0, 1000, 1000), QStringList());
    }

    void uploadFollowsTheSetting()
    {
        Fixture f;
        auto settings = QSharedPointer<QtAppSettingsInMemoryManager>::create();
        const QString name = AppSettings::settingName(AppSettings::ShowTotalUploadSpeedInDock);
        settings->setValue(name, "0");
        AppMiscUiSettingsApply apply(settings, f.manager);
        // Drops whatever building the apply object made the manager send.
        f.sink->takeEvents();

        QCOMPARE(f.refresh(0, 5000, 100, 100), QStringList());
        settings->setValue(name, "1");
        // No refresh here: the change of the setting alone makes the manager send. 5000 / 1024 is
        // 4.88, shown as 4.9.
        QCOMPARE(f.sink->takeEvents(), (QStringList{"down ", "up 4.9 K", "state 0 1"}));
        settings->setValue(name, "0");
        QCOMPARE(f.sink->takeEvents(), QStringList{"state 0 0"});
    }
};

QTEST_MAIN(TstAppTotalProgress)
#include "tst_apptotalprogress.moc"
