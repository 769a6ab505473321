#pragma once

#include <QList>
#include <QObject>
#include <QSharedPointer>

class AbstractDownloadsInfosKeeper;
class AbstractDownloadsLocksManager;
class AbstractDownloadsRunTimeInfosFlagsTracker;
class AbstractDownloadsRunTimeInfosKeeper;
class QtForbiddenStoragesManager;
class TreatDownloadWithChildrenAsSingleDownload_Helper;

// Decides for every download whether the engine may start it on its own and
// writes the answer into the run-time flags (0x200, 0x400, 0x4000, 0x8000;
// the only writer of these bits). Network thread.
class AbstractDownloadsIsAutoStartAllowedManager : public QObject
{
    Q_OBJECT
public:
    static constexpr quint64 IsAutoStartAllowed = 0x200;
    static constexpr quint64 IsAutoStartAllowedIgnoringError = 0x400;
    static constexpr quint64 AutoStartAllowedCheckPerformed = 0x4000;
    static constexpr quint64 AutoStartForbidden = 0x8000;
    static constexpr quint64 OwnBits = 0xC600;

    AbstractDownloadsIsAutoStartAllowedManager(QSharedPointer<AbstractDownloadsInfosKeeper> infosKeeper,
                                               QSharedPointer<AbstractDownloadsRunTimeInfosKeeper> runTimeInfos,
                                               QSharedPointer<AbstractDownloadsLocksManager> locksManager,
                                               QSharedPointer<AbstractDownloadsRunTimeInfosFlagsTracker> flags2Tracker,
                                               QSharedPointer<QtForbiddenStoragesManager> forbiddenStorages,
                                               QSharedPointer<TreatDownloadWithChildrenAsSingleDownload_Helper> single,
                                               QObject* parent = nullptr);
    ~AbstractDownloadsIsAutoStartAllowedManager() override;

    // Downloads decided again because their run-time flags changed.
    quint64 flagsDecisionsCount() const { return m_flagsDecisionsCount; }

private slots:
    void onDownloadLockChanged(qint64 id, bool isLocked);
    void updateAll();
    // Not for added downloads: a new one is decided at its first change of
    // record or of run-time flags.
    void updateIds(QList<qint64> ids);
    void onInfos2FlagsChanged(QList<qint64> ids, QList<quint64> prevFlags, QList<quint64> currentFlags);

private:
    void updateId(qint64 id);
    // Decides each of `ids` as updateId one after another would, reading
    // the records under one lock of each keeper for a run of them and
    // writing the answers under one: a pass over every download took those
    // locks three times a download.
    void updateMany(const QList<qint64>& ids);
    qint64 singleParentOf(qint64 id) const;

    QSharedPointer<AbstractDownloadsInfosKeeper> m_infosKeeper;
    QSharedPointer<AbstractDownloadsRunTimeInfosKeeper> m_runTimeInfos;
    QSharedPointer<AbstractDownloadsLocksManager> m_locksManager;
    QSharedPointer<AbstractDownloadsRunTimeInfosFlagsTracker> m_flags2Tracker;
    QSharedPointer<QtForbiddenStoragesManager> m_forbiddenStorages;
    QSharedPointer<TreatDownloadWithChildrenAsSingleDownload_Helper> m_single;
    quint64 m_flagsDecisionsCount = 0;
};
