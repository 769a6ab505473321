// Speed limits end to end: the real downloads manager with its run-time
// infos updater, the downloads tracker, speed tracker, priorities tracker
// and network-usage manager over the real web module, downloading from the
// loopback responder.
#include "abstractdownloadsnetworkusagemanager.h"
#include "abstractdownloadsprioritiestracker.h"
#include "abstractdownloadsspeedtracker.h"
#include "downloadnetworkpriorityrule.h"
#include "inet/qt/download/abstractdownloadsui.h"
#include "inet/qt/download/abstractfinaldownloadbuilder.h"
#include "inet/qt/download/manager/abstractdownloadstracker.h"
#include "managerrig.h"
#include "servicestestmodules.h"
#include "testparentsumminfosource.h"
#include "wwwtestserver.h"

#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>

namespace {

constexpr qint64 kMiB = 1024 * 1024;
// What the traffic-usage modes write into the speed limit.
constexpr qint64 kModeMedium = 2097152, kModeLow = 262144, kModeHigh = 0;

struct WebUsageEngine
{
    QTemporaryDir folder;
    WwwTestServer server;
    QSharedPointer<AbstractDownloadsModulesTools> tools =
        QSharedPointer<AbstractDownloadsModulesTools>::create(servicesTestModulesKeeper({"downloadsweb"}));
    QSharedPointer<AbstractFinalDownloadBuilder> builder =
        QSharedPointer<AbstractFinalDownloadBuilder>::create(tools, nullptr, nullptr, nullptr);
    QSharedPointer<AbstractDownloadsInfosKeeper> infos = QSharedPointer<AbstractDownloadsInfosKeeper>::create();
    QSharedPointer<AbstractDownloadsRunTimeInfosKeeper> runTime =
        QSharedPointer<AbstractDownloadsRunTimeInfosKeeper>::create();
    QSharedPointer<AbstractDownloadsPack> pack = QSharedPointer<AbstractDownloadsPack>::create();
    QSharedPointer<ManagerRigSerializer> serializer = QSharedPointer<ManagerRigSerializer>::create(infos);
    QSharedPointer<ManagerRigLocks> locks = QSharedPointer<ManagerRigLocks>::create();
    QSharedPointer<QtFileOpsThreadsManager> fileThreads =
        QSharedPointer<QtFileOpsThreadsManager>::create(QSharedPointer<std::atomic<qint64>>::create(1), false, true);
    QSharedPointer<TestParentSummInfoSource> parents = QSharedPointer<TestParentSummInfoSource>::create();
    QSharedPointer<AbstractDownloadsManager> manager;
    QSharedPointer<AbstractDownloadsTracker> tracker;
    QSharedPointer<AbstractDownloadsSpeedTracker> speeds;
    QSharedPointer<AbstractDownloadsPrioritiesTracker> priorities;
    QSharedPointer<AbstractDownloadsNetworkUsageManager> usage;

    ~WebUsageEngine()
    {
        usage.reset();
        manager.reset();
        pack.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    void store(qint64 id, int priority, const QByteArray& body)
    {
        const QByteArray path = "/u/file" + QByteArray::number(id) + ".bin";
        // Faster than any limit here: the limit alone sets the pace.
        server.serveFile(path, body, 128 * 1024);
        AbstractDownloadPersistentInfo info;
        info.moduleUid = QStringLiteral("downloadsweb");
        info.uuid = QUuid::createUuid();
        info.flags = 0x4;
        info.priority = priority;
        info.source.url = QUrl(QString::fromLatin1(server.url(path)));
        info.destination = {DdtFolder, folder.path(), {}};
        serializer->stored.insert(id, info);
    }
    void start(qint64 limit)
    {
        manager = QSharedPointer<AbstractDownloadsManager>::create(pack, tools, serializer, infos, runTime, builder,
                                                                  fileThreads, nullptr, nullptr, locks, nullptr,
                                                                  nullptr, nullptr);
        manager->forcedSaver()->setTicksByHand(true);
        tracker = QSharedPointer<AbstractDownloadsTracker>::create(infos, runTime, parents,
                                                                  AbstractDownloadsTracker::ExcludeFn());
        speeds = QSharedPointer<AbstractDownloadsSpeedTracker>::create(runTime, parents, tracker, false, 60, 180);
        priorities = QSharedPointer<AbstractDownloadsPrioritiesTracker>::create(
            infos, QSharedPointer<DownloadNetworkPriorityRule>::create());
        usage = QSharedPointer<AbstractDownloadsNetworkUsageManager>::create(pack, priorities, speeds);
        // Passes closer together than the engine's 5 s keep the test short.
        usage->timer().setInterval(200);
        usage->setNetworkUsageSettings({limit, 0, 0, 0, false});
    }
    qint64 bytes(qint64 id) const
    {
        const auto live = pack->download(id);
        return live ? live->info().bytesDownloaded(false) : 0;
    }
    bool transferring(qint64 id) const
    {
        const auto live = pack->download(id);
        return live && live->isRunning() && (live->currentTasks() & 0x1) && bytes(id) > 0;
    }
    qint64 limitOf(qint64 id) const { return pack->download(id)->networkUsageSettings().maxDownloadSpeed; }
    // Bytes per second of one download over `ms` milliseconds.
    qint64 rateOver(qint64 id, int ms) const
    {
        QElapsedTimer clock;
        const qint64 before = bytes(id);
        clock.start();
        QTest::qWait(ms);
        return (bytes(id) - before) * 1000 / std::max<qint64>(clock.elapsed(), 1);
    }
};

QByteArray webUsageBody(qint64 size)
{
    QByteArray body(size, Qt::Uninitialized);
    for (qint64 i = 0; i < size; ++i)
        body[i] = char(i * 131 % 251);
    return body;
}

bool usageWithin(qint64 rate, qint64 limit)
{
    // Below the limit is what a busy machine can give; above it is the fault.
    return rate >= limit * 3 / 4 && rate <= limit * 11 / 10;
}

} // namespace

class TestNetworkUsageWeb : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        qRegisterMetaType<QSharedPointer<AbstractDownload>>();
        qRegisterMetaType<QSharedPointer<CreatingDownloadAccompanyingInfo>>();
    }

    // 1 MiB/s, then the traffic modes switched while the download runs.
    void limitAndTrafficModesHold()
    {
        WebUsageEngine engine;
        engine.store(1, AbstractDownloadsUi::DownloadPriorityNormal, webUsageBody(32 * kMiB));
        engine.start(kMiB);
        engine.manager->doDownloadCommand(1, AdcStart);
        QTRY_VERIFY_WITH_TIMEOUT(engine.transferring(1), 20000);
        QTRY_COMPARE(engine.limitOf(1), kMiB);
        QTest::qWait(300);
        const qint64 limited = engine.rateOver(1, 3000);
        QVERIFY2(usageWithin(limited, kMiB), qPrintable(QString::number(limited)));

        for (const qint64 mode : {kModeMedium, kModeLow}) {
            engine.usage->setNetworkUsageSettings({mode, 0, 0, 0, false});
            QCOMPARE(engine.limitOf(1), mode);
            // What was read under the old limit still reaches the file first.
            QTest::qWait(300);
            const qint64 rate = engine.rateOver(1, 2000);
            QVERIFY2(usageWithin(rate, mode), qPrintable(QStringLiteral("%1 under %2").arg(rate).arg(mode)));
        }
        engine.usage->setNetworkUsageSettings({kModeHigh, 0, 0, 0, false});
        QCOMPARE(engine.limitOf(1), qint64(0));
        const qint64 unlimited = engine.rateOver(1, 1000);
        QVERIFY2(unlimited > kModeMedium + kModeMedium / 4 || !engine.pack->download(1)->isRunning(),
                 qPrintable(QString::number(unlimited)));
        QTRY_VERIFY_WITH_TIMEOUT(engine.infos->info(1).flags & 0x2 || (engine.pack->download(1)
                                                                         && engine.pack->download(1)->info().flags & 0x2),
                                 20000);
    }

    // High and Normal under 1 MiB/s: once the High one's speed is measured,
    // it holds the limit and the Normal one gets what is left.
    void higherPriorityHoldsTheLimit()
    {
        WebUsageEngine engine;
        engine.store(1, AbstractDownloadsUi::DownloadPriorityHigh, webUsageBody(12 * kMiB));
        engine.store(2, AbstractDownloadsUi::DownloadPriorityNormal, webUsageBody(12 * kMiB));
        engine.start(kMiB);
        engine.manager->doDownloadCommand(1, AdcStart);
        engine.manager->doDownloadCommand(2, AdcStart);
        QTRY_VERIFY_WITH_TIMEOUT(engine.transferring(1) && engine.transferring(2), 20000);
        QCOMPARE(engine.usage->priorityGroups(), (QList<QList<qint64>>{{1}, {2}}));
        // The High one's peak comes with the speed tracker's next samples.
        QTRY_VERIFY_WITH_TIMEOUT(engine.speeds->speedSamples(1) && !engine.speeds->speedSamples(1)->downloadSamples.isEmpty(),
                                 5000);
        engine.usage->timer().stop();
        engine.usage->manageDownloads();
        const qint64 peak = engine.speeds->speedSamples(1)->downloadSamples.maxOfLast(0);
        const qint64 left = std::max<qint64>(kMiB - std::min(kMiB, peak) - std::min(kMiB / 5, 2 * peak), 10);
        QCOMPARE(engine.limitOf(1), kMiB);
        QCOMPARE(engine.limitOf(2), std::max<qint64>(left, 10));
        // The High one was held to its share until now: its transfer takes a
        // moment to rise to the whole limit.
        QTest::qWait(1000);
        const qint64 before2 = engine.bytes(2);
        const qint64 high = engine.rateOver(1, 2000);
        // Never over the limit; below it by at most a fifth, as two transfers
        // and the responder share a small machine's processors. Bytes the
        // writers held back before the window can land in it (a busy machine).
        QVERIFY2(high >= kMiB * 8 / 10 && high <= kMiB * 11 / 10 + 64 * 1024, qPrintable(QString::number(high)));
        const qint64 normal = (engine.bytes(2) - before2) / 2;
        QVERIFY2(normal <= left * 11 / 10 + 32 * 1024, qPrintable(QStringLiteral("%1, left %2").arg(normal).arg(left)));
    }
};

QTEST_GUILESS_MAIN(TestNetworkUsageWeb)
#include "tst_networkusageweb.moc"
