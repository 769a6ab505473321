#pragma once

#include "data/qt/qtreadlock.h"
#include "inet/qt/download/manager/abstractparentdownloadssumminfosource.h"
#include "inet/qt/download/manager/childdownloadssumm.h"

#include <QHash>
#include <QMultiHash>
#include <QSharedPointer>

class AbstractDownloadsInfosKeeper;
class AbstractDownloadsRunTimeInfosKeeper;
struct AbstractDownloadPersistentInfo;

// Keeps, for every download that lists children, a summary of itself and its
// children (recursively through nested parents), current as the keepers
// report changes. Lives in the keepers' thread; others read under its lock.
class ParentsWithChildDownloadsSummInfoManager : public AbstractParentDownloadsSummInfoSource
{
    Q_OBJECT

public:
    ParentsWithChildDownloadsSummInfoManager(QSharedPointer<AbstractDownloadsInfosKeeper> infosKeeper,
                                             QSharedPointer<AbstractDownloadsRunTimeInfosKeeper> runTimeInfosKeeper,
                                             QObject* parent = nullptr);
    ~ParentsWithChildDownloadsSummInfoManager() override;

    bool hasSummInfo(qint64 id) const override;
    AbstractDownloadSummInfo summInfo(qint64 id) const override;
    QtReadLock readLock() const override;
    bool hasSummInfoNoLock(qint64 id) const override;
    AbstractDownloadSummInfo summInfoNoLock(qint64 id) const override;
    // Children read to keep one parent's summary so far; tests count them.
    qint64 childVisits(qint64 id) const;

private slots:
    void onInfosReseted();
    void onInfosAdded(const QList<qint64>& ids);
    void onInfosChanged(const QList<qint64>& ids);
    void onInfosRemoved(const QList<qint64>& ids);
    void onInfos2Reseted();
    void onInfos2Added(const QList<qint64>& ids);
    void onInfos2Changed(const QList<qint64>& ids);
    void onInfos2Removed(const QList<qint64>& ids);

private:
    // Which records changed: persistent, run-time, or both.
    enum Mode { PersistentChanged = 0, RunTimeChanged = 1, BothChanged = 2 };

    struct Entry
    {
        AbstractDownloadSummInfo own;
        QList<qint64> childrenIds;
        ChildDownloadsSumm children; // parallel to childrenIds
        // Positions in childrenIds: child lists are read as written, in any
        // order and possibly with repeats, so no search may rely on order.
        QMultiHash<qint64, qsizetype> childPositions;
        AbstractDownloadSummInfo aggregate;
        bool dirty = false;
    };

    void reset(Mode mode);
    void update(const QList<qint64>& ids, Mode mode);
    // Whether any of `ids` is a parent, a child or an entry here: most changes
    // are of downloads with neither, and their pass would find nothing to do.
    bool concernsAny(const QList<qint64>& ids) const;
    // A download with no entry here, no parent and no children: a pass over it
    // changes nothing, and most of a large library is such downloads.
    // The caller holds the keeper's read lock and the own lock.
    bool isConcernedNoLock(qint64 id, const AbstractDownloadPersistentInfo* info) const;
    void remove(const QList<qint64>& ids);
    // The caller holds both keepers' read locks and the own write lock.
    QList<qint64> updatePass(const QList<qint64>& ids, Mode mode, const QtReadLock& runTimeLock);
    bool updateMember(AbstractDownloadSummInfo& summ, qint64 id, Mode mode, const AbstractDownloadPersistentInfo* info,
                      const QtReadLock& runTimeLock) const;
    void rebuildChildren(Entry& entry, const QList<qint64>& childrenIds,
                         const QtReadLock& runTimeLock) const;
    static void recomputeAggregate(Entry& entry);
    // The parent's entry that lists `id`, or null.
    Entry* parentEntryListing(qint64 id, const AbstractDownloadPersistentInfo& info);
    void announce(const QList<qint64>& ids);

    QSharedPointer<AbstractDownloadsInfosKeeper> m_infosKeeper;
    QSharedPointer<AbstractDownloadsRunTimeInfosKeeper> m_runTimeInfosKeeper;
    QHash<qint64, Entry> m_entries;
    mutable QReadWriteLock m_lock{QReadWriteLock::NonRecursive};
};
