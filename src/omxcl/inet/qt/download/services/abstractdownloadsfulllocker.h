#pragma once

#include <QHash>
#include <QObject>
#include <QSharedPointer>
#include <functional>

class AbstractDownloadsLocksManager;
class AbstractDownloadsPack;

// A lock plus the end of the download's live object, so that nothing writes
// its files while a file task runs. Lives and is called in the Network thread.
class AbstractDownloadsFullLocker : public QObject
{
    Q_OBJECT
public:
    // The downloads manager's deanimateDownload: true when the download has no
    // live object left, false when the pack will report its removal later.
    using DeanimateDownload = std::function<bool(qint64 id)>;

    AbstractDownloadsFullLocker(QSharedPointer<AbstractDownloadsLocksManager> locksManager,
                                QSharedPointer<AbstractDownloadsPack> pack, DeanimateDownload deanimateDownload,
                                QObject* parent = nullptr);

    // -1 when refused (waitForFullLock untouched); otherwise the lock id, with
    // waitForFullLock true when downloadFullyLocked follows.
    qint64 lock(qint64 id, const QString& reason, bool persistentLock, bool* waitForFullLock);
    bool unlock(qint64 id, qint64 lockId);
    bool isLocked(qint64 id);
    QSharedPointer<AbstractDownloadsLocksManager> locksManager() const { return m_locksManager; }

signals:
    void downloadFullyLocked(qint64 lockId);

private slots:
    void onLiveDownloadsRemoved(QList<qint64> ids);

private:
    QSharedPointer<AbstractDownloadsLocksManager> m_locksManager;
    QSharedPointer<AbstractDownloadsPack> m_pack;
    DeanimateDownload m_deanimateDownload;
    QHash<qint64, qint64> m_waiting;
};
