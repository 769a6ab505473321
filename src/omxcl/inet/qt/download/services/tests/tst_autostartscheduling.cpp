// When auto-start passes run and what they send, over the real downloads
// manager, keepers, sorted view, flag trackers and allowance, with fake
// downloads that record their commands. Clocks and timers are the test's.
#include "abstractdownloadsautostartmanager.h"
#include "abstractdownloadsinfosflagstracker.h"
#include "abstractdownloadsisautostartallowedmanager.h"
#include "abstractdownloadsruntimeinfosflagstracker.h"
#include "inet/qt/download/manager/abstractdownloadssortedpersistentinfos.h"
#include "managerrig.h"
#include "qt/misc/qtforbiddenstoragesmanager.h"
#include "qtappdefaultlogger.h"
#include "qtapplogger.h"
#include "testlogcapture.h"

#include <QTest>
#include <QTimer>
#include <memory>

namespace {

constexpr quint64 kSchedAllowed = 0x4;
constexpr quint64 kSchedFinal = 0x1;

// A module with a pause between information queries.
class SchedPausedModule : public BuildingFakeModule
{
    Q_OBJECT
public:
    // A uid the downloads manager has no module for: commands to its downloads go nowhere.
    SchedPausedModule() : BuildingFakeModule(QStringLiteral("paused")) {}
    UsageSettings usageSettings() const override { return {pause}; }
    int pause = 0;
};

struct SchedRig
{
    // Records: id -> flags; all of the fake module, top-level, made by the user, memory destination.
    explicit SchedRig(const QList<std::pair<qint64, quint64>>& records)
    {
        for (const auto& [id, flags] : records) {
            AbstractDownloadPersistentInfo info = ManagerRig::record(flags);
            info.createdBy = 1;
            rig.store(id, info);
        }
    }
    void start()
    {
        rig.start();
        flags = QSharedPointer<AbstractDownloadsInfosFlagsTracker>::create(rig.infos);
        flags2 = QSharedPointer<AbstractDownloadsRunTimeInfosFlagsTracker>::create(rig.runTime);
        allowance = std::make_unique<AbstractDownloadsIsAutoStartAllowedManager>(rig.infos, rig.runTime, rig.locks,
                                                                                 flags2, storages, nullptr);
        view = QSharedPointer<AbstractDownloadsSortedPersistentInfos>::create(
            rig.infos, rig.runTime, nullptr, nullptr, true, AbstractDownloadPersistentInfoSortByPlusOrder{AdpiSortByOrder, 0},
            AbstractDownloadsSortedPersistentInfos::Filter(), quint8(0));
        paused->addModule(pausedModule);
        paused->onFinishedAddingModules();
        manager = QSharedPointer<AbstractDownloadsAutoStartManager>::create(
            rig.manager, rig.infos, view, rig.runTime, flags, flags2, rig.locks, nullptr, nullptr, storages, paused);
        manager->setClocks([this] { return steadyMs; }, [this] { return wallMs; });
    }
    // The live record when there is one: the changers write there.
    AbstractDownloadPersistentInfo recordOf(qint64 id) const
    {
        const BuildingFakeDownload* d = rig.live(id);
        return d ? d->record : rig.infos->info(id);
    }
    QList<int> commands(qint64 id) const
    {
        const BuildingFakeDownload* d = rig.live(id);
        return d ? d->commands : QList<int>();
    }
    // Runs what is queued, view re-sorts included.
    static void settle()
    {
        for (int i = 0; i < 5; ++i) {
            QCoreApplication::processEvents();
            QTest::qWait(6);
        }
    }

    ManagerRig rig;
    QSharedPointer<QtForbiddenStoragesManager> storages = QSharedPointer<QtForbiddenStoragesManager>::create();
    QSharedPointer<AbstractDownloadsInfosFlagsTracker> flags;
    QSharedPointer<AbstractDownloadsRunTimeInfosFlagsTracker> flags2;
    std::unique_ptr<AbstractDownloadsIsAutoStartAllowedManager> allowance;
    QSharedPointer<AbstractDownloadsSortedPersistentInfos> view;
    QSharedPointer<SchedPausedModule> pausedModule = QSharedPointer<SchedPausedModule>::create();
    QSharedPointer<AbstractDownloadsModulesKeeper> paused = QSharedPointer<AbstractDownloadsModulesKeeper>::create();
    QSharedPointer<AbstractDownloadsAutoStartManager> manager;
    qint64 steadyMs = 1000;
    qint64 wallMs = 1'800'000'000'000;
};

} // namespace

class TestAutoStartScheduling : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        qRegisterMetaType<QSharedPointer<AbstractDownload>>();
        qRegisterMetaType<QSharedPointer<CreatingDownloadAccompanyingInfo>>();
        m_log = std::make_unique<TestLogCapture>();
        QtAppDefaultLogger::instance()->setVerbosityLevel(4);
    }
    void cleanupTestCase() { m_log.reset(); }
    void init() { m_logStart = m_log->text().size(); }

    void emptyQueueRunsNoPass()
    {
        SchedRig s({});
        s.start();
        s.manager->enable(true);
        SchedRig::settle();
        QCOMPARE(s.manager->processingBound(), -1);
        QVERIFY(newLog().contains("[AbstractDownloadsAutoStartManager]: enabled: 1"));
        QVERIFY(!newLog().contains("processing downloads..."));
    }

    // Record changes within 3000 ms of a pass wait for one pass 3000 ms later;
    // a run change meanwhile gets its own pass at once.
    void recordChangesArePacedRunChangesAreNot_data()
    {
        QTest::addColumn<bool>("runChangeBetween");
        QTest::newRow("record changes only") << false;
        QTest::newRow("with a run change between") << true;
    }
    void recordChangesArePacedRunChangesAreNot()
    {
        QFETCH(bool, runChangeBetween);
        SchedRig s({{1, kSchedFinal | kSchedAllowed}});
        s.start();
        s.manager->enable(true);
        SchedRig::settle();
        // The first pass, and the one that the start's flag changes asked for.
        const int first = passes();
        QVERIFY(first >= 1);

        s.steadyMs += 1000;
        emit s.view->changed({0});
        QVERIFY(s.manager->passTimer()->isActive());
        QCOMPARE(s.manager->passTimer()->interval(), 3000);
        s.steadyMs += 1000;
        emit s.view->changed({0});
        if (runChangeBetween)
            emit s.rig.pack->downloadRunning(1, false);
        SchedRig::settle();
        QCOMPARE(passes(), first + (runChangeBetween ? 1 : 0));
        QVERIFY(s.manager->passTimer()->isActive());
        QMetaObject::invokeMethod(s.manager->passTimer(), "timeout");
        QCOMPARE(passes(), first + (runChangeBetween ? 2 : 1));

        // Long after the last pass a record change gets its pass at once.
        s.steadyMs += 5000;
        emit s.view->changed({0});
        QVERIFY(!s.manager->passTimer()->isActive());
        SchedRig::settle();
        QCOMPARE(passes(), first + (runChangeBetween ? 3 : 2));
    }

    // Of the run-time flags a pass reads only the allowance's two: a change of
    // another bit (the files operations', set and cleared twice in each small
    // file's run) asks for no pass, one of theirs for a pass at once.
    void onlyTheRunTimeBitsAPassReadsAskForOne_data()
    {
        QTest::addColumn<quint64>("bit");
        QTest::addColumn<bool>("passAsked");
        QTest::newRow("files operations") << quint64(0x100) << false;
        QTest::newRow("animated") << quint64(0x2000) << false;
        QTest::newRow("allowed to start") << quint64(0x200) << true;
        QTest::newRow("allowance checked") << quint64(0x4000) << true;
    }
    void onlyTheRunTimeBitsAPassReadsAskForOne()
    {
        QFETCH(quint64, bit);
        QFETCH(bool, passAsked);
        SchedRig s({{1, kSchedFinal | kSchedAllowed}});
        s.start();
        s.manager->enable(true);
        SchedRig::settle();
        // Within the pace of record changes: the view's own change of the
        // entry waits for the pass timer, so what runs at once is the flags'.
        s.steadyMs += 1000;
        const quint64 before = s.manager->passesCount();
        const quint64 word = s.rig.runTime->info(1).flags;
        s.rig.runTime->updateFlags(1, word ^ bit, bit);
        QCOMPARE(s.rig.runTime->info(1).flags & bit, (word ^ bit) & bit);
        SchedRig::settle();
        const quint64 made = s.manager->passesCount() - before;
        if (passAsked)
            QVERIFY2(made >= 1, qPrintable(QString::number(made)));
        else
            QCOMPARE(made, quint64(0));
    }

    // Right after a pass over a long queue, the run changes of its rest share
    // one pass; over a short queue each gets its own at once.
    void longQueueChangesShareAPass_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<bool>("rests");
        QTest::newRow("10 downloads") << 10 << false;
        QTest::newRow("300 downloads") << 300 << true;
    }
    void longQueueChangesShareAPass()
    {
        QFETCH(int, count);
        QFETCH(bool, rests);
        QList<std::pair<qint64, quint64>> records;
        for (int id = 1; id <= count; ++id)
            records.append({id, kSchedFinal | kSchedAllowed});
        SchedRig s(records);
        s.start();
        // The rest follows a pass that walks the whole queue.
        s.manager->pass().setStopsEarly(false);
        AbstractDownloadsAutoStartManager::Settings settings;
        settings.maxDownloads = 1;
        s.manager->setSettings(settings);
        s.manager->enable(true);
        SchedRig::settle();
        QTRY_VERIFY(!s.manager->restTimer()->isActive());
        SchedRig::settle();
        QVERIFY(s.manager->processingBound() >= count - 2);

        const quint64 before = s.manager->passesCount();
        constexpr int changes = 20;
        for (int i = 0; i < changes; ++i) {
            emit s.rig.pack->downloadRunning(1, false);
            QCoreApplication::processEvents();
        }
        QTRY_VERIFY(!s.manager->restTimer()->isActive());
        SchedRig::settle();
        const quint64 made = s.manager->passesCount() - before;
        if (rests)
            QVERIFY2(made >= 1 && made <= changes / 2, qPrintable(QString::number(made)));
        else
            QVERIFY2(made >= changes, qPrintable(QString::number(made)));
    }

    // Within the rest after a pass over a long queue, the end of one of four running downloads
    // waits for the rest; the end of a second (half the slots free) brings the next pass at once.
    void halfTheSlotsFreedEndTheRest()
    {
        QList<std::pair<qint64, quint64>> records;
        for (int id = 1; id <= 2000; ++id)
            records.append({id, kSchedFinal | kSchedAllowed});
        SchedRig s(records);
        s.start();
        s.manager->pass().setStopsEarly(false);
        AbstractDownloadsAutoStartManager::Settings settings;
        settings.maxDownloads = 4;
        s.manager->setSettings(settings);
        s.manager->enable(true);
        SchedRig::settle();
        QTRY_VERIFY(!s.manager->restTimer()->isActive());
        SchedRig::settle();
        QList<BuildingFakeDownload*> running;
        for (const qint64 id : {1, 2, 3, 4}) {
            QVERIFY(s.rig.manager->animateDownload(id));
            BuildingFakeDownload* d = s.rig.live(id);
            QVERIFY(d);
            d->holdQuery = true;
            d->doCommand(AdcQueryInfo);
            running.append(d);
        }
        QTRY_VERIFY(!s.manager->restTimer()->isActive());
        SchedRig::settle();
        QCOMPARE(s.rig.pack->runningDownloadsIds().size(), 4);

        s.manager->processDownloads();
        const quint64 before = s.manager->passesCount();
        running.at(0)->finishQuery();
        QVERIFY(s.manager->restTimer()->isActive());
        QCOMPARE(s.manager->passesCount(), before);
        running.at(1)->finishQuery();
        QVERIFY(!s.manager->restTimer()->isActive());
        QCoreApplication::processEvents();
        QCOMPARE(s.manager->passesCount(), before + 1);
    }

    // A shorter delay restarts the delay timer; a longer one leaves it.
    void decisionDelayRestartsOnlyForShorter()
    {
        SchedRig s({{1, kSchedAllowed}});
        s.rig.serializer->stored[1].moduleUid = QStringLiteral("paused");
        s.pausedModule->pause = 10000;
        s.start();
        s.manager->enable(true);
        SchedRig::settle();
        // The first pass started 1 and stamped the module.
        QVERIFY(newLog().contains("[AbstractDownloadsAutoStartManager]: to start: [1]"));

        s.manager->delayTimer()->start(2000);
        s.wallMs += 9500;
        s.manager->processDownloads();
        QCOMPARE(s.manager->delayTimer()->interval(), 500);
        QVERIFY(newLog().contains("[AbstractDownloadsAutoStartManager]: scheduling additional processing in 500ms"));

        s.manager->delayTimer()->start(2000);
        s.wallMs -= 2000;
        s.manager->processDownloads();
        QCOMPARE(s.manager->delayTimer()->interval(), 2000);
        QCOMPARE(newLog().count("to start: [1]"), 1);
        // Disabling stops the delay timer.
        s.manager->enable(false);
        QVERIFY(!s.manager->delayTimer()->isActive());
    }

    // Settings: the same record does nothing; a new upload ratio bound
    // visits finished downloads beyond the bound again; bad ones are refused.
    void settings()
    {
        SchedRig s({{1, 0x3}, {2, 0x3}, {3, kSchedFinal | kSchedAllowed}});
        s.rig.serializer->stored[1].priority = 12;
        s.rig.serializer->stored[2].priority = 12;
        s.start();
        s.manager->enable(true);
        SchedRig::settle();
        QCOMPARE(s.view->indexOf(3), 0);
        QCOMPARE(s.manager->processingBound(), 0);
        const int before = passes();

        AbstractDownloadsAutoStartManager::Settings same = s.manager->settings();
        s.manager->setSettings(same);
        SchedRig::settle();
        QCOMPARE(passes(), before);
        QCOMPARE(s.manager->processingBound(), 0);

        AbstractDownloadsAutoStartManager::Settings ratio = same;
        ratio.maxURatio = 2.0;
        s.manager->setSettings(ratio);
        QCOMPARE(s.manager->processingBound(), 2);
        SchedRig::settle();
        QCOMPARE(passes(), before + 1);

        AbstractDownloadsAutoStartManager::Settings bad = ratio;
        bad.maxDownloads = 5;
        bad.maxConnections = -1;
        s.manager->setSettings(bad);
        QCOMPARE(s.manager->settings(), ratio);
        QVERIFY(newLog().contains("refusing settings with a negative count, ratio or speed"));
    }

    // In compliant mode a pass stops nothing, yet starts and queries.
    void compliantModeStopsNothing_data()
    {
        QTest::addColumn<bool>("compliant");
        QTest::newRow("normal") << false;
        QTest::newRow("compliant") << true;
    }
    void compliantModeStopsNothing()
    {
        QFETCH(bool, compliant);
        // 1: finished, post-finished tasks running, may be stopped; 2 and 3 wait.
        // 2 is the head of the queue (a higher priority) and final; 3 is queried.
        SchedRig s({{1, 0x1 | 0x2 | 0x4 | 0x8 | 0x40}, {2, kSchedFinal | kSchedAllowed}, {3, kSchedAllowed}});
        s.rig.serializer->stored[2].priority = 12;
        s.rig.configure = [](BuildingFakeDownload& d) { d.holdQuery = true; };
        s.start();
        s.rig.manager->doDownloadCommand(1, AdcQueryInfo);
        QVERIFY(s.rig.live(1) && s.rig.live(1)->isRunning());
        AbstractDownloadsAutoStartManager::Settings settings;
        settings.maxDownloads = 1;
        settings.trafficLimitsCompliantMode = compliant;
        s.manager->setSettings(settings);
        s.manager->allowPerformPostFinishedTasks(false);
        s.manager->enable(true);
        SchedRig::settle();

        QCOMPARE(s.commands(1).contains(AdcStop), !compliant);
        QCOMPARE(newLog().contains("[AbstractDownloadsAutoStartManager]: to stop: [1]"), !compliant);
        QCOMPARE(newLog().contains("[AbstractDownloadsAutoStartManager]: stopping download #1 due to reason: 3"),
                 !compliant);
        QVERIFY(s.view->indexOf(2) > s.view->indexOf(3));
        QVERIFY(s.commands(2).contains(AdcStart));
        QVERIFY(newLog().contains("[AbstractDownloadsAutoStartManager]: to start: [2]"));
        QVERIFY2(newLog().contains("[AbstractDownloadsAutoStartManager]: to query: [3]"), qPrintable(newLog()));
    }

    // The user's requests: an endless stream is finalized instead of stopped
    // and keeps its allowance; a stop not by the user is a plain stop; starts
    // set the allowance and clear the pause and the error.
    void userRequests()
    {
        SchedRig s({{1, kSchedFinal | kSchedAllowed | 0x1000000}, {2, kSchedFinal | 0x20 | 0x10000}});
        s.rig.configure = [](BuildingFakeDownload& d) { d.holdQuery = true; };
        s.rig.serializer->stored[2].lastError = AbstractError(404, "HttpError", "test");
        s.start();
        s.manager->enable(true);
        SchedRig::settle();
        s.rig.manager->doDownloadCommand(1, AdcQueryInfo);
        QVERIFY(s.rig.manager->canFinalizeInsteadOfStop(1));

        s.manager->forceStopDownloads({1}, true, false, true);
        QCOMPARE(s.commands(1).last(), int(AdcFinalize));
        QVERIFY(s.recordOf(1).flags & kSchedAllowed);
        s.manager->forceStopDownloads({1}, false, false, true);
        QCOMPARE(s.commands(1).last(), int(AdcStop));
        QVERIFY(s.recordOf(1).flags & kSchedAllowed);

        // Started at once by the engine: no flag is touched and no pass is asked for.
        QVERIFY(s.rig.manager->animateDownload(2));
        SchedRig::settle();
        const int before = passes();
        s.manager->startDownloads({2}, false, true, false);
        QCOMPARE(s.commands(2), QList<int>({AdcStart}));
        SchedRig::settle();
        QCOMPARE(passes(), before);
        QCOMPARE(s.recordOf(2).flags & (kSchedAllowed | 0x20 | 0x10000), quint64(0x20 | 0x10000));

        s.manager->startDownloads({2}, false, true, true);
        QCOMPARE(s.recordOf(2).flags & 0x10000, quint64(0));
        SchedRig::settle();
        QCOMPARE(passes(), before + 1);

        s.manager->startDownloads({2}, true, false, false);
        const auto info = s.recordOf(2);
        QCOMPARE(info.flags & (kSchedAllowed | 0x20), kSchedAllowed);
        QVERIFY(!info.hasError());

        // Ids nobody holds are skipped; a stop by the user clears the allowance.
        s.manager->startDownloads({404, 405, 406, 407}, true, true, false);
        s.manager->forceStopDownloads({2, 404}, true, true, false);
        QVERIFY(!(s.recordOf(2).flags & kSchedAllowed));
        QVERIFY(s.recordOf(2).flags & 0x10000);
        QVERIFY(!s.rig.infos->contains(404) && !s.rig.pack->download(404));
        s.manager->forceRestartDownload(404, true);
        s.manager->forceFinalizeDownloads({404}, true);
        s.manager->resetDownloading(404);
    }

    // With category 0x2 on, a pass writes the running tree and the ids to start
    // in decision order.
    void runningTreeAndDecisionOrder()
    {
        const quint64 f = kSchedFinal | kSchedAllowed;
        SchedRig s({{3, f}, {7, f}, {8, f}, {9, f}, {20, f}, {21, f}, {22, f}});
        s.rig.parentOf(7, {8, 9});
        s.rig.configure = [](BuildingFakeDownload& d) { d.holdQuery = true; };
        s.start();
        for (qint64 id : {3, 8, 9})
            s.rig.manager->doDownloadCommand(id, AdcQueryInfo);
        s.manager->enable(true);
        SchedRig::settle();
        QVERIFY(newLog().contains("[AbstractDownloadsAutoStartManager]: running: (3,7<not_running>(8,9))"));

        QList<qint64> waiting{7, 20, 21, 22};
        std::sort(waiting.begin(), waiting.end(),
                  [&](qint64 a, qint64 b) { return s.view->indexOf(a) > s.view->indexOf(b); });
        QStringList text;
        for (qint64 id : waiting)
            text.append(QString::number(id));
        QVERIFY2(newLog().contains("to start: [" + text.join(',') + "]"), qPrintable(newLog()));
    }

    // The snapshot lets every parent's first waiting child go near its place
    // and moves the later ones to the end: A, B, C of P and D of Q go A, D, B, C.
    void snapshotOrdersChildren()
    {
        const quint64 f = kSchedFinal | kSchedAllowed;
        SchedRig s({{1, f}, {2, f}, {3, f}, {4, f}, {10, f}, {20, f}});
        s.rig.parentOf(10, {1, 2, 3});
        s.rig.parentOf(20, {4});
        int priority = 15;
        for (qint64 id : {1, 2, 3, 4})
            s.rig.serializer->stored[id].priority = priority--;
        s.start();
        s.manager->resetProcessingBound();
        const auto snapshot = s.manager->pass().buildSnapshot();
        QList<qint64> children;
        for (const auto& c : snapshot.candidates) {
            if (c.parentId != -1)
                children.append(c.id);
        }
        QCOMPARE(children, QList<qint64>({1, 4, 2, 3}));
        QCOMPARE(snapshot.candidates.size(), 6);
        QCOMPARE(snapshot.candidates.last().id, qint64(3));
    }

    // View signals that name nothing, or positions beyond the view, change
    // nothing beyond the bound's range.
    void oddViewSignals()
    {
        SchedRig s({{1, kSchedFinal | kSchedAllowed}, {2, kSchedFinal | kSchedAllowed}});
        s.start();
        s.manager->enable(true);
        SchedRig::settle();
        emit s.view->changed({});
        emit s.view->added({});
        emit s.view->changed({1000});
        QCOMPARE(s.manager->processingBound(), 1);
        emit s.view->removed({500});
        emit s.view->removed({0, 1, 2});
        QCOMPARE(s.manager->processingBound(), -1);
        emit s.view->added({-3, 99});
        QCOMPARE(s.manager->processingBound(), 1);
        SchedRig::settle();
    }

private:
    QString newLog() const { return m_log->text().mid(m_logStart); }
    int passes() const { return int(newLog().count("[AbstractDownloadsAutoStartManager]: processing downloads...")); }

    std::unique_ptr<TestLogCapture> m_log;
    qsizetype m_logStart = 0;
};

QTEST_GUILESS_MAIN(TestAutoStartScheduling)
#include "tst_autostartscheduling.moc"
