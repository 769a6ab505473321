#pragma once

#include <QList>
#include <QMutex>
#include <QObject>
#include <QSet>
#include <QSharedPointer>
#include <memory>

class QTimer;
class AbstractFileSystemWatcher;
class QtForbiddenStoragesManager;
class QtStoragesMonitor;

// Watches folders for the rest of the program: counts watches per folder, lets
// nearby folders share one watch, and drops the watches of storages that are
// unmounted or forbidden until they come back.
class QtEasyFileSystemWatcher : public QObject
{
    Q_OBJECT
public:
    struct WatchedPath {
        QString path;
        int options = 0;
        int refCount = 0;
        bool watching = false;
        int storageId = -1;
        QString storageRootPath;
        bool removalPending = false;
    };

    QtEasyFileSystemWatcher(AbstractFileSystemWatcher* backend, QSharedPointer<QtStoragesMonitor> storages,
                            QSharedPointer<QtForbiddenStoragesManager> forbidden, QObject* parent = nullptr);
    ~QtEasyFileSystemWatcher() override;

    // Any thread. The storage id of the path, -1 when nothing is watched.
    int watch(const QString& path, int options = 0);
    void unwatch(int storageId, const QString& path);
    bool isWatchingStorage(int storageId) const;

    QList<WatchedPath> watchedPaths() const;

signals:
    // A name changed in the folder, or its watch (re)began.
    void changed(QString path);
    void watchingStorage(int storageId, bool isWatching);

private slots:
    void updateWatched();
    void onStorageMounted(int id, bool mounted, QString rootPath);
    void scheduleUpdateWatched();
    void onPathUnwatched(QString path);
    void updateWatchingStoragesList();

private:
    QList<int> matchingRecords(int storageId, const QString& folder) const;
    void backendAdd(const QString& path);
    void backendRemove(const QString& path);

    std::unique_ptr<AbstractFileSystemWatcher> m_backend;
    QSharedPointer<QtStoragesMonitor> m_storages;
    QSharedPointer<QtForbiddenStoragesManager> m_forbidden;
    QTimer* m_updateTimer;
    mutable QMutex m_mutex;
    QList<WatchedPath> m_watched;
    QSet<int> m_watchedStorages;
};
