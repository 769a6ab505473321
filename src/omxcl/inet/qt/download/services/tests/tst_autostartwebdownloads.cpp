// Automatic start end to end: the real downloads manager, keepers, sorted
// view, flag trackers, allowance and the real web module, downloading from a
// loopback responder that sends its bodies slowly.
#include "abstractdownloadsautostartmanager.h"
#include "abstractdownloadsautostartpreventer.h"
#include "abstractdownloadsinfosflagstracker.h"
#include "abstractdownloadsisautostartallowedmanager.h"
#include "abstractdownloadsruntimeinfosflagstracker.h"
#include "downloadslocksmanager.h"
#include "inet/qt/download/abstractdownloadlocalsources.h"
#include "inet/qt/download/abstractdownloadsui.h"
#include "inet/qt/download/abstractfinaldownloadbuilder.h"
#include "inet/qt/download/manager/abstractdownloadssortedpersistentinfos.h"
#include "inet/qt/download/manager/downloadsmanagerdownloadinfochanger.h"
#include "managerrig.h"
#include "qt/misc/qtforbiddenstoragesmanager.h"
#include "qt/misc/qttoggleswitchinverterobject.h"
#include "qt/misc/qttoggleswitchsimpleobject.h"
#include "servicestestmodules.h"
#include "serviceswebengine.h"
#include "wwwtestserver.h"

#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

namespace {

constexpr quint64 kWebAllowed = 0x4;
constexpr quint64 kWebFinished = 0x2;
constexpr qint64 kWebSize = 96 * 1024;

QByteArray webPayload(quint32 seed)
{
    QByteArray data(kWebSize, Qt::Uninitialized);
    QRandomGenerator generator(seed);
    generator.fillRange(reinterpret_cast<quint32*>(data.data()), data.size() / 4);
    return data;
}

// The engine core and the automatic start over the web module.
struct WebAutoStartEngine : ServicesWebEngineParts
{
    explicit WebAutoStartEngine(const QStringList& modules = {"downloadsweb"})
        : tools(QSharedPointer<AbstractDownloadsModulesTools>::create(servicesTestModulesKeeper(modules))),
          builder(QSharedPointer<AbstractFinalDownloadBuilder>::create(tools, nullptr, nullptr, nullptr))
    {
    }
    ~WebAutoStartEngine()
    {
        autoStart.reset();
        manager.reset();
        pack.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    void store(qint64 id, const QUrl& url, const QString& folder)
    {
        serializer->stored.insert(id, webRecord(url, folder));
    }
    void start(int maxDownloads)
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
        AbstractDownloadsAutoStartManager::Settings settings;
        settings.maxDownloads = maxDownloads;
        // Waiting downloads would run information queries beside the
        // transfers; these tests follow the transfers alone.
        settings.maxAdditionalQueryInfoDownloads = 0;
        autoStart->setSettings(settings);
        QObject::connect(pack.data(), &AbstractDownloadsPack::downloadRunning, pack.data(),
                         [this](qint64 id, bool running) {
                             if (running && !started.contains(id))
                                 started.append(id);
                             if (!running && !isFinished(id))
                                 stoppedUnfinished.append(id);
                             mostRunning = std::max(mostRunning, int(pack->runningDownloadsIds().size()));
                         });
    }
    bool isFinished(qint64 id) const { return recordOf(id).flags & kWebFinished; }

    QSharedPointer<AbstractDownloadsModulesTools> tools;
    QSharedPointer<AbstractFinalDownloadBuilder> builder;
    QSharedPointer<AbstractDownloadsManager> manager;
    QSharedPointer<AbstractDownloadsInfosFlagsTracker> flags;
    QSharedPointer<AbstractDownloadsRunTimeInfosFlagsTracker> flags2;
    std::unique_ptr<AbstractDownloadsIsAutoStartAllowedManager> allowance;
    QSharedPointer<AbstractDownloadsSortedPersistentInfos> view;
    QSharedPointer<AbstractDownloadsAutoStartManager> autoStart;
    QList<qint64> started;
    QList<qint64> stoppedUnfinished;
    int mostRunning = 0;
};

} // namespace

class TestAutoStartWebDownloads : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        qRegisterMetaType<QSharedPointer<AbstractDownload>>();
        qRegisterMetaType<QSharedPointer<CreatingDownloadAccompanyingInfo>>();
    }

    // Five downloads and two slots: two run, the others follow one at a time
    // as each finishes, the one raised to High first; every file arrives whole.
    void queueRunsWithinTheSlots()
    {
        QTemporaryDir folder;
        WwwTestServer server;
        QHash<qint64, QByteArray> payloads;
        WebAutoStartEngine engine;
        for (qint64 id = 1; id <= 5; ++id) {
            payloads.insert(id, webPayload(quint32(id)));
            const QByteArray path = "/q/file" + QByteArray::number(id) + ".bin";
            // 1 KiB per 10 ms: about a second each.
            server.serveFile(path, payloads[id], 1024);
            engine.store(id, QUrl(QString::fromLatin1(server.url(path))), folder.path());
        }
        engine.start(2);
        QList<qint64> queue;
        for (int i = engine.view->count() - 1; i >= 0; --i)
            queue.append(engine.view->item(i).id);
        QCOMPARE(queue.size(), 5);

        engine.autoStart->enable(true);
        QTRY_COMPARE_WITH_TIMEOUT(engine.started.size(), 2, 20000);
        QCOMPARE(engine.started, queue.mid(0, 2));
        // Once both are built and transfer, the tail of the queue is raised to
        // High while it waits (a raise during the builds would let the builder
        // start a download the pass no longer chose).
        QTRY_VERIFY_WITH_TIMEOUT(std::all_of(engine.started.cbegin(), engine.started.cend(),
                                             [&](qint64 id) {
                                                 return engine.isRunning(id) && (engine.recordOf(id).flags & 0x1)
                                                     && engine.recordOf(id).bytesDownloaded(false) > 0;
                                             }),
                                 20000);
        const qint64 raised = queue.last();
        AbstractDownloadPersistentInfo high;
        high.priority = DownloadPriorityHigh;
        DownloadsManagerDownloadInfoChanger(raised, engine.infos, engine.manager).updateWith(high, 0x10);
        QTRY_VERIFY(engine.view->indexOf(raised) == engine.view->count() - 1);

        for (qint64 id = 1; id <= 5; ++id)
            QTRY_VERIFY_WITH_TIMEOUT(engine.isFinished(id), 30000);
        QCOMPARE(engine.mostRunning, 2);
        QCOMPARE(engine.started.value(2), raised);
        QCOMPARE(engine.started.size(), 5);
        for (qint64 id = 1; id <= 5; ++id) {
            QTRY_VERIFY(!engine.isRunning(id));
            const AbstractDownloadPersistentInfo info = engine.recordOf(id);
            QFile file(info.filePath(0, true));
            QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(file.fileName()));
            QCOMPARE(file.readAll(), payloads[id]);
        }
    }

    // Six built downloads of 96 KiB on one server, four slots, fifteen
    // connections per server: one pass starts four. Each counted with the
    // server's whole limit, a pass started one, and the next came only after
    // the rest that follows a pass, which grows with the queue.
    void smallFilesOnOneServerStartInOnePass()
    {
        QTemporaryDir folder;
        WebAutoStartEngine engine;
        for (qint64 id = 1; id <= 6; ++id) {
            engine.store(id, QUrl(QStringLiteral("http://127.0.0.1:9/f%1.bin").arg(id)), folder.path());
            AbstractDownloadPersistentInfo& record = engine.serializer->stored[id];
            record.flags |= 0x1;
            AbstractDownloadFileInfo file;
            file.path = QStringLiteral("f%1.bin").arg(id);
            file.size = kWebSize;
            record.files = {file};
        }
        engine.start(4);
        AbstractDownloadsAutoStartManager::Settings settings = engine.autoStart->settings();
        settings.maxConnectionsPerServer = 15;
        engine.autoStart->setSettings(settings);
        const auto starts = [&] {
            engine.autoStart->resetProcessingBound();
            auto snapshot = engine.autoStart->pass().buildSnapshot();
            return engine.autoStart->pass().decide(snapshot).toStart;
        };
        QTRY_COMPARE(starts().size(), 4);
    }

    void localSourcesRule_data()
    {
        QTest::addColumn<QString>("module");
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("mirror");
        QTest::addColumn<bool>("local");
        QTest::newRow("web, loopback") << "downloadsweb" << "http://127.0.0.1:8080/a" << "" << true;
        QTest::newRow("web, private mirror") << "downloadsweb" << "http://[::1]/a" << "http://192.168.0.2/a" << true;
        QTest::newRow("web, public mirror") << "downloadsweb" << "http://127.0.0.1/a" << "https://example.com/a"
                                            << false;
        QTest::newRow("web, public source") << "downloadsweb" << "https://example.com/a" << "" << false;
        QTest::newRow("local file") << "downloadslocal" << "file:///tmp/x" << "" << true;
        // A .torrent or a playlist on disk names what to fetch from the network.
        QTest::newRow("torrent from a file") << "downloadstorrent" << "file:///tmp/x.torrent" << "" << false;
        QTest::newRow("no source") << "downloadsgroup" << "" << "" << false;
    }
    void localSourcesRule()
    {
        QFETCH(QString, module);
        QFETCH(QString, source);
        QFETCH(QString, mirror);
        QFETCH(bool, local);
        AbstractDownloadPersistentInfo info;
        info.moduleUid = module;
        info.source.url = QUrl(source);
        if (!mirror.isEmpty())
            info.rarelySet.edit().mirrors.append({AbstractDownloadSourceInfo{QUrl(mirror)}});
        QCOMPARE(AbstractDownloadLocalSources::areAllLocal(info), local);
    }

    // Not online: a download from the loopback server and a local file copy
    // start, one that needs the network waits until the system is online and
    // is the only one stopped when it goes offline again; the status still
    // names "not online".
    void offlineStartsOnlyDownloadsThatNeedNoInternet()
    {
        QTemporaryDir folder;
        WwwTestServer server;
        WebAutoStartEngine engine({"downloadsweb", "downloadslocal", "downloadsprobe"});
        const QByteArray loopData = webPayload(21);
        // 256 bytes per 10 ms: about four seconds, long enough to outlast the
        // trip online and back.
        server.serveFile("/o/loop.bin", loopData, 256);
        engine.store(1, QUrl(QString::fromLatin1(server.url("/o/loop.bin"))), folder.path());

        auto network = ServicesWebEngineParts::webRecord(
            QUrl(QStringLiteral("test://dsd/net.bin?size=100m&from=2k&to=1k&interval=1h")), folder.path());
        network.moduleUid = QStringLiteral("downloadsprobe");
        network.flags |= 0x1;
        AbstractDownloadFileInfo file;
        file.path = QStringLiteral("net.bin");
        file.size = 100 * 1024 * 1024;
        file.sections = {{0, file.size, 0}};
        network.files = {file};
        engine.serializer->stored.insert(2, network);

        const QString source = folder.filePath("source.bin");
        const QByteArray localData = webPayload(22);
        {
            QFile f(source);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(localData);
        }
        QDir(folder.path()).mkdir("copies");
        auto local = ServicesWebEngineParts::webRecord(QUrl::fromLocalFile(source), folder.filePath("copies"));
        local.moduleUid = QStringLiteral("downloadslocal");
        engine.serializer->stored.insert(3, local);

        engine.start(3);
        auto online = QSharedPointer<QtToggleSwitchSimpleObject>::create();
        AbstractDownloadsAutoStartPreventer preventer(engine.manager, engine.autoStart, nullptr);
        // As the engine's assembly does: held while the parts are added.
        preventer.setEnabled(true);
        preventer.addNetworkPreventingSwitch(QSharedPointer<QtToggleSwitchInverterObject>::create(online),
                                             AbstractDownloadsUi::AspcNotOnline);
        preventer.setEnabled(false);
        QVERIFY(preventer.isPreventing());
        QCOMPARE(preventer.culprit(), int(AbstractDownloadsUi::AspcNotOnline));
        QVERIFY(engine.autoStart->isEnabled() && engine.autoStart->isLocalSourcesOnly());

        QTRY_VERIFY_WITH_TIMEOUT(engine.isFinished(3), 20000);
        QTRY_VERIFY_WITH_TIMEOUT(engine.isRunning(1) && engine.recordOf(1).bytesDownloaded(false) > 0, 20000);
        QTest::qWait(200);
        QVERIFY(!engine.started.contains(2));
        {
            QFile copy(engine.recordOf(3).filePath(0, true));
            QVERIFY2(copy.open(QIODevice::ReadOnly), qPrintable(copy.fileName()));
            QCOMPARE(copy.readAll(), localData);
        }

        online->setSwitchedOn(true);
        QVERIFY(!preventer.isPreventing());
        QVERIFY(!engine.autoStart->isLocalSourcesOnly());
        QTRY_VERIFY_WITH_TIMEOUT(engine.isRunning(2), 10000);

        // Runs before end with their information queries: only the trip
        // offline counts.
        engine.stoppedUnfinished.clear();
        online->setSwitchedOn(false);
        QVERIFY(engine.autoStart->isLocalSourcesOnly());
        QTRY_VERIFY_WITH_TIMEOUT(!engine.isRunning(2), 10000);
        QVERIFY2(!engine.isFinished(1), "the loopback download ended before the trip back offline");
        QTRY_VERIFY_WITH_TIMEOUT(engine.isFinished(1), 30000);
        QCOMPARE(engine.stoppedUnfinished, QList<qint64>({2}));
        QTest::qWait(200);
        QVERIFY(!engine.isRunning(2));
        QFile loop(engine.recordOf(1).filePath(0, true));
        QVERIFY(loop.open(QIODevice::ReadOnly));
        QCOMPARE(loop.readAll(), loopData);
    }

    // A user's stop clears the allowance: the next download takes the slot and
    // no pass starts the stopped one again.
    void userStopIsNotUndone()
    {
        QTemporaryDir folder;
        WwwTestServer server;
        WebAutoStartEngine engine;
        const QByteArray data = webPayload(9);
        server.serveFile("/s/slow.bin", data, 1024);
        server.serveFile("/s/next.bin", data, 4096);
        engine.store(1, QUrl(QString::fromLatin1(server.url("/s/slow.bin"))), folder.path());
        engine.store(2, QUrl(QString::fromLatin1(server.url("/s/next.bin"))), folder.path());
        engine.serializer->stored[1].priority = DownloadPriorityHigh;
        engine.start(1);
        engine.autoStart->enable(true);
        QTRY_VERIFY_WITH_TIMEOUT(engine.isRunning(1) && engine.recordOf(1).bytesDownloaded(false) > 0, 20000);
        QVERIFY(!engine.started.contains(2));

        engine.autoStart->forceStopDownloads({1}, true, false, false);
        QTRY_VERIFY_WITH_TIMEOUT(!engine.isRunning(1), 10000);
        QVERIFY(!(engine.recordOf(1).flags & kWebAllowed));
        QTRY_VERIFY_WITH_TIMEOUT(engine.isFinished(2), 30000);
        QTRY_VERIFY(!engine.isRunning(2));
        // Passes after the finish leave the stopped download alone.
        engine.autoStart->resetDownloading(2);
        QTest::qWait(200);
        QCOMPARE(engine.started, QList<qint64>({1, 2}));
        QVERIFY(!engine.isRunning(1) && !engine.isFinished(1));
    }
};

QTEST_GUILESS_MAIN(TestAutoStartWebDownloads)
#include "tst_autostartwebdownloads.moc"
