// A media parent on the real engine: the chief hands it its manager when it
// is animated, and its "downloadsweb" children, fetched from a loopback
// server, are ordinary downloads of the keeper and of db.sqlite.
#include "childdownloadsrig.h"
#include "inet/qt/download/abstractdownloadoption.h"
#include "qt/db/downloads/abstractdownloadssqltable.h"
#include "realwebmodules.h"
#include "testdatabase.h"
#include "wwwtestserver.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QTest>

namespace {

// The parent is stored under this id before the engine starts, and the test finds it again by the
// same id in the keeper, the pack, the chief and the table.
constexpr qint64 kMediaParentId = 1;

// The engine core over db.sqlite with the web module from its library and the
// "testmedia" module; children are started as soon as they are added, as the
// automatic start would.
struct MediaChildrenEngine
{
    // Members are initialised in the order of their declaration, so modules has to stay above
    // webModules and tools, which are built from it. In these initialisers db is the parameter,
    // since the member of that name is set up only after webModules.
    MediaChildrenEngine(const QString& modulesFolder, const QSharedPointer<SqlDatabaseManager>& db)
        : webModules(modulesFolder, db, modules), tools(QSharedPointer<AbstractDownloadsModulesTools>::create(modules)),
          db(db)
    {
        media->factory = webModules.factory;
    }
    // The objects that were handed the manager are released before it, and the pack after it. The
    // deferred deletions are then run by hand, because no event loop would get to them before the
    // remaining members go.
    ~MediaChildrenEngine()
    {
        chief.reset();
        topmost.reset();
        changer.reset();
        manager.reset();
        pack.reset();
        // The released downloads go before the modules that made them.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // Has to be true before start() is called, as start() takes over the modules that the web
    // keeper holds at that moment.
    bool modulesLoaded() const { return webModules.ready(); }
    // Call it once, with the parent's row already in the database. The steps follow their
    // dependencies: the module list is complete before the builder and the manager are made from
    // it, and the chief comes last because it takes nearly all the others. When it returns, the
    // stored parent is in infos.
    void start()
    {
        modules->unite(webModules.keeper().data());
        modules->addModule(media);
        modules->onFinishedAddingModules();
        builder = QSharedPointer<AbstractFinalDownloadBuilder>::create(tools, nullptr, nullptr, nullptr);
        serializer = QSharedPointer<AbstractDownloadsSqlSerializer>::create(infos, db, nullptr);
        manager = QSharedPointer<AbstractDownloadsManager>::create(pack, tools, serializer, infos, runTime, builder,
                                                                  fileThreads, nullptr, nullptr, nullptr, nullptr,
                                                                  nullptr, nullptr);
        // The test calls saveAllForced() itself before each look at the table, so it decides when
        // the records are written.
        manager->forcedSaver()->setTicksByHand(true);
        uuids = QSharedPointer<DownloadsUuidsManager>::create(infos);
        changer = QSharedPointer<DownloadsManagerDownloadsInfosChanger>::create(infos, manager);
        topmost = QSharedPointer<ChildRecordingTopmost>::create(infos, manager, nullptr, nullptr);
        chief = QSharedPointer<ChildDownloadsManagersChief>::create(manager, infos, changer, topmost,
                                                                    QWeakPointer<AbstractDownloadPersistentInfoTuner>(),
                                                                    uuids);
        // The manager is also the context object of the connection, so the connection ends with it
        // and the captured engine pointer isn't used afterwards.
        QObject::connect(manager.data(), &AbstractDownloadsManager::added, manager.data(), [this](QList<qint64> ids) {
            for (qint64 id : ids)
                manager->doDownloadCommand(id, AdcStart, true);
        });
    }
    // Reads through a table object of its own, so the result shows what is in the database and not
    // what the keeper holds in memory.
    QHash<qint64, QSharedPointer<AbstractDownloadPersistentInfo>> storedRows() const
    {
        AbstractDownloadsSqlTable table(db, nullptr);
        bool ok = false;
        return table.loadAll(&ok);
    }

    QSharedPointer<AbstractDownloadsModulesKeeper> modules = QSharedPointer<AbstractDownloadsModulesKeeper>::create();
    RealWebModules webModules;
    QSharedPointer<ChildTestMediaModule> media = QSharedPointer<ChildTestMediaModule>::create();
    QSharedPointer<AbstractDownloadsModulesTools> tools;
    QSharedPointer<SqlDatabaseManager> db;
    QSharedPointer<AbstractFinalDownloadBuilder> builder;
    QSharedPointer<AbstractDownloadsInfosKeeper> infos = QSharedPointer<AbstractDownloadsInfosKeeper>::create();
    QSharedPointer<AbstractDownloadsRunTimeInfosKeeper> runTime =
        QSharedPointer<AbstractDownloadsRunTimeInfosKeeper>::create();
    QSharedPointer<AbstractDownloadsPack> pack = QSharedPointer<AbstractDownloadsPack>::create();
    QSharedPointer<AbstractDownloadsSqlSerializer> serializer;
    QSharedPointer<QtFileOpsThreadsManager> fileThreads =
        QSharedPointer<QtFileOpsThreadsManager>::create(QSharedPointer<std::atomic<qint64>>::create(1), false, true);
    QSharedPointer<AbstractDownloadsManager> manager;
    QSharedPointer<DownloadsUuidsManager> uuids;
    QSharedPointer<DownloadsManagerDownloadsInfosChanger> changer;
    QSharedPointer<ChildRecordingTopmost> topmost;
    QSharedPointer<ChildDownloadsManagersChief> chief;
};

AbstractDownloadResourceVersionSelector::Version mediaChildVideo(const QUrl& url, qint64 size)
{
    AbstractDownloadResourceVersionSelector::Version v;
    v.source.url = url;
    v.file.details.edit().type = VideoFile;
    v.file.details.edit().format = QStringLiteral("mp4");
    v.file.details.edit().height = 48;
    v.file.path = QStringLiteral("single.mp4");
    // The caller passes the length of the served body, so the version states the size that really
    // arrives.
    v.file.size = size;
    return v;
}

// The parent's record as the savers wrote it before this start.
void storeMediaParent(const QSharedPointer<SqlDatabaseManager>& db, const QString& folder, const QUrl& subtitle)
{
    AbstractDownloadPersistentInfo info;
    info.moduleUid = QStringLiteral("testmedia");
    info.flags = 0x1;
    info.uuid = QUuid::createUuid();
    info.source.url = QUrl(QStringLiteral("https://video.example/watch?v=1"));
    info.destination = {DdtFolder, folder, {}};
    // The subtitle is part of the stored record, while the video becomes known only when the
    // parser runs. The two make the two children that the test waits for.
    info.rarelySet.edit().subtitles = {{0, subtitle, QStringLiteral("vtt"), QStringLiteral("en"), QStringLiteral("English")}};
    // The subtitle entry is fetched because subtitles are switched on and its code "en" is among
    // the preferred ones. The preferred title "Clip" gives the result its name, Clip.mp4.
    AbstractDownload::setAllOptions(info, optionsToVariantList({{AbstractDownloadOption::PreferredTitle, "Clip"},
                                                                {AbstractDownloadOption::DownloadSubtitles, true},
                                                                {AbstractDownloadOption::PreferredSubtitlesLanguagesCodes,
                                                                 QStringList{"en"}}}));
    RealWebModules::storeAsSaved(db, kMediaParentId, info);
}

} // namespace

// The temporary folders are members, so the copied module library and the downloaded files outlive
// the engine, which is a local of the test function.
class TestMediaChildren : public QObject
{
    Q_OBJECT

    QTemporaryDir m_modules;
    QTemporaryDir m_downloads;

private slots:
    void initTestCase()
    {
        // Qt can carry these pointers as arguments of queued signals only when their types are
        // registered.
        qRegisterMetaType<QSharedPointer<AbstractDownload>>();
        qRegisterMetaType<QSharedPointer<CreatingDownloadAccompanyingInfo>>();
        QVERIFY(m_modules.isValid() && m_downloads.isValid());
        QVERIFY(RealWebModules::copyLibrary(m_modules.path()));
    }

    void webChildrenAreEngineDownloads()
    {
        // 256 KiB in portions of 8 KiB are 32 portions, so at 10 ms each the video takes about 320
        // ms. A much smaller body could be finished before the checks on running children.
        const QByteArray video(256 * 1024, 'v');
        WwwTestServer server;
        // 8 KiB per 10 ms: the children are seen while they run.
        server.serveFile("/single.mp4", video, 8 * 1024);
        server.serveFile("/en.vtt", "WEBVTT");
        TestDatabase database;
        const QString folder = m_downloads.filePath("media");
        QDir().mkpath(folder);
        storeMediaParent(database.db(), folder, QUrl(QString::fromLatin1(server.url("/en.vtt"))));

        // Declared after the server and the database, so it is destroyed before both and its
        // downloads never outlive what they read from and write to.
        MediaChildrenEngine engine(m_modules.path(), database.db());
        QTRY_VERIFY(engine.modulesLoaded());
        const QUrl videoUrl(QString::fromLatin1(server.url("/single.mp4")));
        // Set before start(), so it is in place when the parent asks for its versions. It offers
        // one version with a single video part, and the default AbstractError it returns reports
        // success.
        engine.media->parser = [&](MediaTestSelector& s) {
            s.versions() = {AbstractDownloadResourceVersionSelector::CompositeVersion(
                mediaChildVideo(videoUrl, video.size()))};
            return AbstractError();
        };
        engine.start();
        QVERIFY(engine.infos->contains(kMediaParentId));
        // The parent is in the keeper but not yet animated. The null here shows that the child
        // manager found below comes from animateDownloads().
        QVERIFY(!engine.chief->manager(kMediaParentId));
        engine.manager->animateDownloads({kMediaParentId});
        const auto childManager = engine.chief->manager(kMediaParentId);
        QVERIFY(childManager);

        engine.manager->doDownloadCommand(kMediaParentId, AdcStart);
        const auto parent = engine.pack->download(kMediaParentId);
        // The children are the video and the subtitle. The list is copied only after both are in
        // it, as it may hold one id for a while.
        QTRY_COMPARE_WITH_TIMEOUT(parent->info().rarelySet->childrenDownloadsIds.size(), 2, 20000);
        const QList<qint64> children = parent->info().rarelySet->childrenDownloadsIds;
        QList<qint64> packIds = childManager->downloads()->downloadsIds();
        // Only the pack's ids are sorted. The comparison therefore also demands that the parent
        // lists its children in ascending order of id.
        std::sort(packIds.begin(), packIds.end());
        QCOMPARE(packIds, children);
        for (qint64 id : children) {
            QCOMPARE(engine.infos->parentDownloadId(id), kMediaParentId);
            QCOMPARE(engine.infos->info(id).moduleUid, QString("downloadsweb"));
        }
        // Writes the records while the children still exist, so that their rows and their link to
        // the parent can be checked.
        engine.manager->forcedSaver()->saveAllForced();
        auto rows = engine.storedRows();
        for (qint64 id : children) {
            QVERIFY(rows.contains(id));
            QCOMPARE(rows.value(id)->parentDownloadId, kMediaParentId);
        }
        QCOMPARE(rows.value(kMediaParentId)->rarelySet->childrenDownloadsIds, children);

        // Both fetched; the parent takes their files over and removes them
        // through the topmost logics, out of the keeper, the table and its pack.
        QTRY_VERIFY_WITH_TIMEOUT(parent->info().isFinished() && !parent->isRunning(), 60000);
        QCOMPARE(parent->info().lastError->code, 0);
        QCOMPARE(parent->info().files.size(), 2);
        // The children may leave the pack a little after the parent reports that it has finished,
        // hence the wait.
        QTRY_VERIFY(childManager->downloads()->downloadsIds().isEmpty());
        // Both children go in one removal request, not in one for each.
        QCOMPARE(engine.topmost->removals.size(), 1);
        for (qint64 id : children)
            QVERIFY(!engine.infos->contains(id));
        // The removals are brought to the table by a forced save too, before the rows are read a
        // second time.
        engine.manager->forcedSaver()->saveAllForced();
        rows = engine.storedRows();
        for (qint64 id : children)
            QVERIFY(!rows.contains(id));
        QVERIFY(rows.value(kMediaParentId)->isFinished());
        QFile result(folder + "/Clip.mp4");
        QVERIFY(result.open(QIODevice::ReadOnly));
        // Every byte is compared, so a file that was cut short or put together wrongly fails even
        // when its size is right.
        QCOMPARE(result.readAll(), video);
    }
};

QTEST_MAIN(TestMediaChildren)
#include "tst_mediachildren.moc"
