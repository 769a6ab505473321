#include <QFileInfo>
#include <QSignalSpy>
#include <QTest>
#include <QThread>
#include <memory>

#include "appdataaccesshelper.h"
#include "inet/qt/download/manager/abstractdownloadsruntimeinfoskeeper.h"
#include "inet/qt/download/services/downloadspersistentlocksinsqlmanager.h"
#include "inet/qt/download/services/abstractdownloadsmovefilesmanager.h"
#include "movefilesengine.h"
#include "commonappcorehelper.h"
#include "disktasks/dmcoremiscdisktasksmodule.h"
#include "engine/dmcoredownloadsmodule.h"
#include "engine/dmcoremodule.h"
#include "enginehostrun.h"
#include "inet/qt/download/manager/abstractdownloadsinfoskeeper.h"
#include "qt/db/downloads/abstractdownloadssqlserializer.h"
#include "tst_enginecrash_database.h"

// Records as a SIGKILL leaves them, written by one engine run; the next run
// starts over them and must bring disk, keeper and database to one state.

namespace {

constexpr quint64 StoredFinishedFinal =
    AbstractDownloadPersistentInfo::FlagFinalDownload | AbstractDownloadPersistentInfo::FlagFinished;

struct StoredRow
{
    quint64 flags = 0;
    QString folder;
};

StoredRow storedRow(const QString& databasePath, qint64 id)
{
    StoredRow row;
    readEngineDatabase(databasePath, [&](QSqlQuery& query) {
        query.prepare("SELECT flags, destinationPath FROM downloads WHERE id = ?");
        query.addBindValue(id);
        if (query.exec() && query.next()) {
            row.flags = query.value(0).toULongLong();
            row.folder = query.value(1).toString();
        }
    });
    return row;
}

void writeFile(const QString& path, const QByteArray& data)
{
    QVERIFY(QDir().mkpath(QFileInfo(path).path()));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly) && file.write(data) == data.size());
}

} // namespace

class TstEngineKillRecovery : public QObject
{
    Q_OBJECT
private slots:
    void fileRenamedBeforeTheKillEndsFinished();
    void movedFilesFoundAtStartAreStoredBeforeTheirTaskGoes();
    void fileMovedBeforeItsRecordEndsFinishedAtTheNewPlace();
    void startUnderALockRunsOnceTheLockGoes();
};

// The kill fell after the final rename and before the record: the record still
// names the partial file, the folder holds the whole file under its final name.
// The engine's file check, in its own thread, finds the partial file gone just
// as the start comes: the download is released within its own animation.
void TstEngineKillRecovery::fileRenamedBeforeTheKillEndsFinished()
{
    LoopbackServicesAddress services;
    WwwTestServer server;
    const QByteArray data(300000, 'r');
    server.serveFile("/r.bin", data);
    EngineHome home;
    services.storeInDataFolder();
    const QString folder = home.downloadsFolder();
    QVERIFY(QDir().mkpath(folder));
    // The engine's default partial suffix.
    const QString partial = folder + "/r.bin.vltdownload";
    writeFile(partial, data);

    const qint64 id = 7;
    AbstractDownloadPersistentInfo info = oneFileRecord(QUrl(server.url("/r.bin")), folder, "r.bin", data.size(),
                                                        200000, AbstractDownloadPersistentInfo::FlagFinalDownload);
    info.resumeSupport = 1;
    info.files[0].tmpPath = "r.bin.vltdownload";
    storeRecords(home, {{id, info}});
    if (QTest::currentTestFailed())
        return;

    auto host = makeEngineHost(engineOptions(home, home.modulesFolder({"downloadsweb"})));
    QVERIFY(host);
    const QString database = host->coreHelper()->dataAccessHelper()->dbFilePath();
    QVERIFY(host->startEngine());
    const auto& e = *host->dmCore()->m_downloadsModule;
    constexpr quint64 checked = AbstractDownloadRunTimeInfo::AllFilesMissingCheckPerformed;
    constexpr quint64 missing = AbstractDownloadRunTimeInfo::MissingAllFiles;
    QTRY_VERIFY_WITH_TIMEOUT(e.m_runTimeInfosKeeper->info(id).flags & checked, 20000);
    QVERIFY(!(e.m_runTimeInfosKeeper->info(id).flags & missing));
    const int requestsBefore = int(server.requests().size());
    bool inManagerThread = false;
    host->runInNetworkThread([&] {
        inManagerThread = QThread::currentThread() == e.m_downloadsManager->thread();
        QVERIFY(QFile::rename(partial, folder + "/r.bin"));
        // The check's answer from its thread; its notice waits in this thread's queue.
        std::unique_ptr<QThread> checker(QThread::create([&] {
            e.m_runTimeInfosKeeper->updateFlags(id, checked | missing, checked | missing);
        }));
        checker->start();
        checker->wait();
        e.m_downloadsManager->doDownloadCommand(id, AdcStart);
    });
    QVERIFY(inManagerThread);
    QTRY_VERIFY_WITH_TIMEOUT((e.m_infosKeeper->info(id).flags & StoredFinishedFinal) == StoredFinishedFinal, 20000);
    const AbstractDownloadPersistentInfo kept = e.m_infosKeeper->info(id);
    QCOMPARE(kept.files.value(0).nameOnDisk(), QStringLiteral("r.bin"));
    QVERIFY(!kept.lastError->isError());
    QTRY_VERIFY_WITH_TIMEOUT((storedRow(database, id).flags & StoredFinishedFinal) == StoredFinishedFinal, 5000);
    QVERIFY(host->stopEngine());
    QCOMPARE(QDir(folder).entryList(QDir::Files), QStringList{"r.bin"});
    QCOMPARE(int(server.requests().size()), requestsBefore);
}

// The kill fell after a move had copied the file and stored its task as done,
// before the record followed: the next start puts the new place into the
// record, and the record is in the file before the task and lock rows go.
void TstEngineKillRecovery::movedFilesFoundAtStartAreStoredBeforeTheirTaskGoes()
{
    EngineHome home;
    const QString from = home.dir.filePath("from"), to = home.dir.filePath("to");
    writeFile(to + "/a.bin", "a");
    QVERIFY(QDir().mkpath(from));
    const qint64 id = 5;
    const AbstractDownloadPersistentInfo info =
        oneFileRecord(QUrl("http://127.0.0.1:9/a.bin"), from, "a.bin", 1, 1, StoredFinishedFinal);
    QString database;
    storeRecords(home, {{id, info}}, &database);
    if (QTest::currentTestFailed())
        return;
    {
        // The move's rows as the killed run stored them: its lock, its task done.
        MoveFilesEngine killed(database, "killed-run");
        const qint64 lockId = killed.locks->lock(id, "moveFiles", true);
        QVERIFY(killed.tasksStore->save(40, MoveFilesEngine::completedTask(from, to, {"a.bin"}, {1})));
        QVERIFY(AbstractDownloadsMoveFilesSqlTable(killed.database).save(id, {lockId, 40, -1, 0}));
    }

    auto host = makeEngineHost(engineOptions(home, home.modulesFolder({"downloadsweb"})));
    QVERIFY(host);
    QVERIFY(host->startEngine());
    // Not a shared copy: the last reference would outlive the stop and delete
    // the manager here, outside its disk thread, while that thread still
    // delivers its events.
    AbstractDownloadsMoveFilesManager* moves = host->dmCore()->m_miscDiskTasksModule->m_moveFilesManager.data();
    QTRY_VERIFY_WITH_TIMEOUT(!moves->hasMoveTask(id), 20000);
    // Before the engine stops and writes what it holds.
    QCOMPARE(storedRow(database, id).folder, to);
    QCOMPARE(host->dmCore()->m_downloadsModule->m_infosKeeper->info(id).destination.path, to);
    QVERIFY(host->stopEngine());
    QVERIFY(QFile::exists(to + "/a.bin"));
}

// The kill fell after the final rename and the move of the file, before the
// record of either: the record names the partial file in the old folder, the
// move's task is done. The record follows the move under the final name, and
// the launch's start, under the move's lock or after it, finds the whole file
// there: the download ends with no partial file beside it and no new request.
void TstEngineKillRecovery::fileMovedBeforeItsRecordEndsFinishedAtTheNewPlace()
{
    LoopbackServicesAddress services;
    WwwTestServer server;
    const QByteArray data(300000, 'm');
    server.serveFile("/m.bin", data);
    EngineHome home;
    services.storeInDataFolder();
    const QString from = home.downloadsFolder(), to = home.dir.filePath("to");
    QVERIFY(QDir().mkpath(from));
    writeFile(to + "/m.bin", data);
    const qint64 id = 9;
    AbstractDownloadPersistentInfo info = oneFileRecord(QUrl(server.url("/m.bin")), from, "m.bin", data.size(),
                                                        200000, AbstractDownloadPersistentInfo::FlagFinalDownload);
    info.resumeSupport = 1;
    info.files[0].sections = {AbstractDownloadFileSection{0, data.size(), 200000}};
    info.files[0].tmpPath = "m.bin.vltdownload";
    QString database;
    storeRecords(home, {{id, info}}, &database);
    if (QTest::currentTestFailed())
        return;
    {
        MoveFilesEngine killed(database, "killed-run");
        const qint64 lockId = killed.locks->lock(id, "moveFiles", true);
        QVERIFY(killed.tasksStore->save(41, MoveFilesEngine::completedTask(from, to, {"m.bin"}, {data.size()})));
        QVERIFY(AbstractDownloadsMoveFilesSqlTable(killed.database).save(id, {lockId, 41, -1, 0}));
    }

    auto host = makeEngineHost(engineOptions(home, home.modulesFolder({"downloadsweb"})));
    QVERIFY(host);
    QVERIFY(host->startEngine());
    const auto& e = *host->dmCore()->m_downloadsModule;
    host->runInNetworkThread([&] { e.m_downloadsManager->doDownloadCommand(id, AdcStart); });
    QTRY_VERIFY_WITH_TIMEOUT((e.m_infosKeeper->info(id).flags & StoredFinishedFinal) == StoredFinishedFinal, 20000);
    const AbstractDownloadPersistentInfo kept = e.m_infosKeeper->info(id);
    QCOMPARE(kept.destination.path, to);
    QCOMPARE(kept.files.value(0).path, QStringLiteral("m.bin"));
    QCOMPARE(kept.files.value(0).nameOnDisk(), QStringLiteral("m.bin"));
    QCOMPARE(int(server.requests().size()), 0);
    QVERIFY(!kept.lastError->isError());
    QTRY_VERIFY_WITH_TIMEOUT((storedRow(database, id).flags & StoredFinishedFinal) == StoredFinishedFinal, 5000);
    QVERIFY(host->stopEngine());
    QCOMPARE(QDir(to).entryList(QDir::Files), QStringList{"m.bin"});
    QFile file(to + "/m.bin");
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), data);
}

// A move recovered at launch holds its download under its lock while the
// launch's starts come: a start then runs once the lock goes, not never.
void TstEngineKillRecovery::startUnderALockRunsOnceTheLockGoes()
{
    LoopbackServicesAddress services;
    WwwTestServer server;
    const QByteArray data(200000, 'l');
    server.serveFile("/l.bin", data);
    EngineHome home;
    services.storeInDataFolder();
    const QString folder = home.downloadsFolder();
    QVERIFY(QDir().mkpath(folder));
    const qint64 id = 11;
    AbstractDownloadPersistentInfo info =
        oneFileRecord(QUrl(server.url("/l.bin")), folder, "l.bin", data.size(), 0,
                      AbstractDownloadPersistentInfo::FlagFinalDownload);
    // Not begun: no file yet.
    info.files[0].flags = 0;
    info.files[0].sections.clear();
    storeRecords(home, {{id, info}});
    if (QTest::currentTestFailed())
        return;

    auto host = makeEngineHost(engineOptions(home, home.modulesFolder({"downloadsweb"})));
    QVERIFY(host);
    QVERIFY(host->startEngine());
    const auto& e = *host->dmCore()->m_downloadsModule;
    qint64 lockId = -1;
    host->runInNetworkThread([&] {
        lockId = e.m_persistentLocksManager->lock(id, "moveFiles", true);
        e.m_downloadsManager->doDownloadCommand(id, AdcStart);
    });
    QVERIFY(lockId != -1);
    // Held, not run under the lock.
    QTest::qWait(300);
    QCOMPARE(int(server.requests().size()), 0);
    QVERIFY(!(e.m_infosKeeper->info(id).flags & AbstractDownloadPersistentInfo::FlagFinished));
    bool unlocked = false;
    host->runInNetworkThread([&] { unlocked = e.m_persistentLocksManager->unlock(id, lockId); });
    QVERIFY(unlocked);
    QTRY_VERIFY_WITH_TIMEOUT((e.m_infosKeeper->info(id).flags & StoredFinishedFinal) == StoredFinishedFinal, 20000);
    QVERIFY(host->stopEngine());
    QCOMPARE(QDir(folder).entryList(QDir::Files), QStringList{"l.bin"});
}

QTEST_GUILESS_MAIN(TstEngineKillRecovery)
#include "tst_enginekillrecovery.moc"
