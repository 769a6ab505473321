#pragma once

#include <QElapsedTimer>
#include <QHash>
#include <QMap>
#include <QMutex>
#include <QObject>
#include <QSharedPointer>
#include <QStorageInfo>
#include <atomic>

class QtMountedStoragesAbstractProvider;

// Gives every mounted storage a small id, stable while it stays mounted and
// never reused in one run, and says which storage holds a path.
class QtStoragesMonitor : public QObject
{
    Q_OBJECT
public:
    explicit QtStoragesMonitor(QSharedPointer<QtMountedStoragesAbstractProvider> provider, QObject* parent = nullptr);

    // All of these: any thread.
    void refreshNow(bool wait);
    int findStorageId(const QString& path) const;
    int getOrAddStorageId(const QString& path);
    int storageIdOfPath(const QString& path);
    QStorageInfo storageInfo(int id, bool refreshFirst = false);
    QMap<int, QStorageInfo> storages(bool refreshFirst = false);
    bool hasStorage(int id) const;

    // The names the other file services use.
    bool isMounted(int id) const { return hasStorage(id); }
    int storageIdByPath(const QString& path) { return getOrAddStorageId(path); }
    int storageIdByPathPrecise(const QString& path) { return storageIdOfPath(path); }

signals:
    void storageMounted(int id, bool mounted, QString rootPath);

private slots:
    void refresh();

private:
    // The mount point that holds an existing path, empty when none is known.
    QString rootOfExistingPath(const QString& existing);

private:
    QSharedPointer<QtMountedStoragesAbstractProvider> m_provider;
    std::atomic<bool> m_busy{false};
    std::atomic<int> m_nextId{1};
    QMap<int, QStorageInfo> m_storagesById;
    QHash<QString, int> m_idsByRoot;
    QList<QPair<QString, int>> m_rootsLongestFirst;
    // The mount point of each existing path asked about lately: reading the
    // system's mount table for each of 100,000 downloads took seconds. Kept
    // for a second at most and forgotten when the storages change.
    QHash<QString, QString> m_rootsByPath;
    QElapsedTimer m_rootsByPathAge;
    mutable QMutex m_mutex;
};
