/*
 * Tells whether a storage is busy and can wait until it is free. Busy means that the file watcher
 * watches it or that a running download's runtime info names it; waitForStorageRelease polls this
 * with a timer inside a local event loop.
 */
#include "appstoragesmanager.h"

#include "inet/qt/download/manager/abstractdownloadsruntimeinfoskeeper.h"
#include "inet/qt/download/manager/abstractdownloadstracker.h"
#include "qt/misc/qteasyfilesystemwatcher.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

AppStoragesManager::AppStoragesManager(QSharedPointer<AbstractDownloadsTracker> downloadsTracker,
                                       QSharedPointer<QtEasyFileSystemWatcher> fileSystemWatcher,
                                       QSharedPointer<AbstractDownloadsRunTimeInfosKeeper> runTimeInfos,
                                       QObject* parent)
    : QObject(parent),
      m_downloadsTracker(std::move(downloadsTracker)),
      m_fileSystemWatcher(std::move(fileSystemWatcher)),
      m_runTimeInfos(std::move(runTimeInfos))
{
}

AppStoragesManager::~AppStoragesManager() = default;

bool AppStoragesManager::isStorageInUse(int storageId) const
{
    if (m_fileSystemWatcher && m_fileSystemWatcher->isWatchingStorage(storageId))
        return true;
    if (!m_downloadsTracker || !m_runTimeInfos)
        return false;
    const QSet<qint64> running = m_downloadsTracker->runningIds();
    for (qint64 id : running) {
        if (m_runTimeInfos->info(id).storageId == storageId)
            return true;
    }
    return false;
}

bool AppStoragesManager::waitForStorageRelease(int storageId, int timeoutMs)
{
    if (!isStorageInUse(storageId))
        return true;
    // A timeout of zero only looks and does not enter the event loop.
    if (timeoutMs == 0)
        return false;
    bool released = false;
    QElapsedTimer elapsed;
    elapsed.start();
    QEventLoop loop;
    QTimer tick;
    tick.setInterval(PollIntervalMs);
    // The release is tested before the time, so one that shows on the last tick still counts. The
    // limit is checked only on ticks, so the wait can overrun it.
    connect(&tick, &QTimer::timeout, &loop, [&] {
        if (!isStorageInUse(storageId)) {
            released = true;
            loop.quit();
        } else if (elapsed.elapsed() >= timeoutMs) {
            loop.quit();
        }
    });
    tick.start();
    // Other events are handled during this wait, so this object must outlive it and callers must
    // expect reentrant calls.
    loop.exec();
    return released;
}
