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

QString storedDestination(const QString& databasePath, qint64 id)
{
    QString path;
    readEngineDatabase(databasePath, [&](QSqlQuery& query) {
        query.prepare("SELECT destinationPath FROM downloads WHERE id = ?");
        query.addBindValue(id);
        if (query.exec() && query.next())
            path = query.value(0).toString();
    });
    return path;
}

} // namespace

class TstEngineMoveRecord : public QObject
{
    Q_OBJECT
private slots:
    void finishedMoveIsStoredBeforeItsTaskGoes();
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
    // The timer is stopped in its own thread.
    QTimer* autoSave = &e.m_autoSaver->timer();
    if (autoSave->thread() == QThread::currentThread())
        autoSave->stop();
    else
        QMetaObject::invokeMethod(autoSave, &QTimer::stop, Qt::BlockingQueuedConnection);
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

QTEST_GUILESS_MAIN(TstEngineMoveRecord)
#include "tst_enginemoverecord.moc"
