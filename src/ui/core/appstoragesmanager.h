#pragma once

#include <QObject>
#include <QSharedPointer>

class AbstractDownloadsRunTimeInfosKeeper;
class AbstractDownloadsTracker;
class QtEasyFileSystemWatcher;

// Tells whether a storage is still in use (a watched folder or a running
// download on it), so that it can be released before it is removed.
class AppStoragesManager : public QObject
{
    Q_OBJECT
public:
    AppStoragesManager(QSharedPointer<AbstractDownloadsTracker> downloadsTracker,
                       QSharedPointer<QtEasyFileSystemWatcher> fileSystemWatcher,
                       QSharedPointer<AbstractDownloadsRunTimeInfosKeeper> runTimeInfos, QObject* parent = nullptr);
    ~AppStoragesManager() override;

    static constexpr int PollIntervalMs = 5;

    bool isStorageInUse(int storageId) const;
    // True when the storage is free; waits up to timeoutMs, processing the
    // thread's events meanwhile.
    bool waitForStorageRelease(int storageId, int timeoutMs);

private:
    QSharedPointer<AbstractDownloadsTracker> m_downloadsTracker;
    QSharedPointer<QtEasyFileSystemWatcher> m_fileSystemWatcher;
    QSharedPointer<AbstractDownloadsRunTimeInfosKeeper> m_runTimeInfos;
};
