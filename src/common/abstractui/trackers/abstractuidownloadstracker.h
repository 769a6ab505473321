/*
 * Declares the object through which the interface reads download counts and states as properties.
 * Getters for counts go through a cache and compute over the tracker's sets when an entry is
 * empty; the two running flags are instead stored copies, updated by slots. The private slots
 * receive the engine's signals, adjust the cache, a flag or the timer where needed, and emit the
 * public signals that cause properties to be read again.
 */
#pragma once

#include <QList>
#include <QObject>
#include <QSet>
#include <QTimer>
#include <QSharedPointer>
#include <QVariantList>
#include <QWeakPointer>
#include <array>
#include <functional>

class AbstractDownloadsInfosFlagsTracker;
class AbstractDownloadsInfosKeeper;
class AbstractDownloadsTracker;
struct DownloadsTrackerIdSets;
class AbstractParentDownloadsSummInfoSource;

// Counts and flags over the downloads the user interface shows. Values are
// read from the engine's tracker when asked; a notify signal only says that
// a value may have changed.
class AbstractUiDownloadsTracker : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int totalDownloadsCount READ totalDownloadsCount NOTIFY totalDownloadsCountChanged)
    Q_PROPERTY(int finishedDownloadsCount READ finishedDownloadsCount NOTIFY finishedDownloadsCountChanged)
    Q_PROPERTY(int nonFinishedDownloadsCount READ nonFinishedDownloadsCount NOTIFY nonFinishedDownloadsCountChanged)
    Q_PROPERTY(int runningDownloadsCount READ runningDownloadsCount NOTIFY runningDownloadsCountChanged)
    Q_PROPERTY(bool downloadsRunning READ downloadsRunning NOTIFY downloadsRunningChanged)
    Q_PROPERTY(bool nonFinishedDownloadsRunning READ nonFinishedDownloadsRunning NOTIFY nonFinishedDownloadsRunningChanged)
    Q_PROPERTY(int hasPostFinishedTasksDownloadsCount READ hasPostFinishedTasksDownloadsCount NOTIFY
                   hasPostFinishedTasksDownloadsCountChanged)
    Q_PROPERTY(bool finishedHasEnabledPostFinishedTasks READ finishedHasEnabledPostFinishedTasks NOTIFY
                   finishedHasEnabledPostFinishedTasksChanged)
    Q_PROPERTY(bool finishedHasDisabledPostFinishedTasks READ finishedHasDisabledPostFinishedTasks NOTIFY
                   finishedHasDisabledPostFinishedTasksChanged)
    Q_PROPERTY(int missingFilesDownloadsCount READ missingFilesDownloadsCount NOTIFY missingFilesDownloadsCountChanged)
    Q_PROPERTY(bool ignoreDownloadsWithMissingFiles READ ignoreDownloadsWithMissingFiles WRITE
                   setIgnoreDownloadsWithMissingFiles NOTIFY ignoreDownloadsWithMissingFilesChanged)
    Q_PROPERTY(bool hasDownloadsToStart READ hasDownloadsToStart NOTIFY hasDownloadsToStartChanged)
    Q_PROPERTY(bool hasDownloadsToStop READ hasDownloadsToStop NOTIFY hasDownloadsToStopChanged)

public:
    // The tracker is used straight away and must not be null, while the summary source may be. If
    // the flags tracker is already gone, remoteResourceChanged is never emitted.
    AbstractUiDownloadsTracker(QSharedPointer<AbstractDownloadsTracker> downloadsTracker,
                               QWeakPointer<AbstractDownloadsInfosFlagsTracker> flagsTracker,
                               QSharedPointer<AbstractDownloadsInfosKeeper> infosKeeper,
                               QSharedPointer<AbstractParentDownloadsSummInfoSource> summInfoManager,
                               QObject* parent = nullptr);
    ~AbstractUiDownloadsTracker() override;

    int totalDownloadsCount() const;
    int finishedDownloadsCount() const;
    int nonFinishedDownloadsCount() const;
    int runningDownloadsCount() const;
    // Returns the value last pushed by the tracker, without asking it or taking part in the count
    // cache.
    bool downloadsRunning() const { return m_downloadsRunning; }
    bool nonFinishedDownloadsRunning() const { return m_nonFinishedDownloadsRunning; }
    int hasPostFinishedTasksDownloadsCount() const;
    bool finishedHasEnabledPostFinishedTasks() const;
    bool finishedHasDisabledPostFinishedTasks() const;
    // Counts a child only when its parent does not already report all files missing, and does not
    // depend on the ignore switch.
    int missingFilesDownloadsCount() const;
    bool ignoreDownloadsWithMissingFiles() const { return m_ignoreDownloadsWithMissingFiles; }
    // Setting the current value again does nothing and emits nothing.
    void setIgnoreDownloadsWithMissingFiles(bool ignore);
    // Worked out on each read and not cached, so forgetCounts has no bearing on it.
    bool hasDownloadsToStart() const;
    bool hasDownloadsToStop() const;

    Q_INVOKABLE QVariantList runningIds() const;
    Q_INVOKABLE QVariantList runningIdsWithNoResumeSupport() const;
    Q_INVOKABLE bool isNonFinishedDownload(qlonglong id) const;
    Q_INVOKABLE bool isRunningDownload(qlonglong id) const;

    // Hands out shared ownership, so a caller that keeps the pointer can hold the tracker alive
    // longer than this object.
    QSharedPointer<AbstractDownloadsTracker> downloadsTracker() const { return m_downloadsTracker; }

signals:
    void totalDownloadsCountChanged();
    void finishedDownloadsCountChanged();
    void nonFinishedDownloadsCountChanged();
    void runningDownloadsCountChanged();
    void downloadsRunningChanged();
    void nonFinishedDownloadsRunningChanged();
    // Emitted when the flag becomes set, not while it stays set, and only for downloads that pass
    // the createdBy check.
    void remoteResourceChanged(qlonglong id);
    void downloadRunning(qlonglong id, bool isRunning);
    void downloadBecameNonFinishedBeingFinishedBefore(qlonglong id);
    // Emitted once for each id when the tracker reports several finished downloads together.
    void downloadFinished(qlonglong id);
    void hasPostFinishedTasksDownloadsCountChanged();
    void finishedHasEnabledPostFinishedTasksChanged();
    void finishedHasDisabledPostFinishedTasksChanged();
    void missingFilesDownloadsCountChanged();
    void ignoreDownloadsWithMissingFilesChanged();
    void hasDownloadsToStartChanged();
    void hasDownloadsToStopChanged();

private slots:
    void onDownloadsRunning(bool running);
    void onNonFinishedDownloadsRunning(bool running);
    void onFlagsChanged(QList<qint64> ids, QList<quint64> prevFlags, QList<quint64> currentFlags);
    void onDownloadsFinished(QList<qint64> ids);
    // Starts the notice timer unless it is already running; noticeMissingFilesChange does the
    // announcing when it fires.
    void onMissingAllFilesIdsChanged();
    void noticeMissingFilesChange();
    void forgetCounts();

private:
    // The window reads the counts while it is made and again on each change
    // signal: each is counted once per change of the sets it reads.
    static constexpr int MissingFilesNoticeMs = 50;
    // The values index m_counts, so they must stay consecutive from 0, with Size last to give the
    // array its length.
    enum class Count { Total, Finished, NonFinished, Running, HasPostFinishedTasks, MissingFiles, Size };
    int cachedCount(Count which, const std::function<int()>& count) const;
    int countMissingFiles() const;

    // How many of `ids` are in `within` too (when given) and, unless
    // `withIgnored`, not ignored for missing files; counted in place, over
    // `sets`, the tracker's view under its lock.
    int countOf(const DownloadsTrackerIdSets& sets, const QSet<qint64>& ids,
                const QSet<qint64>* within = nullptr, bool withIgnored = false) const;
    // Counts over the tracker's sets in place.
    int countInPlace(const std::function<int(const DownloadsTrackerIdSets&)>& count) const;
    // Some of `ids` is not ignored for missing files (`missing`).
    bool anyNotIgnored(const QSet<qint64>& ids, const QSet<qint64>& missing) const;
    // Must list each answer that leaves out ignored downloads; one that is forgotten here would
    // keep its old value on screen after the switch is flipped.
    void emitIgnoredDependentSignals();

    QSharedPointer<AbstractDownloadsTracker> m_downloadsTracker;
    // Used under its read lock to find the parent of a child and to look up the info behind a flag
    // change.
    QSharedPointer<AbstractDownloadsInfosKeeper> m_infosKeeper;
    // May be null; missing children are then counted without regard to their parent's state.
    QSharedPointer<AbstractParentDownloadsSummInfoSource> m_summInfoManager;
    bool m_downloadsRunning = false;
    bool m_nonFinishedDownloadsRunning = false;
    bool m_ignoreDownloadsWithMissingFiles = false;
    // One -1 per Count value before Size. A new value needs another -1 here, because an omitted
    // element would start as 0 and be taken for a count already made.
    mutable std::array<int, size_t(Count::Size)> m_counts{-1, -1, -1, -1, -1, -1};
    // The counts' notices for the files check's changes, one per spell.
    QTimer m_missingFilesNotice;
};
