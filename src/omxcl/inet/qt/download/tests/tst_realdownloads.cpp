// The engine core over the real web module, loaded from its library by the
// loader, and a real SQLite file, across restarts of the downloads manager.
#include "inet/qt/download/abstractdownloadscreatehelper.h"
#include "inet/qt/download/abstractdownloadsmoduleskeeper.h"
#include "inet/qt/download/abstractdownloadsmodulesinithelper.h"
#include "inet/qt/download/abstractdownloadsmodulesinsharedlibscollection.h"
#include "inet/qt/download/abstractdownloadsmodulestools.h"
#include "inet/qt/download/abstractdownloadspack.h"
#include "inet/qt/download/abstractfinaldownloadbuilder.h"
#include "inet/qt/download/downloadssimplefactory.h"
#include "inet/qt/download/manager/abstractdownloadsforcedsaver.h"
#include "inet/qt/download/manager/abstractdownloadsinfoskeeper.h"
#include "inet/qt/download/manager/abstractdownloadsmanager.h"
#include "inet/qt/download/manager/abstractdownloadsruntimeinfoskeeper.h"
#include "inet/qt/download/manager/abstractdownloadsruntimeinfosupdater.h"
#include "qt/db/downloads/abstractdownloadsmodulesstatessqlserializer.h"
#include "qt/db/downloads/abstractdownloadssqlserializer.h"
#include "qt/db/downloads/abstractdownloadssqltable.h"
#include "qt/file/qtfileopsthreadsmanager.h"
#include "realwebmodules.h"
#include "testdatabase.h"
#include "wwwtestserver.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QRandomGenerator>
#include <QTimer>
#include <QTest>
#include <memory>

namespace {

// These two flags are read from a download's own record, and the finished one also from its stored
// row; the building flag is read from the run-time infos instead.
constexpr quint64 kRealFinal = 0x1;
constexpr quint64 kRealFinished = 0x2;
constexpr quint64 kRealBuilding = 0x2000;
// A multiple of 4, which lets the payload be filled in whole 32-bit words with no bytes left over.
constexpr qint64 kRealSize = 16 * 1024 * 1024;

// The fixed seed gives the same bytes on each call. The array starts uninitialized, and 16777216 /
// 4 = 4194304 words overwrite all of it.
QByteArray realPayload()
{
    QByteArray data(kRealSize, Qt::Uninitialized);
    QRandomGenerator generator(25);
    generator.fillRange(reinterpret_cast<quint32*>(data.data()), data.size() / 4);
    return data;
}

QByteArray realSha256(const QByteArray& data)
{
    return QCryptographicHash::hash(data, QCryptographicHash::Sha256);
}

// A file that can't be opened reads as empty, so the comparison with the payload fails instead of
// the test crashing.
QByteArray realFileContents(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// One start of the engine core over the database: modules from the loader,
// builder, savers and the downloads manager.
struct RealEngine
{
    // The fields with initializers, such as infos, runTime and pack, exist before this body runs.
    // The body then builds upwards: tools from the module keeper, builder and serializer, create
    // helper, and last the manager, which takes all of them.
    RealEngine(const QString& modulesFolder, const QSharedPointer<SqlDatabaseManager>& db)
        : modules(modulesFolder, db, allModules)
    {
        tools = QSharedPointer<AbstractDownloadsModulesTools>::create(modules.keeper());
        builder = QSharedPointer<AbstractFinalDownloadBuilder>::create(tools, nullptr, nullptr, nullptr);
        serializer = QSharedPointer<AbstractDownloadsSqlSerializer>::create(infos, db, nullptr);
        createHelper = QSharedPointer<AbstractDownloadsCreateHelper>::create(modules.idCounter, tools, nullptr);
        manager = QSharedPointer<AbstractDownloadsManager>::create(pack, tools, serializer, infos, runTime, builder,
                                                                  fileThreads, nullptr, nullptr, nullptr,
                                                                  createHelper, nullptr, nullptr);
        // Keeps the forced saver from writing on a timer, so a row that changes in the database
        // was written for some other reason, such as a download's end or the shutdown.
        manager->forcedSaver()->setTicksByHand(true);
    }
    ~RealEngine()
    {
        // The manager goes first because it still uses the pack; resetting the pack afterwards
        // lets go of this struct's hold on the downloads.
        manager.reset();
        pack.reset();
        // The released downloads go before the module that made them.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    bool modulesReady() const { return modules.ready(); }
    // Null while the pack holds no download under this id, as before a stored record is built, so
    // the waiting checks test the pointer before they use it.
    QSharedPointer<AbstractDownload> live(qint64 id) const { return pack->download(id); }

    // Declared above modules, whose constructor receives it.
    QSharedPointer<AbstractDownloadsModulesKeeper> allModules = QSharedPointer<AbstractDownloadsModulesKeeper>::create();
    RealWebModules modules;
    QSharedPointer<AbstractDownloadsModulesTools> tools;
    QSharedPointer<AbstractFinalDownloadBuilder> builder;
    QSharedPointer<AbstractDownloadsInfosKeeper> infos = QSharedPointer<AbstractDownloadsInfosKeeper>::create();
    QSharedPointer<AbstractDownloadsRunTimeInfosKeeper> runTime =
        QSharedPointer<AbstractDownloadsRunTimeInfosKeeper>::create();
    QSharedPointer<AbstractDownloadsPack> pack = QSharedPointer<AbstractDownloadsPack>::create();
    QSharedPointer<AbstractDownloadsSqlSerializer> serializer;
    QSharedPointer<QtFileOpsThreadsManager> fileThreads =
        QSharedPointer<QtFileOpsThreadsManager>::create(QSharedPointer<std::atomic<qint64>>::create(1), false, true);
    QSharedPointer<AbstractDownloadsCreateHelper> createHelper;
    QSharedPointer<AbstractDownloadsManager> manager;
};

// A record that was stored and never built, written as the savers write it.
void realStoreNeverBuilt(const QSharedPointer<SqlDatabaseManager>& db, qint64 id, const QUrl& url, const QString& folder)
{
    AbstractDownloadPersistentInfo info;
    info.moduleUid = QStringLiteral("downloadsweb");
    info.uuid = QUuid::createUuid();
    info.source.url = url;
    info.destination = {DdtFolder, folder, {}};
    RealWebModules::storeAsSaved(db, id, info);
}

// Reads the table anew and not the manager's memory, so it shows what has really reached the
// database. An id that isn't there gives a default record, which lets callers poll without a null
// check.
AbstractDownloadPersistentInfo realStoredRow(const QSharedPointer<SqlDatabaseManager>& db, qint64 id)
{
    AbstractDownloadsSqlTable table(db, nullptr);
    bool ok = false;
    const auto rows = table.loadAll(&ok);
    return rows.contains(id) ? *rows.value(id) : AbstractDownloadPersistentInfo();
}

} // namespace

// Each test has its own server and database and downloads into its own subfolder; what they share
// is the folder with the module library.
class TestRealDownloads : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        qRegisterMetaType<QSharedPointer<AbstractDownload>>();
        qRegisterMetaType<QSharedPointer<CreatingDownloadAccompanyingInfo>>();
        QVERIFY(m_modules.isValid() && m_downloads.isValid());
        // Each engine loads its modules from this folder. When a check in initTestCase fails, Qt
        // Test runs none of the tests, so they don't wait for a module that can't come.
        QVERIFY(RealWebModules::copyLibrary(m_modules.path()));
    }

    // A stored, never-built record: one start builds it (0x2000 meanwhile),
    // then it runs to the end; the forced tick writes its row, and a new
    // manager over the same file shows it finished with its name and size.
    void neverBuiltDownloadRunsToTheEnd()
    {
        const QByteArray data = realPayload();
        WwwTestServer server;
        server.serveFile("/pub/whole.bin", data);
        TestDatabase database;
        const QString folder = m_downloads.filePath("whole");
        realStoreNeverBuilt(database.db(), 1, QUrl(QString::fromLatin1(server.url("/pub/whole.bin"))), folder);
        // Kept outside the block to compare the first engine's path with the one the second engine
        // reloads.
        QString path;
        {
            // The inner block ends this engine, with its manager and modules, before another one
            // opens the same database.
            RealEngine engine(m_modules.path(), database.db());
            // Loading the modules takes turns of the event loop, and the start command needs them,
            // so the test waits here first.
            QTRY_VERIFY(engine.modulesReady());
            QVERIFY(engine.infos->contains(1));
            engine.manager->doDownloadCommand(1, AdcStart);
            // Checked straight after the command, before the event loop can run again; the builder
            // must already be busy and the flag set.
            QVERIFY(engine.builder->isBuilding(1));
            QCOMPARE(engine.runTime->info(1).flags & kRealBuilding, kRealBuilding);
            // The live download appears in the pack only after its build, hence the pointer test
            // in front of the flag.
            QTRY_VERIFY_WITH_TIMEOUT(engine.live(1) && (engine.live(1)->info().flags & kRealFinished), 60000);
            QCOMPARE(engine.runTime->info(1).flags & kRealBuilding, quint64(0));
            const AbstractDownloadPersistentInfo info = engine.live(1)->info();
            QVERIFY(info.flags & kRealFinal);
            QCOMPARE(info.files.size(), 1);
            path = info.filePath(0, true);
            QCOMPARE(info.files[0].path, QString("whole.bin"));
            // The finished flag can be set while the download is still winding down, so the file
            // is read only after the run has stopped.
            QTRY_VERIFY(!engine.live(1)->isRunning());
            QCOMPARE(realSha256(realFileContents(path)), realSha256(data));
            // Its end is written once it stops, with no forced tick (the test stopped their timer): at the
            // end of the event loop's turn that hears of the stop, which may come after isRunning() turned.
            QTRY_VERIFY(realStoredRow(database.db(), 1).flags & kRealFinished);
        }
        // No wait for the modules here: the finished record comes from the database alone.
        RealEngine again(m_modules.path(), database.db());
        const AbstractDownloadPersistentInfo reloaded = again.infos->info(1);
        QVERIFY(reloaded.flags & kRealFinished);
        // value(0) gives a default file when the list is empty, so a lost file list shows up as a
        // failed comparison.
        QCOMPARE(reloaded.files.value(0).path, QString("whole.bin"));
        QCOMPARE(reloaded.files.value(0).size, kRealSize);
        QCOMPARE(reloaded.filePath(0, true), path);
    }

    // Stopped half way, saved by the shutdown and started by a new manager:
    // the transfer resumes with a range request from a saved byte and the
    // file ends byte-identical.
    void stoppedDownloadResumesAfterARestart()
    {
        const QByteArray data = realPayload();
        WwwTestServer server;
        // 16 KiB per 10 ms on each connection: the stop lands well before the end.
        server.serveFile("/pub/half.bin", data, 16 * 1024);
        TestDatabase database;
        realStoreNeverBuilt(database.db(), 2, QUrl(QString::fromLatin1(server.url("/pub/half.bin"))),
                            m_downloads.filePath("half"));
        QList<qint64> resumePoints;
        {
            RealEngine engine(m_modules.path(), database.db());
            QTRY_VERIFY(engine.modulesReady());
            engine.manager->doDownloadCommand(2, AdcStart);
            // Waits until more than 4 MiB have arrived, so that there is real progress to save.
            QTRY_VERIFY_WITH_TIMEOUT(engine.live(2) && engine.live(2)->info().bytesDownloaded(false) > kRealSize / 4,
                                     60000);
            engine.manager->doDownloadCommand(2, AdcStop);
            // The sections keep moving until the run has stopped; reading them earlier would give
            // resume points that no longer match what is saved.
            QTRY_VERIFY(!engine.live(2)->isRunning());
            const AbstractDownloadPersistentInfo stopped = engine.live(2)->info();
            QVERIFY(!(stopped.flags & kRealFinished));
            // Collects the next missing byte of each unfinished section. A section at offset
            // 4194304 with 1000 of its 5000 bytes done gives 4195304. Complete sections have
            // nothing left to request.
            for (const AbstractDownloadFileSection& s : stopped.files.value(0).sections) {
                if (s.done < s.size)
                    resumePoints.append(s.offset + s.done);
            }
            QVERIFY(!resumePoints.isEmpty());
        }
        // The server outlives both engines, so this count separates the requests of the first run
        // from those of the second.
        const qsizetype requestsBefore = server.requests().size();
        RealEngine again(m_modules.path(), database.db());
        QTRY_VERIFY(again.modulesReady());
        // Read before the start command, while the record still shows what the first engine's
        // shutdown left: built, with some bytes but not all.
        const AbstractDownloadPersistentInfo saved = again.infos->info(2);
        QVERIFY(saved.flags & kRealFinal);
        QVERIFY(saved.bytesDownloaded(false) > 0 && saved.bytesDownloaded(false) < kRealSize);
        again.manager->doDownloadCommand(2, AdcStart);
        QTRY_VERIFY_WITH_TIMEOUT(again.live(2) && (again.live(2)->info().flags & kRealFinished), 60000);
        bool resumedFromSavedByte = false;
        const QList<WwwTestServer::Request> requests = server.requests();
        // No request of the second run may begin at byte 0, and at least one has to begin at a
        // collected resume point. The others may start elsewhere, so they aren't compared with the
        // list.
        for (qsizetype i = requestsBefore; i < requests.size(); ++i) {
            QVERIFY2(requests[i].rangeFirst != 0, "a range restarted from the beginning");
            resumedFromSavedByte = resumedFromSavedByte || resumePoints.contains(requests[i].rangeFirst);
        }
        QVERIFY(resumedFromSavedByte);
        QTRY_VERIFY(!again.live(2)->isRunning());
        // Compares the whole file, since a section resumed at a wrong offset could still give the
        // right size.
        QCOMPARE(realFileContents(again.live(2)->info().filePath(0, true)), data);
    }

private:
    // These folders live as long as the test object, so the module library and the partial files
    // are still there when a second engine starts.
    QTemporaryDir m_modules;
    QTemporaryDir m_downloads;
};

// Starts a QCoreApplication without a GUI, which supplies the event loop that the QTRY checks and
// deferred deletions depend on.
QTEST_GUILESS_MAIN(TestRealDownloads)
#include "tst_realdownloads.moc"
