#include <QSignalSpy>
#include <QTest>
#include <QThread>
#include <QTimer>

#include "appdataaccesshelper.h"
#include "commonappcorehelper.h"
#include "disktasks/dmcoremiscdisktasksmodule.h"
#include "engine/dmcoredownloadsmodule.h"
#include "engine/dmcoremodule.h"
#include "enginehostrun.h"
#include "tst_enginecrash_database.h"
#include "inet/qt/download/manager/abstractdownloadsinfoskeeper.h"
#include "inet/qt/download/services/abstractdownloadsautosaver.h"
#include "inet/qt/download/services/abstractdownloadsmovefilesmanager.h"
#include "qt/db/downloads/abstractdownloadssqlserializer.h"

namespace {

constexpr quint64 MoveFinishedFinal =
    AbstractDownloadPersistentInfo::FlagFinalDownload | AbstractDownloadPersistentInfo::FlagFinished;

QVariant storedColumn(const QString& databasePath, qint64 id, const QString& column)
{
    QVariant value;
    readEngineDatabase(databasePath, [&](QSqlQuery& query) {
        query.prepare("SELECT " + column + " FROM downloads WHERE id = ?");
        query.addBindValue(id);
        if (query.exec() && query.next())
            value = query.value(0);
    });
    return value;
}

QString storedDestination(const QString& databasePath, qint64 id)
{
    return storedColumn(databasePath, id, "destinationPath").toString();
}

void stopAutoSave(AbstractDownloadsAutoSaver* autoSave)
{
    // Its timer is stopped in its own thread.
    const auto byHand = [autoSave] { autoSave->setTicksByHand(true); };
    if (autoSave->thread() == QThread::currentThread())
        byHand();
    else
        QMetaObject::invokeMethod(autoSave, byHand, Qt::BlockingQueuedConnection);
}

} // namespace

class TstEngineMoveRecord : public QObject
{
    Q_OBJECT
private slots:
    void finishedMoveIsStoredBeforeItsTaskGoes();
    void moveStoresItsRowsAfterTheRecordItStartsFrom();
};

// With the periodic save held back, the record of a finished move is in the
// file by the time the move reports its end, before its task and lock rows go:
// a crash between the two must not leave the record naming the emptied folder.
void TstEngineMoveRecord::finishedMoveIsStoredBeforeItsTaskGoes()
{
    EngineHome home;
    AppEngineHost::Options options;
    options.programDir = home.dir.filePath("program");
    options.modulesFolder = home.modulesFolder({"downloadsweb"});
    options.errorsReportUrl = QUrl();
    auto host = makeEngineHost(options);
    QVERIFY(host);
    QVERIFY(host->startEngine());
    const auto& e = *host->dmCore()->m_downloadsModule;
    // Not held: the engine releases it in its own thread.
    AbstractDownloadsMoveFilesManager* moves = host->dmCore()->m_miscDiskTasksModule->m_moveFilesManager.data();
    const QString from = home.dir.filePath("from"), to = home.dir.filePath("to");
    QVERIFY(QDir().mkpath(from));
    QFile file(from + "/a.bin");
    QVERIFY(file.open(QIODevice::WriteOnly) && file.write(QByteArray(4096, 'a')) == 4096);
    file.close();

    const qint64 id = 1000;
    const AbstractDownloadPersistentInfo info =
        oneFileRecord(QUrl("http://127.0.0.1:9/a.bin"), from, "a.bin", 4096, 4096,
                      AbstractDownloadPersistentInfo::FlagFinalDownload | AbstractDownloadPersistentInfo::FlagFinished);
    stopAutoSave(e.m_autoSaver.data());
    host->runInNetworkThread([&] {
        e.m_infosKeeper->add(id, info);
        e.m_sqlSerializer->saveAll();
        e.m_sqlSerializer->waitForWrites();
    });
    const QString database = host->coreHelper()->dataAccessHelper()->dbFilePath();
    QCOMPARE(storedDestination(database, id), from);

    ThreadSignalSpy moving(moves, &AbstractDownloadsMoveFilesManager::moving);
    QMetaObject::invokeMethod(moves, "moveFiles", Qt::QueuedConnection, Q_ARG(qlonglong, id),
                              Q_ARG(QString, to), Q_ARG(bool, false));
    QTRY_VERIFY_WITH_TIMEOUT(!moving.isEmpty() && !moving.last().at(1).toBool(), 20000);
    QVERIFY(QFile::exists(to + "/a.bin"));
    QCOMPARE(e.m_infosKeeper->info(id).destination.path, to);
    QCOMPARE(storedDestination(database, id), to);
    QVERIFY(host->stopEngine());
}

// A download's end is in the keeper, its record still unwritten (the writer's
// window, or the save of its turn) when its move starts: the move's rows go
// into the file only after that record. A kill right after them would
// otherwise leave the move's task over a record naming the partial file, and
// the next start would apply the move to it.
void TstEngineMoveRecord::moveStoresItsRowsAfterTheRecordItStartsFrom()
{
    EngineHome home;
    auto host = makeEngineHost(engineOptions(home, home.modulesFolder({"downloadsweb"})));
    QVERIFY(host);
    QVERIFY(host->startEngine());
    const auto& e = *host->dmCore()->m_downloadsModule;
    AbstractDownloadsMoveFilesManager* moves = host->dmCore()->m_miscDiskTasksModule->m_moveFilesManager.data();
    const QString from = home.dir.filePath("from"), to = home.dir.filePath("to");
    QVERIFY(QDir().mkpath(from));
    const QByteArray data(4096, 'b');
    QFile file(from + "/b.bin");
    QVERIFY(file.open(QIODevice::WriteOnly) && file.write(data) == data.size());
    file.close();

    const qint64 id = 1001;
    AbstractDownloadPersistentInfo running = oneFileRecord(QUrl("http://127.0.0.1:9/b.bin"), from, "b.bin",
                                                           data.size(), 1024,
                                                           AbstractDownloadPersistentInfo::FlagFinalDownload);
    running.files[0].tmpPath = "b.bin.vltdownload";
    AbstractDownloadPersistentInfo finished =
        oneFileRecord(QUrl("http://127.0.0.1:9/b.bin"), from, "b.bin", data.size(), data.size(), MoveFinishedFinal);
    stopAutoSave(e.m_autoSaver.data());
    host->runInNetworkThread([&] {
        e.m_infosKeeper->add(id, running);
        e.m_sqlSerializer->saveAll();
        e.m_sqlSerializer->waitForWrites();
        // The end and its final rename, the record's write still to come.
        e.m_infosKeeper->update(id, finished);
    });
    const QString database = host->coreHelper()->dataAccessHelper()->dbFilePath();
    QVERIFY(!(storedColumn(database, id, "flags").toULongLong() & AbstractDownloadPersistentInfo::FlagFinished));

    // Read in the move's thread the moment its rows are in the file.
    QAtomicInteger<quint64> flagsWithRows = 0;
    QAtomicInt rowsStored = 0;
    QObject context;
    connect(moves, &AbstractDownloadsMoveFilesManager::registered, &context,
            [&](qlonglong registeredId, bool isRegistered) {
                if (registeredId != id || !isRegistered || rowsStored.loadAcquire())
                    return;
                flagsWithRows.storeRelaxed(storedColumn(database, id, "flags").toULongLong());
                rowsStored.storeRelease(1);
            },
            Qt::DirectConnection);
    ThreadSignalSpy moving(moves, &AbstractDownloadsMoveFilesManager::moving);
    QMetaObject::invokeMethod(moves, "moveFiles", Qt::QueuedConnection, Q_ARG(qlonglong, id), Q_ARG(QString, to),
                              Q_ARG(bool, false));
    QTRY_VERIFY_WITH_TIMEOUT(rowsStored.loadAcquire(), 20000);
    QCOMPARE(flagsWithRows.loadRelaxed() & MoveFinishedFinal, MoveFinishedFinal);
    QTRY_VERIFY_WITH_TIMEOUT(!moving.isEmpty() && !moving.last().at(1).toBool(), 20000);
    QTRY_VERIFY_WITH_TIMEOUT(moves->registeredDownloadsIds().isEmpty(), 20000);
    const AbstractDownloadPersistentInfo kept = e.m_infosKeeper->info(id);
    QCOMPARE(kept.destination.path, to);
    QCOMPARE(kept.files.value(0).nameOnDisk(), QStringLiteral("b.bin"));
    QCOMPARE(storedDestination(database, id), to);
    QVERIFY(host->stopEngine());
    QCOMPARE(QDir(to).entryList(QDir::Files), QStringList{"b.bin"});
}

QTEST_GUILESS_MAIN(TstEngineMoveRecord)
#include "tst_enginemoverecord.moc"
