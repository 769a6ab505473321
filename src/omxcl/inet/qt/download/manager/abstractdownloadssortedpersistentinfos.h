#pragma once

#include "data/qt/qtreadlock.h"
#include "inet/qt/download/abstractdownloadpersistentinfosortbyplusorder.h"
#include "inet/qt/download/manager/abstractdownloadsinfoskeeper.h"
#include "inet/qt/download/manager/abstractdownloadsumminfo.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QSharedPointer>
#include <QStringView>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

class AbstractDownloadsRunTimeInfosKeeper;
class AbstractDownloadsScheduleRecordsKeeper;
class AbstractParentDownloadsSummInfoSource;

// A filtered list of downloads in the order of a sort key, following the
// keepers' signals. Changes are reported by list positions so that a list
// model can follow row by row; re-sorts after changes wait 5 ms so that a
// burst of changes costs one sort.
class AbstractDownloadsSortedPersistentInfos : public QObject
{
    Q_OBJECT

public:
    // The record an entry lists, held so that it stays readable (under the
    // keeper's lock, readLock()) until the view hears of its removal or
    // replacement. The lock is not referenced per entry: a reference of the
    // one lock taken by every entry cost more than the rest of a first build.
    struct Record
    {
        AbstractDownloadsInfosKeeper::InfoPtr infoPtr;

        const AbstractDownloadPersistentInfo* info() const { return infoPtr.data(); }
        bool isNull() const { return infoPtr.isNull(); }
    };

    struct Item
    {
        qint64 id = 0;
        Record info;
        // The natural sort key of the record's title, made by the first sort
        // by title after the entry last changed, so that later sorts by title
        // need not read the record: empty until then.
        mutable QByteArray titleSortKey;
        // Likewise the creation time (ms since the epoch), size and order,
        // each once its bit of `sortNumbersRead` (1, 2, 4) is set; 8: the
        // creation time is valid; 16: `statusBits` hold the status key of an
        // entry without summary, lock reason or error, all but its schedule.
        mutable qint64 sortNumbers[3] = {};
        mutable quint8 sortNumbersRead = 0;
        mutable quint8 statusBits = 0;
        // What filters read most, taken from the record when a view with a
        // filter makes or updates the entry, so that a filter pass need not
        // read the scattered records: the creator, the parent, and, once a
        // filter needs it (FilterNeedsFoldedTitle, `titleFolded` then), the
        // effective title in lower case (`QString::toLower`), as ASCII bytes
        // or, with `foldedTitleWide`, as UTF-16 units.
        mutable bool foldedTitleWide = false;
        mutable bool titleFolded = false;
        // The slow flag of the key the entry was last placed by (-1: none), so
        // that a run-time change that leaves it places nothing afresh.
        mutable qint8 keyedSlow = -1;
        int createdBy = 0;
        qint64 parentDownloadId = -1;
        mutable QByteArray foldedTitle;

        QStringView wideFoldedTitle() const
        {
            return {reinterpret_cast<const char16_t*>(foldedTitle.constData()), foldedTitle.size() / 2};
        }
    };

    // Bits of `filterNeeds`: the records the filter reads.
    enum FilterNeed : quint8 {
        FilterNeedsPersistentInfo = 0x2,
        FilterNeedsRunTimeInfo = 0x4,
        FilterNeedsSummInfo = 0x8,
        // The entries' folded titles: made for each entry the filter is
        // asked about while this is set, and kept until its record changes.
        FilterNeedsFoldedTitle = 0x10,
    };

    // True leaves the download out of the list. Records the needs leave out
    // are passed empty; the entry's own fields are always filled.
    using Filter = std::function<bool(quint8 needs, const Item& item, const AbstractDownloadPersistentInfo& info,
                                      const AbstractDownloadRunTimeInfo& runTimeInfo, bool hasSummary,
                                      const AbstractDownloadSummInfo& summary)>;

    // Run-time flag raised while a download is unacceptably slow.
    static constexpr quint64 UnacceptablySlowFlag = 0x10000;

    AbstractDownloadsSortedPersistentInfos(QSharedPointer<AbstractDownloadsInfosKeeper> infosKeeper,
                                           QSharedPointer<AbstractDownloadsRunTimeInfosKeeper> runTimeInfosKeeper,
                                           QSharedPointer<AbstractParentDownloadsSummInfoSource> summInfoManager,
                                           QSharedPointer<AbstractDownloadsScheduleRecordsKeeper> scheduleRecordsKeeper,
                                           bool slowAndPriorityFirst, AbstractDownloadPersistentInfoSortByPlusOrder sortBy,
                                           Filter filter, quint8 filterNeeds, QObject* parent = nullptr);
    ~AbstractDownloadsSortedPersistentInfos() override;

    const QList<Item>& items() const { return m_items; }
    const Item& item(int index) const { return m_items.at(index); }
    int count() const { return int(m_items.size()); }
    int indexOf(qint64 id) const;
    // The infos keeper's lock: take it before reading the entries' records.
    QtReadLock readLock() const;
    AbstractDownloadPersistentInfoSortByPlusOrder sortBy() const { return m_sortBy; }
    // Ascending positions of the ids present, and the ids without an entry
    // (each once, in the order of `ids`).
    std::pair<QList<int>, QList<qint64>> findItems(const QList<qint64>& ids) const;

    static bool isValidSortBy(AbstractDownloadPersistentInfoSortBy sortBy);
    // Until releaseFirstBuild() the list stays empty and neither the keepers'
    // signals nor the slots change it: a view whose first reader comes later
    // than the keepers' first state is then built once from them as they are,
    // instead of being built at the start and following every change since.
    // Holding empties a list that has entries (told by `reseted`).
    void holdFirstBuild();
    // Builds the held list (told by `reseted`); nothing when it is not held.
    void releaseFirstBuild();
    bool isFirstBuildHeld() const { return m_firstBuildHeld; }
    // The records the filter reads from now on (bits of FilterNeed); the
    // caller rebuilds the list when the filter changes with them.
    void setFilterNeeds(quint8 needs) { filterNeeds = needs; }

    // While `reseted` reports a new sort key: the position each entry had
    // before it, so that a follower can reorder what it holds without
    // looking the entries up. Empty while any other reset is reported.
    const std::vector<int>& positionsBeforeReset() const { return m_positionsBeforeReset; }
    // While `changed` is told: true when every entry it names keeps its
    // record and place, only run-time records having changed.
    bool changeIsRunTimeOnly() const { return m_changeIsRunTimeOnly; }
    // Entries the re-sorts after changes looked at, to tell whether they
    // follow the changes or the whole list.
    quint64 resortEntriesReadCount() const { return m_resortEntriesRead; }

signals:
    void reseted();
    void added(const QList<int>& indices);
    void changed(const QList<int>& indices);
    void removed(const QList<int>& indices);

public slots:
    // A key outside 1 to 6 is refused with a log line.
    void setSortBy(AbstractDownloadPersistentInfoSortByPlusOrder sb);
    void rebuild(bool partial = false);
    void update(const QList<qint64>& ids);

private slots:
    void onInfosReseted();
    void onInfosAdded(const QList<qint64>& ids);
    void onInfosChanged(const QList<qint64>& ids);
    void onInfosRemoved(const QList<qint64>& ids);
    void onRunTimeInfosChanged(const QList<qint64>& ids);
    void sortSorted();
    void add(const QList<qint64>& ids);
    // With `leaveAside`, the entries are kept among those the filter left
    // out instead of forgotten (their records are still there).
    void remove(const QList<qint64>& ids, bool leaveAside = false);

private:
    class Locks;
    class Sorter;

    // With `runTimeOnly`, only the entries whose key may read the change differently are placed afresh.
    void updateEntries(const QList<qint64>& ids, bool runTimeOnly);
    bool isFilteredOutNoLock(const Item& item, const Locks& locks) const;
    // Takes from the record what the entry keeps for filters; the folded
    // title waits for a filter that needs it.
    void fillFilterFields(Item& item) const;
    static void foldTitle(const Item& item);
    // The entries of all records, listed or left out, filtered afresh into
    // `items` and `m_leftOut`; from the keeper's table when `fromKeeper`
    // or while the entries left out are not known. True when `items` came
    // out in order (both lists were, and were merged).
    bool refilterNoLock(QList<Item>& items, const Locks& locks, bool fromKeeper);
    // Merges two lists in order under the current key.
    QList<Item> mergeNoLock(QList<Item>& first, QList<Item>& second, const Locks& locks) const;
    // Forgets the entries left out for these ids.
    void forgetLeftOut(const QList<qint64>& ids);
    void rebuildAll(bool fromKeeper);
    // Sorts `items` under the current key; the caller holds the locks.
    // With `from`, the former position of each sorted entry is put there.
    void sortNoLock(QList<Item>& items, const Locks& locks, std::vector<int>* from = nullptr) const;
    // The order of the list (positions of `m_items`) after changes of
    // `changedIds` alone: those are sorted among themselves and placed among
    // the others. False when the others are out of order too.
    bool resortChangedNoLock(std::vector<int>& order, const Locks& locks) const;
    // Whether no entry of `m_items` goes before the one ahead of it; a false
    // answer is for a whole sort to follow (see Item::keyedSlow).
    bool inOrderNoLock(const Locks& locks) const;
    // Notes which of `items` have a schedule record now.
    void rememberSchedulesNoLock(const QList<Item>& items, const Locks& locks);
    // The position of each id in `m_items`, made once lookups outnumber the
    // list's changes; -1 for an id without an entry.
    int positionOf(qint64 id) const;
    // Called after every change of the ids or order of `m_items` but a
    // re-sort's, which moves the index along with the entries.
    void forgetPositions();
    // The position of an id's entry in `m_leftOut`, -1 without one; the index
    // is made at the first lookup after a change, so that a stream of changes
    // of entries left out (each download's files checked after the start)
    // does not scan them all for each.
    qsizetype leftOutPositionOf(qint64 id);
    // Called after every change of the ids or order of `m_leftOut` but appends.
    void forgetLeftOutPositions();
    void appendLeftOut(Item&& item);

    QSharedPointer<AbstractDownloadsInfosKeeper> infosKeeper;
    QSharedPointer<AbstractDownloadsRunTimeInfosKeeper> runTimeInfosKeeper;
    QSharedPointer<AbstractParentDownloadsSummInfoSource> summInfoManager;
    QSharedPointer<AbstractDownloadsScheduleRecordsKeeper> scheduleRecordsKeeper;
    bool slowAndPriorityFirst = false;
    AbstractDownloadPersistentInfoSortByPlusOrder m_sortBy;
    Filter filter;
    quint8 filterNeeds = 0;

    QList<Item> m_items;
    // The entries the filter left out, with the keys they keep, so that a
    // filter switch reads neither the keeper's table nor sort keys afresh.
    // Together with `m_items` one entry per record once `m_leftOutKnown`.
    QList<Item> m_leftOut;
    bool m_leftOutKnown = false;
    // Whether `m_leftOut` is in the order of the current key.
    bool m_leftOutSorted = false;
    std::vector<int> m_positionsBeforeReset;
    bool sortScheduled = false;
    bool m_changeIsRunTimeOnly = false;
    // Entries reported changed since the list was last in order.
    QSet<qint64> changedIds;
    // Entries with a schedule record when they were last placed.
    QSet<qint64> scheduledAtLastSort;
    // Lookups scanned the list while a burst of updates, one download each,
    // came for every download: quadratic over a large list. Built lazily
    // (after a few scans) so that lookups between changes of the list cost
    // no more than the scans did. Only the object's own thread reads it.
    mutable QHash<qint64, int> m_positions;
    mutable bool m_positionsValid = false;
    QHash<qint64, qsizetype> m_leftOutPositions;
    bool m_leftOutPositionsValid = false;
    mutable int m_scansSinceChange = 0;
    mutable quint64 m_resortEntriesRead = 0;
    bool m_firstBuildHeld = false;
};
