// The engine's connection limit over information queries: the real builder,
// downloads manager and automatic start over the real web module, against a
// loopback responder that counts the connections it holds at once.
#include "abstractdownloadsautostartmanager.h"
#include "abstractdownloadsinfosflagstracker.h"
#include "abstractdownloadsisautostartallowedmanager.h"
#include "abstractdownloadsruntimeinfosflagstracker.h"
#include "inet/qt/download/abstractfinaldownloadbuilder.h"
#include "inet/qt/download/manager/abstractdownloadssortedpersistentinfos.h"
#include "managerrig.h"
#include "servicestestmodules.h"
#include "serviceswebengine.h"
#include "wwwtestserver.h"

#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

namespace {

constexpr quint64 kQsFinished = 0x2;
constexpr qint64 kQsSize = 96 * 1024;

QByteArray qsPayload(quint32 seed)
{
    QByteArray data(kQsSize, Qt::Uninitialized);
    QRandomGenerator generator(seed);
    generator.fillRange(reinterpret_cast<quint32*>(data.data()), data.size() / 4);
    return data;
}

// The engine core with the builder's queries handed to the automatic start.
struct QsEngine : ServicesWebEngineParts
{
    QsEngine()
        : tools(QSharedPointer<AbstractDownloadsModulesTools>::create(servicesTestModulesKeeper({"downloadsweb"}))),
          builder(QSharedPointer<AbstractFinalDownloadBuilder>::create(tools, nullptr, nullptr, nullptr))
    {
    }
    ~QsEngine()
    {
        autoStart.reset();
        manager.reset();
        pack.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    void start(int maxConnections, int maxPerServer = 0)
    {
        manager = QSharedPointer<AbstractDownloadsManager>::create(pack, tools, serializer, infos, runTime, builder,
                                                                  fileThreads, nullptr, nullptr, locks, nullptr,
                                                                  nullptr, nullptr);
        manager->runTimeInfosUpdater()->setTicksByHand(true);
        // What the missing-files tracker would report: the files were looked for.
        for (qint64 id : infos->ids())
            runTime->changeFlags(id, 0x2, BfumAdd, false);
        flags = QSharedPointer<AbstractDownloadsInfosFlagsTracker>::create(infos);
        flags2 = QSharedPointer<AbstractDownloadsRunTimeInfosFlagsTracker>::create(runTime);
        allowance = std::make_unique<AbstractDownloadsIsAutoStartAllowedManager>(infos, runTime, locks, flags2,
                                                                                 storages, nullptr);
        view = QSharedPointer<AbstractDownloadsSortedPersistentInfos>::create(
            infos, runTime, nullptr, nullptr, true, AbstractDownloadPersistentInfoSortByPlusOrder{AdpiSortByOrder, 0},
            AbstractDownloadsSortedPersistentInfos::Filter(), quint8(0));
        autoStart = QSharedPointer<AbstractDownloadsAutoStartManager>::create(
            manager, infos, view, runTime, flags, flags2, locks, nullptr, nullptr, storages, nullptr);
        builder->setQuerySlots(autoStart);
        AbstractDownloadsAutoStartManager::Settings settings;
        // Downloads slots to spare: only the connections hold them back.
        settings.maxDownloads = 20;
        settings.maxConnections = maxConnections;
        settings.maxConnectionsPerServer = maxPerServer;
        autoStart->setSettings(settings);
    }
    // A new download as the new-download dialog builds it: not in the pack.
    QSharedPointer<AbstractDownload> created(qint64 id, const QUrl& url, const QString& folder) const
    {
        QSharedPointer<AbstractDownload> d(tools->createDownload(id, "downloadsweb", nullptr).release(),
                                           &QObject::deleteLater);
        if (d)
            d->setInfo(webRecord(url, folder));
        return d;
    }

    QSharedPointer<AbstractDownloadsModulesTools> tools;
    QSharedPointer<AbstractFinalDownloadBuilder> builder;
    QSharedPointer<AbstractDownloadsManager> manager;
    QSharedPointer<AbstractDownloadsInfosFlagsTracker> flags;
    QSharedPointer<AbstractDownloadsRunTimeInfosFlagsTracker> flags2;
    std::unique_ptr<AbstractDownloadsIsAutoStartAllowedManager> allowance;
    QSharedPointer<AbstractDownloadsSortedPersistentInfos> view;
    QSharedPointer<AbstractDownloadsAutoStartManager> autoStart;
};

} // namespace

class TestAutoStartQuerySlots : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        qRegisterMetaType<QSharedPointer<AbstractDownload>>();
        qRegisterMetaType<QSharedPointer<CreatingDownloadAccompanyingInfo>>();
    }

    // Downloads created at once (the dialog's queries), or queued unbuilt and
    // started by the automatic start (queries, then transfers): the server
    // never holds more connections than the limit, and holds that many.
    void queriesKeepToTheConnectionLimit_data()
    {
        QTest::addColumn<bool>("started");
        QTest::addColumn<int>("limit");
        QTest::newRow("created, limit 1") << false << 1;
        QTest::newRow("created, limit 3") << false << 3;
        QTest::newRow("queued unbuilt, limit 2") << true << 2;
    }
    void queriesKeepToTheConnectionLimit()
    {
        QFETCH(bool, started);
        QFETCH(int, limit);
        constexpr int count = 6;
        QTemporaryDir folder;
        WwwTestServer server;
        QsEngine engine;
        QHash<qint64, QByteArray> payloads;
        QList<QUrl> urls;
        for (qint64 id = 1; id <= count; ++id) {
            payloads.insert(id, qsPayload(quint32(id)));
            const QByteArray path = "/q/file" + QByteArray::number(id) + ".bin";
            // 4 KiB per 10 ms: a transfer takes a quarter of a second.
            server.serveFile(path, payloads[id], 4096);
            urls.append(QUrl(QString::fromLatin1(server.url(path))));
            if (started)
                engine.serializer->stored.insert(id, ServicesWebEngineParts::webRecord(urls.last(), folder.path()));
        }
        engine.start(limit);
        QSignalSpy built(engine.builder.data(), &AbstractFinalDownloadBuilder::finished);
        QSignalSpy failed(engine.builder.data(), &AbstractFinalDownloadBuilder::failed);
        QList<QSharedPointer<AbstractDownload>> dialog;
        if (started) {
            engine.autoStart->enable(true);
        } else {
            for (qint64 id = 1; id <= count; ++id) {
                dialog.append(engine.created(100 + id, urls.at(int(id - 1)), folder.path()));
                QVERIFY(dialog.last());
                engine.builder->build(dialog.last(), QSharedPointer<CreatingDownloadAccompanyingInfo>::create());
            }
            QCOMPARE(engine.autoStart->heldQuerySlotsCount(), limit);
            QCOMPARE(engine.autoStart->waitingQueriesCount(), count - limit);
        }
        QTRY_COMPARE_WITH_TIMEOUT(built.size(), count, 30000);
        QCOMPARE(failed.size(), 0);
        if (started) {
            for (qint64 id = 1; id <= count; ++id)
                QTRY_VERIFY_WITH_TIMEOUT(engine.recordOf(id).flags & kQsFinished, 30000);
            for (qint64 id = 1; id <= count; ++id) {
                QTRY_VERIFY(!engine.isRunning(id));
                QFile file(engine.recordOf(id).filePath(0, true));
                QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(file.fileName()));
                QCOMPARE(file.readAll(), payloads[id]);
            }
        } else {
            for (const auto& d : std::as_const(dialog))
                QCOMPARE(d->info().files.value(0).size, kQsSize);
        }
        QCOMPARE(engine.autoStart->heldQuerySlotsCount(), 0);
        QCOMPARE(engine.autoStart->waitingQueriesCount(), 0);
        QVERIFY2(server.maxConcurrent() <= limit, qPrintable(QString::number(server.maxConcurrent())));
        QCOMPARE(server.maxConcurrent(), limit);
    }

    // A build aborted while its query waits gives its place back, and one
    // that ends holds nothing: the next queries still run.
    void abortedWaitingQueryLeavesNoSlotBehind()
    {
        QTemporaryDir folder;
        WwwTestServer server;
        server.serveFile("/a.bin", qsPayload(1), 1024);
        QsEngine engine;
        engine.start(1);
        QSignalSpy built(engine.builder.data(), &AbstractFinalDownloadBuilder::finished);
        QSignalSpy aborted(engine.builder.data(), &AbstractFinalDownloadBuilder::aborted);
        const QUrl url(QString::fromLatin1(server.url("/a.bin")));
        QList<QSharedPointer<AbstractDownload>> dialog;
        for (qint64 id = 1; id <= 3; ++id) {
            dialog.append(engine.created(id, url, folder.path()));
            engine.builder->build(dialog.last(), QSharedPointer<CreatingDownloadAccompanyingInfo>::create());
        }
        QCOMPARE(engine.autoStart->waitingQueriesCount(), 2);
        engine.builder->abort(2, AbortedByUser);
        QCOMPARE(aborted.size(), 1);
        QVERIFY(!dialog.at(1)->isRunning());
        QCOMPARE(engine.autoStart->waitingQueriesCount(), 1);
        QTRY_COMPARE_WITH_TIMEOUT(built.size(), 2, 20000);
        QCOMPARE(engine.autoStart->heldQuerySlotsCount(), 0);
        QCOMPARE(engine.autoStart->waitingQueriesCount(), 0);
        QCOMPARE(server.requests().size(), 2);
        QCOMPARE(server.maxConcurrent(), 1);
    }

    // Queries waiting on full servers, one server behind another's long run:
    // each is granted as soon as its server has room, and a grant walks past
    // the waiting ones of a full server without reading them all again (a
    // walk over every waiting query at each request was square in a batch).
    void grantsPassFullServers()
    {
        QsEngine engine;
        engine.start(1000, 1);
        QList<qint64> granted;
        const auto ask = [&](qint64 id, const char* host) {
            engine.autoStart->requestQuerySlot(id, QtHostAndPort(QString::fromLatin1(host), 80),
                                               [&granted, id] { granted.append(id); });
        };
        constexpr int run = 500;
        for (qint64 id = 1; id <= run; ++id)
            ask(id, "a.example");
        ask(1001, "b.example");
        ask(1002, "b.example");
        ask(2001, "c.example");
        QCOMPARE(granted, (QList<qint64>{1, 1001, 2001}));
        QCOMPARE(engine.autoStart->waitingQueriesCount(), run);
        // The run once for each of the four queries behind it, one entry for each of its own.
        QVERIFY2(engine.autoStart->grantWalkedCount() <= 5 * run,
                 qPrintable(QString::number(engine.autoStart->grantWalkedCount())));

        engine.autoStart->releaseQuerySlot(1);
        QTRY_COMPARE(granted.size(), 4);
        QCOMPARE(granted.last(), 2);
        engine.autoStart->releaseQuerySlot(1001);
        QTRY_COMPARE(granted.size(), 5);
        QCOMPARE(granted.last(), 1002);
        // A server's freed slot goes to its own queries only.
        engine.autoStart->releaseQuerySlot(2001);
        QTest::qWait(20);
        QCOMPARE(granted.size(), 5);
        QCOMPARE(engine.autoStart->heldQuerySlotsCount(), 2);
        QCOMPARE(engine.autoStart->waitingQueriesCount(), run - 2);
    }

    // The grants' walks keep their counts from walk to walk: what a walk
    // counts is what is held now, over more servers than it keeps.
    void grantsCountWhatIsHeldNow()
    {
        QsEngine engine;
        engine.start(1000, 1);
        QList<qint64> granted;
        constexpr int servers = 100;
        for (int round = 0; round < 2; ++round) {
            for (int s = 0; s < servers; ++s) {
                const qint64 id = 1 + s + round * servers;
                engine.autoStart->requestQuerySlot(id, QtHostAndPort(QStringLiteral("h%1.example").arg(s), 80),
                                                   [&granted, id] { granted.append(id); });
            }
        }
        QCOMPARE(granted.size(), servers);
        QCOMPARE(engine.autoStart->waitingQueriesCount(), servers);
        for (int s = servers - 1; s >= 0; --s) {
            engine.autoStart->releaseQuerySlot(1 + s);
            QTRY_COMPARE(granted.size(), 2 * servers - s);
            QCOMPARE(granted.last(), qint64(1 + s + servers));
        }
        QCOMPARE(engine.autoStart->waitingQueriesCount(), 0);
        QCOMPARE(engine.autoStart->heldQuerySlotsCount(), servers);
    }
};

QTEST_GUILESS_MAIN(TestAutoStartQuerySlots)
#include "tst_autostartqueryslots.moc"
