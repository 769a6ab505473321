#pragma once

#include "qt/db/multithreadedsqldatabasemanager.h"
#include "qt/db/qtappmiscdatasqltable.h"
#include "qt/file/qtfileopsthreadsmanager.h"
#include "qt/misc/linuxfilesystemwatcher.h"
#include "qt/misc/qteasyfilesystemwatcher.h"
#include "qt/misc/qtforbiddenstoragesmanager.h"
#include "qt/misc/qtmountedstoragesabstractprovider.h"
#include "qt/misc/qtstoragesmonitor.h"

#include <QSharedPointer>
#include <QStorageInfo>
#include <QString>
#include <QTemporaryDir>

// The storages the test says are mounted.
class TestMountedStoragesProvider : public QtMountedStoragesAbstractProvider
{
public:
    void setMode(int) override {}
    QList<QStorageInfo> mountedVolumes() override { return volumes; }
    void addStorageOfPath(QString) override {}
    void refresh() override { emit mountedVolumesChanged(); }
    QList<QStorageInfo> volumes;
};

// The services a folder tracker runs on, in a temporary folder: a real SQLite
// file for its snapshot, real file threads, the real inotify watcher over the
// storages the test mounts.
struct FolderTrackerServices
{
    FolderTrackerServices()
    {
        provider->volumes = {QStorageInfo(dir.path())};
        storages = QSharedPointer<QtStoragesMonitor>::create(provider);
        auto* backend = new LinuxFileSystemWatcher;
        backend->setPollInterval(10);
        watcher = QSharedPointer<QtEasyFileSystemWatcher>::create(
            backend, storages, QSharedPointer<QtForbiddenStoragesManager>::create());
        reopenStore();
    }

    // Another connection to the same file, as after a restart.
    void reopenStore()
    {
        static int connection = 0;
        auto db = QSharedPointer<MultiThreadedSqlDatabaseManager>::create(
            dir.filePath("misc.sqlite"), QStringLiteral("foldertracker%1").arg(++connection));
        db->openDatabase();
        misc = QSharedPointer<QtAppMiscDataSqlTable>::create(db);
    }

    QTemporaryDir dir;
    QSharedPointer<TestMountedStoragesProvider> provider = QSharedPointer<TestMountedStoragesProvider>::create();
    QSharedPointer<QtStoragesMonitor> storages;
    QSharedPointer<QtEasyFileSystemWatcher> watcher;
    QSharedPointer<QtFileOpsThreadsManager> fileOps = QSharedPointer<QtFileOpsThreadsManager>::create(nullptr, false, false);
    QSharedPointer<QtAppMiscDataSqlTable> misc;
};
