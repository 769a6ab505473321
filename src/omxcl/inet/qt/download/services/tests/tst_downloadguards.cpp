// Per-download guards and defaults: the tuner chain and the periodic saver,
// the default schedule of new downloads, the marks of unacceptably slow
// downloads on driven speed samples, and the size limit of a web download
// of unknown size against the loopback responder.
#include "abstractdownloadofunknownsizemanager.h"
#include "abstractdownloadpersistentinfocomplextuner.h"
#include "abstractdownloadsautosaver.h"
#include "abstractdownloadsspeedtracker.h"
#include "downloadobjects/fakedownload.h"
#include "downloadsmiscdefaultsmanager.h"
#include "inet/qt/download/abstractdownloadsschedulerecordskeeper.h"
#include "inet/qt/download/abstractfinaldownloadbuilder.h"
#include "inet/qt/download/manager/abstractdownloadsinfoskeeper.h"
#include "inet/qt/download/manager/abstractdownloadsruntimeinfoskeeper.h"
#include "inet/qt/download/manager/abstractdownloadstracker.h"
#include "managerrig.h"
#include "miscdefaultsfornewdownloads.h"
#include "qtappdefaultlogger.h"
#include "qtapplogger.h"
#include "servicestestmodules.h"
#include "testlogcapture.h"
#include "testparentsumminfosource.h"
#include "unacceptablyslowdownloadstracker.h"
#include "wwwtestserver.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

namespace {

// The bit in a download's run-time flags by which the slow-downloads tracker marks it.
constexpr quint64 kSlowFlag = 0x10000;

// Logs its calls into a list shared by several tuners, so the order in which a chain runs them can
// be compared as text.
class GuardsRecordingTuner : public AbstractDownloadPersistentInfoTuner
{
public:
    // The list is borrowed and has to outlive the tuner. The last argument decides both whether
    // the tuner edits the record and what it returns.
    GuardsRecordingTuner(QStringList* calls, QString name, bool changes)
        : m_calls(calls), m_name(std::move(name)), m_changes(changes)
    {
    }
    bool tune(qint64 id, AbstractDownloadPersistentInfo& info, QSharedPointer<CreatingDownloadAccompanyingInfo>&) override
    {
        *m_calls << QStringLiteral("%1:tune:%2").arg(m_name).arg(id);
        // Appending instead of assigning leaves a trace of each tuner that made a change, in the
        // order they ran.
        if (m_changes)
            info.title += m_name;
        return m_changes;
    }
    void onUserChangedSettings(qint64 id, const AbstractDownloadPersistentInfo&,
                               QSharedPointer<CreatingDownloadAccompanyingInfo>&, quint64 fields) override
    {
        *m_calls << QStringLiteral("%1:user:%2:%3").arg(m_name).arg(id).arg(fields);
    }

private:
    QStringList* m_calls;
    QString m_name;
    bool m_changes;
};

// Keeps the ids of each save in memory instead of writing records anywhere, so a test can count
// the saves and see what each one covered.
class GuardsCountingSerializer : public AbstractDownloadsSerializer
{
public:
    using AbstractDownloadsSerializer::AbstractDownloadsSerializer;
    // One inner list per save call: {{3}, {3}} is two saves of record 3, not one save of two
    // records.
    QList<QList<qint64>> saved;
    void loadAll() override {}

protected:
    void saveInfos(QList<qint64> ids) override { saved.append(ids); }
    void removeInfos(QList<qint64>) override {}
};

// By default the download has no parent, which is -1, and no flags, which makes it one that may
// receive the default schedule.
QSharedPointer<AbstractDownload> guardsNewDownload(qint64 id, qint64 parentId = -1, quint64 flags = 0)
{
    auto download = QSharedPointer<FakeDownload>::create(id);
    download->record.parentDownloadId = parentId;
    download->record.flags = flags;
    return download;
}

// The slow-downloads tracker on real keepers, its speed tracker on a clock the test moves.
struct SlowRig
{
    // The clock in seconds. The speed tracker reads it through a lambda that captures this rig, so
    // the rig must not be copied or moved once enabled.
    qint64 now = 1700000000;
    // The keepers come before the trackers built from them, because members are initialised in the
    // order of declaration.
    QSharedPointer<AbstractDownloadsInfosKeeper> infos = QSharedPointer<AbstractDownloadsInfosKeeper>::create();
    QSharedPointer<AbstractDownloadsRunTimeInfosKeeper> runTime =
        QSharedPointer<AbstractDownloadsRunTimeInfosKeeper>::create();
    QSharedPointer<TestParentSummInfoSource> parents = QSharedPointer<TestParentSummInfoSource>::create();
    QSharedPointer<AbstractDownloadsTracker> tracker =
        QSharedPointer<AbstractDownloadsTracker>::create(infos, runTime, parents, AbstractDownloadsTracker::ExcludeFn());
    UnacceptablySlowDownloadsTracker slow{runTime, parents, tracker};

    // Delayed calls run at once, so the tracker's reactions are complete when a call returns and
    // no event loop is needed.
    SlowRig() { tracker->setDelayedCallStarter([](int, QObject*, std::function<void()> call) { call(); }); }
    // Puts the download into the running state at the given payload speed. Calling it again
    // changes only the live state, as the record is added the first time only.
    void run(qint64 id, qint64 payloadSpeed)
    {
        if (!infos->contains(id))
            infos->add(id, AbstractDownloadPersistentInfo());
        AbstractDownloadLiveState live;
        live.running = true;
        // Twice the payload speed, so a check that used the total would see 2000 instead of 1000
        // and leave the download unmarked.
        live.downloadSpeed = payloadSpeed * 2;
        live.payloadDownloadSpeed = payloadSpeed;
        runTime->setLiveState(id, live);
    }
    // Has to be used again after detection was switched off, because the speed tracker, its clock
    // and its stopped timer go away with it.
    void enable(qint64 speed = 1000, int interval = 180)
    {
        slow.applySettings({true, speed, interval});
        QVERIFY(slow.speedTracker());
        slow.speedTracker()->setClock([this] { return now; });
        // With the real timer stopped, samples come only from pass(), and the test decides how
        // many seconds go by.
        slow.speedTracker()->samplingTimer().stop();
    }
    // Seconds of samples, one pass of the tracker after each: both come with
    // the sampling timer's tick.
    void pass(int seconds = 1)
    {
        for (int i = 0; i < seconds; ++i) {
            // The timeout signal of QTimer is private, so it is raised by name through the
            // meta-object.
            QMetaObject::invokeMethod(&slow.speedTracker()->samplingTimer(), "timeout");
            // The clock moves after the sample, so successive samples are one second apart.
            ++now;
        }
    }
    bool marked(qint64 id) const { return runTime->info(id).flags & kSlowFlag; }
};

} // namespace

class TestDownloadGuards : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // Registered before the other tests run, so that these pointers can be carried as
        // arguments of queued signals and calls.
        qRegisterMetaType<QSharedPointer<AbstractDownload>>();
        qRegisterMetaType<QSharedPointer<CreatingDownloadAccompanyingInfo>>();
    }

    void complexTunerRunsEveryTuner()
    {
        AbstractDownloadPersistentInfo info;
        QSharedPointer<CreatingDownloadAccompanyingInfo> acc;
        AbstractDownloadPersistentInfoComplexTuner empty;
        // A chain without tuners reports that nothing changed.
        QVERIFY(!empty.tune(1, info, acc));

        // Declared before the chain, so the list is still there when the chain and its tuners are
        // destroyed.
        QStringList calls;
        AbstractDownloadPersistentInfoComplexTuner chain;
        chain.addTuner(new GuardsRecordingTuner(&calls, "a", false));
        chain.addTuner(new GuardsRecordingTuner(&calls, "b", true));
        chain.addTuner(new GuardsRecordingTuner(&calls, "c", true));
        // The result is true if one tuner changed something: "a" answers false and "b" true. The
        // chain must not stop at that first true, or "c" would be skipped.
        QVERIFY(chain.tune(7, info, acc));
        QCOMPARE(info.title, QStringLiteral("bc"));
        chain.onUserChangedSettings(7, info, acc, 0x10);
        // Both calls go through the tuners in the order they were added. The field mask 0x10 is
        // logged in decimal as 16.
        QCOMPARE(calls, (QStringList{"a:tune:7", "b:tune:7", "c:tune:7", "a:user:7:16", "b:user:7:16", "c:user:7:16"}));
    }

    void autoSaverWritesChangedRecordsEveryFewSecondsWhileAnyWait()
    {
        auto infos = QSharedPointer<AbstractDownloadsInfosKeeper>::create();
        auto serializer = QSharedPointer<GuardsCountingSerializer>::create(infos);
        // The change is already waiting when the saver is built, so the saver has to start its
        // timer from its constructor, not only on later changes.
        infos->add(3, AbstractDownloadPersistentInfo());
        AbstractDownloadsAutoSaver saver(serializer);
        QVERIFY(saver.timer().interval() <= 3000);
        QVERIFY(saver.timer().isActive() && !saver.timer().isSingleShot());
        // A short period keeps the test quick; setting it restarts the running timer.
        saver.timer().setInterval(10);
        QTRY_COMPARE(serializer->saved, QList<QList<qint64>>{{3}});
        // The next tick finds nothing to write and stops; the next change starts it again.
        QTRY_VERIFY(!saver.timer().isActive());
        // Three periods of 10 ms, long enough for a timer that had not really stopped to save
        // again.
        QTest::qWait(30);
        QCOMPARE(serializer->saved.size(), 1);
        AbstractDownloadPersistentInfo renamed;
        renamed.title = QStringLiteral("renamed");
        infos->update(3, renamed);
        // Checked straight after the update, as the timer has to start within the change
        // notification itself.
        QVERIFY(saver.timer().isActive());
        QTRY_COMPARE(serializer->saved, (QList<QList<qint64>>{{3}, {3}}));
        QTRY_VERIFY(!saver.timer().isActive());
    }

    void defaultScheduleOfNewDownloads()
    {
        auto defaults = QSharedPointer<MiscDefaultsForNewDownloads>::create();
        auto schedules = QSharedPointer<AbstractDownloadsScheduleRecordsKeeper>::create();
        DownloadsMiscDefaultsManager manager(defaults, schedules);
        const DownloadScheduleRecord schedule{31, 60, 420};
        defaults->setSchedule(schedule);

        // Withholding applies to the next add only. It is used up here even though defaults are
        // disabled, which is why download 1 does get a schedule further down.
        manager.dontSetupDefaultsFor(1, DownloadsMiscDefaultsManager::Schedule);
        manager.onBeforeAddDownloads({guardsNewDownload(1), guardsNewDownload(2)});
        QVERIFY(schedules->isEmpty()); // disabled: nobody, and the withheld set is gone

        defaults->setSchedulerEnabled(true);
        // From another thread the call is re-posted to the manager's.
        QThread other;
        QObject worker;
        worker.moveToThread(&other);
        other.start();
        // The blocking call returns once the worker has made its request. That request is then
        // still queued for the manager's thread.
        QMetaObject::invokeMethod(&worker, [&] { manager.dontSetupDefaultsFor(3, DownloadsMiscDefaultsManager::Schedule); },
                                  Qt::BlockingQueuedConnection);
        // The thread must be finished before its QThread object is destroyed, or Qt aborts the
        // program.
        other.quit();
        other.wait();
        // Delivers the queued request. Without it download 3 would not yet be withheld when the
        // next add comes.
        QCoreApplication::processEvents();
        // Download 3 is withheld, 4 has a parent and 5 carries the flag 0x20, so only 1 and 6
        // receive the schedule.
        manager.onBeforeAddDownloads({guardsNewDownload(1), guardsNewDownload(3), guardsNewDownload(4, 1),
                                      guardsNewDownload(5, -1, 0x20), guardsNewDownload(6)});
        QCOMPARE(schedules->records(), (AbstractDownloadsScheduleRecordsKeeper::Records{{1, schedule}, {6, schedule}}));
        // The withholding of 3 ended with the previous add, so the same download now gets the
        // default.
        manager.onBeforeAddDownloads({guardsNewDownload(3)});
        QVERIFY(schedules->contains(3));
        // One given before the add (the dialog's) stays the download's.
        const DownloadScheduleRecord own{64, 600, 700};
        // Differs from the default in all three values, so an overwrite could not go unnoticed.
        schedules->setRecord(7, own);
        manager.onBeforeAddDownloads({guardsNewDownload(7)});
        QCOMPARE(schedules->record(7), own);

        // An invalid default is set up on nobody.
        defaults->setSchedule({0, 60, 420});
        manager.onBeforeAddDownloads({guardsNewDownload(8)});
        // The first bad default differs from the valid one in its first value and this one in its
        // last, so each is checked separately.
        defaults->setSchedule({31, 60, 2000});
        manager.onBeforeAddDownloads({guardsNewDownload(9)});
        QVERIFY(!schedules->contains(8) && !schedules->contains(9));
    }

    void slowDownloadsAreMarked()
    {
        TestLogCapture log;
        QtAppDefaultLogger::instance()->setVerbosityLevel(4);
        SlowRig rig;
        // A speed equal to the limit of 1000 still counts as slow, while 1001 is just above it.
        // The pair pins down the comparison.
        rig.run(1, 1000);
        rig.run(2, 1001);
        rig.enable();
        // An entry closes with the next second's sample: after 180 seconds
        // the log holds 179, after 181 the full window.
        rig.pass(180);
        QVERIFY(!rig.marked(1));
        rig.pass();
        QVERIFY(rig.marked(1));
        QVERIFY(!rig.marked(2));
        // The download stays slow for three more passes, yet the message count below must still be
        // one: only a change of the mark is logged.
        rig.pass(3);
        QCOMPARE(rig.slow.slowDownloads(), QSet<qint64>{1});
        QTRY_COMPARE(log.text().count("download #1 is too slow"), 1);
        QVERIFY(!log.text().contains("download #2 is too slow"));

        // One second at 1180 lifts the window's mean to 1001.
        rig.run(1, 1180);
        // This pass only takes the sample at 1180. Its entry closes with the next pass, when the
        // mean is (179 * 1000 + 1180) / 180 = 1001 and the mark goes.
        rig.pass();
        QVERIFY(rig.marked(1));
        rig.pass();
        QVERIFY(!rig.marked(1));
        QTRY_VERIFY(log.text().contains("download #1 is NOT too slow anymore"));
    }

    void slowDetectionSettings()
    {
        SlowRig rig;
        rig.run(1, 10);
        rig.run(2, 10);
        rig.enable(1000, 5);
        // Six samples close five entries, which fills the window of 5.
        rig.pass(6);
        QVERIFY(rig.marked(1) && rig.marked(2));
        // A changed interval keeps the marks.
        rig.slow.applySettings({true, 1000, 10});
        // The window is now longer than the history gathered so far. Marks stay until there is a
        // new verdict.
        QCOMPARE(rig.slow.speedTracker()->samplesCount(), 10);
        QVERIFY(rig.marked(1));
        // Bad settings change nothing, enabled included.
        rig.slow.applySettings({false, -1, 10});
        rig.slow.applySettings({false, 1000, 0});
        // Both calls asked to switch detection off, but a speed of -1 or an interval of 0 makes
        // the whole request invalid, so it is still on.
        QVERIFY(rig.slow.settings().enabled && rig.slow.speedTracker());
        QCOMPARE(rig.slow.settings().interval, 10);
        rig.slow.applySettings({false, 1000, 10});
        // With valid values the same request drops the speed tracker and clears the marks it had
        // led to.
        QVERIFY(!rig.slow.speedTracker());
        QVERIFY(!rig.marked(1) && !rig.marked(2));
        QVERIFY(rig.slow.slowDownloads().isEmpty());
        // On again: the histories start empty.
        rig.enable(1000, 5);
        // Five samples close only four entries, so a mark at this point would mean that old
        // history had been kept.
        rig.pass(5);
        QVERIFY(!rig.marked(1));
        rig.pass();
        QVERIFY(rig.marked(1));
    }

    // A web download whose server sends no Content-Length stops at the limit;
    // one already past it is stopped by the manager's construction.
    void unknownSizeDownloadStopsAtTheLimit()
    {
        QTemporaryDir folder;
        WwwTestServer server;
        // At about 800 KiB/s the 8 MiB take some ten seconds, while the limit of 256 KiB is passed
        // in about a third of a second. The stop therefore comes well before the end.
        QByteArray body(8 * 1024 * 1024, 'u');
        server.route("/unknown.bin", [&](const WwwTestServer::Request&) {
            WwwTestServer::Response r;
            r.body = body;
            r.rate = 8 * 1024; // about 800 KiB/s
            // Without the header the download cannot learn its total size, which is the case the
            // guard is for.
            r.sendContentLength = false;
            return r;
        });
        ManagerRig rig({"downloadsweb"});
        for (qint64 id : {1, 2}) {
            AbstractDownloadPersistentInfo info;
            info.moduleUid = QStringLiteral("downloadsweb");
            info.uuid = QUuid::createUuid();
            info.flags = 0x4;
            info.source.url = QUrl(QString::fromLatin1(server.url("/unknown.bin")));
            // Each download gets a folder of its own, since both fetch the same file name.
            QVERIFY(QDir().mkpath(folder.filePath(QString::number(id))));
            info.destination = {DdtFolder, folder.filePath(QString::number(id)), {}};
            rig.store(id, info);
        }
        rig.start();

        rig.manager->doDownloadCommand(1, AdcStart);
        // The download object may not be there at once, so the pointer is tested before it is
        // used, on each round of the wait.
        QTRY_VERIFY(rig.pack->download(1) && rig.pack->download(1)->isRunning());
        const auto download = rig.pack->download(1);
        const qint64 limit = 256 * 1024;
        AbstractDownloadOfUnknownSizeManager guard(download, limit);
        QVERIFY(!guard.maxSizeReached());
        // Reaching the limit and coming to a halt are separate moments, so each has its own wait.
        QTRY_VERIFY_WITH_TIMEOUT(guard.maxSizeReached(), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(!download->isRunning(), 10000);
        const AbstractDownloadPersistentInfo info = download->info();
        // The total is still unknown after the stop; the bytes received so far are not taken for
        // the full size.
        QCOMPARE(info.totalSize(false, false, false), qint64(-1));
        // Data arrives in chunks and stopping takes a moment, so the count may pass the limit. It
        // only has to stay below the full body.
        QVERIFY2(info.bytesDownloaded(false) >= limit && info.bytesDownloaded(false) < body.size(),
                 qPrintable(QString::number(info.bytesDownloaded(false))));
        QVERIFY(!(info.flags & 0x2));

        rig.manager->doDownloadCommand(2, AdcStart);
        QTRY_VERIFY(rig.pack->download(2));
        const auto second = rig.pack->download(2);
        // More than 100 bytes must be in before the second guard is built, otherwise its limit
        // would not yet be exceeded at construction.
        QTRY_VERIFY_WITH_TIMEOUT(second->isRunning() && second->info().bytesDownloaded(false) > 100, 10000);
        AbstractDownloadOfUnknownSizeManager late(second, 100);
        // No wait here: the constructor itself has to look at the bytes already received, not just
        // at later progress.
        QVERIFY(late.maxSizeReached());
        QTRY_VERIFY_WITH_TIMEOUT(!second->isRunning(), 10000);
        QVERIFY(!(second->info().flags & 0x2));
    }
};

QTEST_GUILESS_MAIN(TestDownloadGuards)
#include "tst_downloadguards.moc"
