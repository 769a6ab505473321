#pragma once

#include <QHash>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QSharedPointer>

class AbstractDownloadsInfosKeeper;
class AbstractDownloadsLocksManager;
class AbstractDownloadsRunTimeInfosFlagsTracker;
class AbstractDownloadsRunTimeInfosKeeper;

// Lets a worker thread look at a download's files safely: a check is
// reported invalid when the download got locked or started file operations
// while it ran. The slots run in the emitting (Network) thread.
class AbstractDownloadsMtOpsHelper : public QObject
{
    Q_OBJECT
public:
    static constexpr quint64 PerformingFilesOperations = 0x100;

    AbstractDownloadsMtOpsHelper(QSharedPointer<AbstractDownloadsInfosKeeper> infosKeeper,
                                 QSharedPointer<AbstractDownloadsRunTimeInfosKeeper> runTimeInfos,
                                 QSharedPointer<AbstractDownloadsRunTimeInfosFlagsTracker> flagsTracker,
                                 QSharedPointer<AbstractDownloadsLocksManager> locksManager,
                                 QObject* parent = nullptr);
    ~AbstractDownloadsMtOpsHelper() override;

    // Any thread. False: allMissing is not to be trusted (check again later).
    bool checkAllFilesMissing(qint64 id, bool* allMissing);

protected slots:
    void onFlagsChanged(QList<qint64> ids, QList<quint64> prevFlags, QList<quint64> currentFlags);
    void onInfosChanged(QList<qint64> ids);

private:
    void invalidate(qint64 id);
    quint64 runTimeFlags(qint64 id) const;

    QSharedPointer<AbstractDownloadsInfosKeeper> m_infosKeeper;
    QSharedPointer<AbstractDownloadsRunTimeInfosKeeper> m_runTimeInfos;
    QSharedPointer<AbstractDownloadsRunTimeInfosFlagsTracker> m_flagsTracker;
    QSharedPointer<AbstractDownloadsLocksManager> m_locksManager;
    QMutex m_mutex;
    // Checks in progress: still valid?
    QHash<qint64, bool> m_checks;
};
