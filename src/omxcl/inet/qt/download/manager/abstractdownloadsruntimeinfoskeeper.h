#pragma once

#include "data/qt/qtreadlock.h"
#include <functional>

#include "inet/qt/download/abstractdownloadpersistentinfo.h"
#include "data/qt/qtidorderedtable.h"
#include "inet/qt/download/manager/abstractdownloadruntimeinfo.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QReadWriteLock>
#include <memory>
#include <utility>
#include <vector>

// The run-time records of all downloads, by value, under a lock of the
// keeper's own. Signals follow the same rules as the persistent keeper's:
// emitted after the lock is released and held back while suspended.
class AbstractDownloadsRunTimeInfosKeeper : public QObject
{
    Q_OBJECT

public:
    using Info = AbstractDownloadRunTimeInfo;
    using InfosList = QList<std::pair<qint64, Info>>;

    // Told with a change: every flag bit is said to have moved, and the other fields.
    static constexpr quint64 AnyFlagMoved = ~quint64(0);

    explicit AbstractDownloadsRunTimeInfosKeeper(QObject* parent = nullptr);
    ~AbstractDownloadsRunTimeInfosKeeper() override;

    QtReadLock readLock() const;
    Info info(qint64 id) const;
    // For a caller that holds readLock().
    Info infoNoLock(qint64 id, const QtReadLock& lock) const;
    // The record in place, null when there is none; valid while the lock is held.
    const Info* findNoLock(qint64 id, const QtReadLock& lock) const;
    // What `read` makes of each record of `ids` (null where there is none), in
    // order, under one lock and with no copy of a record.
    template <typename Read>
    auto readEach(const QList<qint64>& ids, Read read) const
    {
        QList<decltype(read(static_cast<const Info*>(nullptr)))> values;
        values.reserve(ids.size());
        const auto lock = readLock();
        for (qint64 id : ids)
            values.append(read(findNoLock(id, lock)));
        return values;
    }
    // `visit(id, record)` for each of `ids` in order (a null record where
    // there is none), under one lock: a listener of one change makes no list.
    template <typename Visit>
    void forEachOf(const QList<qint64>& ids, Visit visit) const
    {
        const auto lock = readLock();
        for (qint64 id : ids)
            visit(id, findNoLock(id, lock));
    }
    // Each record in place under one lock, without the copy of every record
    // that infos() makes.
    template <typename Read>
    void readAll(Read read) const
    {
        const auto lock = readLock();
        m_infos.forEach(read);
    }
    QHash<qint64, Info> infos() const;
    // Every record's id, in rising order, without a copy of the records.
    QList<qint64> ids() const;
    bool contains(qint64 id) const;
    bool isEmpty() const;
    qsizetype count() const;

    // Strict: clearing needs one of the bits set, setting needs none of them
    // set; a refused call returns false and changes nothing.
    bool changeFlags(qint64 id, quint64 bits, BitFlagsUpdateMode mode, bool strict);
    // Returns the word before the call.
    quint64 updateFlags(qint64 id, quint64 flags, quint64 mask);
    // As updateFlags, but the change is not announced: its id goes to
    // `addedIds` (a record made) or `changedIds`, for announceChanges, so that
    // a pass over many downloads sends a signal for many instead of one each.
    quint64 updateFlags(qint64 id, quint64 flags, quint64 mask, QList<qint64>& addedIds, QList<qint64>& changedIds);
    // `movedFlags`: the flag bits that moved, when the caller knows them.
    void announceChanges(const QList<qint64>& addedIds, const QList<qint64>& changedIds,
                         quint64 movedFlags = AnyFlagMoved);
    // As updateFlags for each pair in turn, under one write lock, with one
    // announcement of the records made and one of those changed.
    void updateFlagsOfMany(const QList<std::pair<qint64, quint64>>& idsAndFlags, quint64 mask);
    void setLiveState(qint64 id, const AbstractDownloadLiveState& live);
    void setLiveInfo(qint64 id, const AbstractDownloadLiveState& live) { setLiveState(id, live); }
    void setAllFilesTypes(qint64 id, qint64 types);
    // Each pair is an id and its types, set under one lock and announced once.
    void setAllFilesTypes(const QList<std::pair<qint64, qint64>>& idsAndTypes);
    void setStorageId(qint64 id, int storageId);
    // Each pair is an id and its storage, set under one lock and announced once.
    void setStorageIds(const QList<std::pair<qint64, int>>& idsAndStorageIds);
    void changeForbidAutoRetryCount(qint64 id, bool increase);
    void setLockReason(qint64 id, const QString& reason);
    // Ignored unless `reason` still holds the download's lock.
    void setTaskState(qint64 id, const AbstractDownloadLockOperationInfo& state, const QString& reason);

    // Used by a mirror of another process's keeper.
    void setInfo(qint64 id, const Info& info);
    // As setInfo, but held back while notifications are suspended.
    void add(qint64 id, const Info& info);
    void updateInfos(const InfosList& infos);
    void reset(const InfosList& infos);

    void suspendNotifications();
    void resumeNotifications();
    bool areNotificationsSuspended() const;
    // A write that belongs to the held-back span: run on the keeper's thread
    // by the resume that ends the span, before its announcement (so that it
    // is merged into it), or by a writer that needs it done first. Runs at
    // once when nothing is held back.
    void writeBeforeResume(std::function<void()> write);

public slots:
    void forceRemove(const QList<qint64>& ids);

signals:
    void reseted();
    void added(const QList<qint64>& ids);
    // `movedFlags` holds at least the bits of `flags` that moved, and
    // `otherFieldsMoved` whether any other field may have: a listener that
    // reads only a few bits skips a change of others (a files operation
    // sets and clears its bit twice a download). Merged changes say the
    // union of theirs.
    void changed(const QList<qint64>& ids, quint64 movedFlags, bool otherFieldsMoved);
    void removed(const QList<qint64>& ids);

private:
    enum class Announcement { None, Added, Changed, Removed };

    void announce(Announcement what, const QList<qint64>& ids, quint64 movedFlags = AnyFlagMoved,
                  bool otherFieldsMoved = true);
    // Runs `change` on the record of `id` (created when missing) under the
    // write lock and announces added, or changed when `change` returned true.
    template <typename Change> void changeRecord(qint64 id, Change change);
    // Sets `field` of each listed record (created when missing) under one
    // write lock; one announcement of the added and one of the changed.
    template <typename Value> void setFieldOfMany(const QList<std::pair<qint64, Value>>& idsAndValues, Value Info::*field);
    // Makes, in one merge, a record for each id of `pairs` that `needsRecord`
    // asks one for and that has none; returns those ids, sorted, each once.
    // The caller holds the write lock.
    template <typename Pairs, typename Needs> std::vector<qint64> insertMissingNoLock(const Pairs& pairs, Needs needsRecord);

    mutable QReadWriteLock lock{QReadWriteLock::NonRecursive};
    // Every download has a record from the start on: kept flat, not hashed.
    QtIdOrderedTable<Info> m_infos;
    int suspendCount = 0;
    QList<qint64> pendingAddedIds;
    QList<qint64> pendingChangedIds;
    quint64 pendingMovedFlags = 0;
    bool pendingOtherFieldsMoved = false;
    QList<qint64> pendingRemovedIds;
    // Touched only on the keeper's thread.
    QList<std::function<void()>> m_writesBeforeResume;
};
