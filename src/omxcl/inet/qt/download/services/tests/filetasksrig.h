#pragma once

// The engine's objects that file tasks under full locks use, on a real
// database file, real locks and a real pack of live downloads. Shared by the
// file tasks' tests; each keeps its own helpers in an anonymous namespace.
#include "abstractdownloadsfulllocker.h"
#include "abstractdownloadslocksruntimeinfosupdater.h"
#include "deanimatetestdownload.h"
#include "downloadslocksmanager.h"
#include "downloadspersistentlocksinsqlmanager.h"
#include "inet/qt/download/abstractdownloadspack.h"
#include "inet/qt/download/manager/abstractdownloadsinfoskeeper.h"
#include "inet/qt/download/manager/abstractdownloadsruntimeinfoskeeper.h"
#include "qt/db/multithreadedsqldatabasemanager.h"
#include "qt/file/qtfileopsthreadsmanager.h"
#include "runningtestdownload.h"

#include <QSharedPointer>
#include <QTemporaryDir>
#include <atomic>
#include <functional>

struct FileTasksRig
{
    QTemporaryDir dir;
    QSharedPointer<MultiThreadedSqlDatabaseManager> database;
    QSharedPointer<AbstractDownloadsInfosKeeper> infos = QSharedPointer<AbstractDownloadsInfosKeeper>::create();
    QSharedPointer<AbstractDownloadsRunTimeInfosKeeper> runTime =
        QSharedPointer<AbstractDownloadsRunTimeInfosKeeper>::create();
    QSharedPointer<DownloadsPersistentLocksInSqlManager> locks;
    QSharedPointer<AbstractDownloadsLocksRunTimeInfosUpdater> lockReasons;
    QSharedPointer<AbstractDownloadsPack> pack = QSharedPointer<AbstractDownloadsPack>::create();
    QSharedPointer<AbstractDownloadsFullLocker> fullLocker;
    QSharedPointer<QtFileOpsThreadsManager> fileThreads =
        QSharedPointer<QtFileOpsThreadsManager>::create(QSharedPointer<std::atomic<qint64>>::create(1), false, true);

    // Replaces the downloads manager's deanimation when set; false: the pack reports the removal later.
    std::function<bool(qint64 id)> deanimate;

    explicit FileTasksRig(const QString& connectionName)
    {
        database = QSharedPointer<MultiThreadedSqlDatabaseManager>::create(dir.filePath("db.sqlite"), connectionName);
        database->openDatabase();
        locks = QSharedPointer<DownloadsPersistentLocksInSqlManager>::create(
            QSharedPointer<DownloadsLocksManager>::create(), database);
        lockReasons = QSharedPointer<AbstractDownloadsLocksRunTimeInfosUpdater>::create(locks, runTime);
        fullLocker = QSharedPointer<AbstractDownloadsFullLocker>::create(locks, pack, [this](qint64 id) {
            return deanimate ? deanimate(id) : deanimateTestDownload(pack.data(), id);
        });
    }

    QString path(const QString& name) const { return dir.filePath(name); }

    QSharedPointer<TestDownload> runningDownload(qint64 id) { return startRunningTestDownload(pack.data(), id); }

    QString lockReason(qint64 id) const { return runTime->info(id).lockReason; }
};
