#pragma once

#include "data/qt/qtreadlock.h"
#include "inet/qt/download/abstractdownloadpersistentinfo.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QReadWriteLock>
#include <QSet>
#include <QSharedPointer>
#include <functional>
#include <memory>

// The persistent records of all downloads behind one read/write lock that
// callers share. Writers that change a record in place release the lock and
// then call notifyChangedOutside; signals are emitted only after the lock is
// released, in the thread that made the change.
class AbstractDownloadsInfosKeeper : public QObject
{
    Q_OBJECT

public:
    using Info = AbstractDownloadPersistentInfo;
    using InfoPtr = QSharedPointer<Info>;
    using InfosHash = QHash<qint64, InfoPtr>;
    using Predicate = std::function<bool(const Info*)>;

    // One record and the lock guarding it; holds no lock itself.
    struct InfoRef
    {
        InfoPtr infoPtr;
        QSharedPointer<QReadWriteLock> lockPtr;
        bool readOnly = true;

        const Info* info() const { return infoPtr.data(); }
        Info* rwInfo() const { return readOnly ? nullptr : infoPtr.data(); }
        bool isNull() const { return infoPtr.isNull(); }
        QtReadLock readLocker() const;
        std::unique_ptr<QWriteLocker> writeLocker() const;
    };

    explicit AbstractDownloadsInfosKeeper(QObject* parent = nullptr);
    ~AbstractDownloadsInfosKeeper() override;

    // These take the lock; the calling thread must not hold it.
    QtReadLock readLock() const;
    std::unique_ptr<QWriteLocker> writeLock();
    InfoRef infoRef(qint64 id, bool readOnly) const;
    Info info(qint64 id) const;
    bool contains(qint64 id) const;
    bool isEmpty() const;
    bool isLoaded() const;
    QList<qint64> ids() const;
    // The same in rising order: the ids of a library are mostly a dense run,
    // marked in a bitmap and read back without a sort of 100,000 numbers.
    QList<qint64> idsInOrder() const;
    qint64 maxId() const;
    qint64 parentDownloadId(qint64 id) const;
    QHash<qint64, InfoRef> infosRefs() const;
    QList<qint64> childrenIds(qint64 id, bool recursive, bool createdByFilter) const;
    QList<qint64> filterIds(const QList<qint64>& ids, const Predicate& predicate) const;

    void add(const QList<qint64>& ids, const QList<Info>& infos);
    void add(qint64 id, const Info& info);
    void update(qint64 id, const Info& info);
    void updateFields(qint64 id, const Info& info, qint64 fieldsMask, BitFlagsUpdateMode mode);
    void remove(const QList<qint64>& ids);
    void reset(const InfosHash& infos);
    void suspendNotifications();
    void resumeNotifications();

    // For callers that hold the lock.
    InfoRef infoRefNoLock(qint64 id) const;
    // The record in place, null when there is none; valid while the lock is
    // held. Takes no reference: a pass over many records touches only them.
    const Info* findNoLock(qint64 id) const;
    InfoRef rwInfoRefNoLock(qint64 id) const;
    QHash<qint64, InfoRef> infosRefsNoLock() const;
    qsizetype countNoLock() const { return infos.size(); }
    // No reference taken: a walk over many records writes to none of them.
    qint64 parentDownloadIdNoLock(qint64 id) const;
    // Each record in turn, without copying the whole table or taking a
    // reference; `lock` is what an InfoRef of the record holds.
    void forEachInfoNoLock(
        const std::function<void(qint64 id, const InfoPtr& info, const QSharedPointer<QReadWriteLock>& lock)>& visit) const;
    // Children lists from a damaged database or a peer may form cycles: an id
    // reached a second time is logged and not followed again.
    QList<qint64> childrenIdsNoLock(qint64 id, bool recursive, bool createdByFilter,
                                    const QtReadLock& lock) const;
    QList<qint64> filterIdsNoLock(const QList<qint64>& ids, const Predicate& predicate,
                                  const QtReadLock& lock) const;
    // Records-less ids first, then leaves, then parents with deeper ones before
    // their ancestors, top-level parents last.
    void sortIds(QList<qint64>& ids) const;

public slots:
    void notifyChangedOutside(const QList<qint64>& ids, bool areFilesPathsChanged);

signals:
    void reseted();
    void added(const QList<qint64>& ids);
    void changed(const QList<qint64>& ids);
    void filesPathsOnDiskChanged(const QList<qint64>& ids);
    void removed(const QList<qint64>& ids);

private:
    enum class Announcement { Added, Changed, FilesPathsOnDiskChanged, Removed };

    void announce(Announcement what, const QList<qint64>& ids);
    void emitAnnouncement(Announcement what, const QList<qint64>& ids);
    QList<qint64> directChildrenNoLock(const Info& info, bool createdByFilter) const;
    void appendDescendantsNoLock(qint64 parentId, const QList<qint64>& direct, bool createdByFilter,
                                 QSet<qint64>& seen, QList<qint64>& result) const;
    int parentsDepthNoLock(const Info& info, QHash<qint64, int>& depths) const;

    QSharedPointer<QReadWriteLock> lockPtr;
    InfosHash infos;
    bool loaded = false;
    int suspendCount = 0;
    QList<qint64> pendingAddedIds;
    QList<qint64> pendingChangedIds;
    QList<qint64> pendingFilesPathsChangedIds;
    QList<qint64> pendingRemovedIds;
};
