/*
 * Stores a run-time record per download id behind a read-write lock and signals what was added,
 * changed or removed. Setters for one id mostly go through changeRecord(); the bulk ones first
 * create the missing records in one merge with insertMissingNoLock(). Changes are made under the
 * write lock and announced after it is released, since announce() takes that lock itself. Between
 * suspendNotifications() and the matching resumeNotifications(), announcements gather in the
 * pending lists and go out as one batch per kind.
 */
#include "inet/qt/download/manager/abstractdownloadsruntimeinfoskeeper.h"
#include "inet/qt/download/manager/pendingdownloadids.h"

#include <algorithm>
#include <vector>

AbstractDownloadsRunTimeInfosKeeper::AbstractDownloadsRunTimeInfosKeeper(QObject* parent) : QObject(parent)
{
}

AbstractDownloadsRunTimeInfosKeeper::~AbstractDownloadsRunTimeInfosKeeper() = default;

QtReadLock AbstractDownloadsRunTimeInfosKeeper::readLock() const
{
    // The caller keeps the returned lock for as long as it uses the NoLock methods, which take it
    // as proof and do no locking themselves.
    return QtReadLock(&lock);
}

AbstractDownloadRunTimeInfo AbstractDownloadsRunTimeInfosKeeper::info(qint64 id) const
{
    QReadLocker locker(&lock);
    const Info* info = m_infos.find(id);
    // An unknown id gives a default record, which looks the same as a stored one with default
    // values; contains() tells them apart.
    return info ? *info : Info();
}

AbstractDownloadRunTimeInfo AbstractDownloadsRunTimeInfosKeeper::infoNoLock(qint64 id,
                                                                          const QtReadLock&) const
{
    const Info* info = m_infos.find(id);
    return info ? *info : Info();
}

const AbstractDownloadRunTimeInfo* AbstractDownloadsRunTimeInfosKeeper::findNoLock(
    qint64 id, const QtReadLock&) const
{
    // Points into the table, so it may be used only while the caller's lock is held; null means
    // there is no record.
    return m_infos.find(id);
}

QHash<qint64, AbstractDownloadRunTimeInfo> AbstractDownloadsRunTimeInfosKeeper::infos() const
{
    QHash<qint64, Info> infos;
    QReadLocker locker(&lock);
    infos.reserve(m_infos.size());
    m_infos.forEach([&infos](qint64 id, const Info& info) { infos.insert(id, info); });
    return infos;
}

QList<qint64> AbstractDownloadsRunTimeInfosKeeper::ids() const
{
    QList<qint64> all;
    {
        QReadLocker locker(&lock);
        all = m_infos.ids();
    }
    // The ids are a copy by now, so the sort need not hold up writers.
    std::sort(all.begin(), all.end());
    return all;
}

bool AbstractDownloadsRunTimeInfosKeeper::contains(qint64 id) const
{
    QReadLocker locker(&lock);
    return m_infos.contains(id);
}

bool AbstractDownloadsRunTimeInfosKeeper::isEmpty() const
{
    QReadLocker locker(&lock);
    return m_infos.isEmpty();
}

qsizetype AbstractDownloadsRunTimeInfosKeeper::count() const
{
    QReadLocker locker(&lock);
    return m_infos.size();
}

// Runs change on the record for id, creating it first if needed; change returns whether it altered
// anything. A created record is announced as added even when change returns false, and an existing
// one that stayed the same is not announced. The callback runs under the write lock, so it must
// not call this keeper's locking methods.
template <typename Change> void AbstractDownloadsRunTimeInfosKeeper::changeRecord(qint64 id, Change change)
{
    Announcement what = Announcement::None;
    {
        QWriteLocker locker(&lock);
        const auto [info, made] = m_infos.findOrInsert(id);
        const bool changed = change(*info, made);
        if (made)
            what = Announcement::Added;
        else if (changed)
            what = Announcement::Changed;
    }
    if (what != Announcement::None)
        announce(what, {id}, 0, true);
}

// Returns false only when strict refuses the change; without strict the result is true even if no
// bit moved. A missing record counts as flags 0, and the non-strict modes create it even if the
// new word is 0.
bool AbstractDownloadsRunTimeInfosKeeper::changeFlags(qint64 id, quint64 bits, BitFlagsUpdateMode mode, bool strict)
{
    Announcement what = Announcement::None;
    quint64 moved = 0;
    {
        QWriteLocker locker(&lock);
        Info* info = m_infos.find(id);
        const bool exists = info != nullptr;
        const quint64 current = exists ? info->flags : 0;
        quint64 next = current;
        // Strict clearing needs at least one of the bits set, strict adding needs all of them
        // clear. With flags 0x2 and bits 0x6, clearing gives 0 while adding is refused. BfumSet is
        // refused whatever the flags are.
        if (strict) {
            if (mode == BfumClear && (current & bits))
                next = current & ~bits;
            else if (mode == BfumAdd && !(current & bits))
                next = current | bits;
            else
                return false;
        } else {
            switch (mode) {
            case BfumSet: next = bits; break;
            case BfumClear: next = current & ~bits; break;
            case BfumAdd: next = current | bits; break;
            }
        }
        if (!exists) {
            m_infos.findOrInsert(id).first->flags = next;
            what = Announcement::Added;
        } else if (next != current) {
            info->flags = next;
            what = Announcement::Changed;
            // XOR leaves exactly the bits that differ: 0x3 becoming 0x6 gives 0x5.
            moved = next ^ current;
        }
    }
    if (what != Announcement::None)
        announce(what, {id}, moved, false);
    return true;
}

quint64 AbstractDownloadsRunTimeInfosKeeper::updateFlags(qint64 id, quint64 flags, quint64 mask)
{
    QList<qint64> addedIds, changedIds;
    const quint64 before = updateFlags(id, flags, mask, addedIds, changedIds);
    // Repeats the formula of the overload below to find the moved bits, so the two must stay in
    // step. With before 0xB, mask 0x3 and flags 0x1, the new word is 0x9 and the moved bits are
    // 0x2.
    announceChanges(addedIds, changedIds, before ^ (flags | (before & ~mask)));
    return before;
}

// Leaves the announcing to the caller: it appends the id to one of the lists, or to neither, so
// that a series of calls can end in a single announceChanges(). Returns the flags as they were
// before.
quint64 AbstractDownloadsRunTimeInfosKeeper::updateFlags(qint64 id, quint64 flags, quint64 mask,
                                                         QList<qint64>& addedIds, QList<qint64>& changedIds)
{
    QWriteLocker locker(&lock);
    Info* info = m_infos.find(id);
    if (!info) {
        // Zero flags do not create a record, unlike in changeFlags().
        if (flags == 0)
            return 0;
        m_infos.findOrInsert(id).first->flags = flags;
        addedIds.append(id);
        return 0;
    }
    const quint64 before = info->flags;
    // The mask selects which old bits are dropped; it does not limit flags, whose bits are all
    // set.
    const quint64 next = flags | (before & ~mask);
    if (next != before) {
        info->flags = next;
        changedIds.append(id);
    }
    return before;
}

void AbstractDownloadsRunTimeInfosKeeper::announceChanges(const QList<qint64>& addedIds,
                                                          const QList<qint64>& changedIds, quint64 movedFlags)
{
    if (!addedIds.isEmpty())
        announce(Announcement::Added, addedIds);
    // Flags alone: the lists come from updateFlags.
    if (!changedIds.isEmpty())
        announce(Announcement::Changed, changedIds, movedFlags, false);
}

// Creates records for those ids that have none and satisfy needsRecord, and returns these ids
// sorted and without duplicates, which the callers' binary searches rely on. The write lock must
// be held. For ids 5, 2, 5 with 2 already stored, the result is {5}.
template <typename Pairs, typename Needs>
std::vector<qint64> AbstractDownloadsRunTimeInfosKeeper::insertMissingNoLock(const Pairs& pairs, Needs needsRecord)
{
    std::vector<qint64> missing;
    for (const auto& pair : pairs) {
        if (needsRecord(pair) && !m_infos.contains(pair.first))
            missing.push_back(pair.first);
    }
    std::sort(missing.begin(), missing.end());
    missing.erase(std::unique(missing.begin(), missing.end()), missing.end());
    m_infos.insertMissing(missing);
    return missing;
}

void AbstractDownloadsRunTimeInfosKeeper::updateFlagsOfMany(const QList<std::pair<qint64, quint64>>& idsAndFlags,
                                                           quint64 mask)
{
    QList<qint64> addedIds, changedIds;
    quint64 moved = 0;
    {
        QWriteLocker locker(&lock);
        // A record made for a word of 0 would be one updateFlags never makes;
        // the others are made in one merge, not shifted in one by one.
        const std::vector<qint64> missing =
            insertMissingNoLock(idsAndFlags, [](const std::pair<qint64, quint64>& pair) { return pair.second != 0; });
        // Runs parallel to missing and marks the new records that already got their first word, so
        // that a repeated id is treated as an existing record from then on. For a new id 5 with
        // words 0, 2, 3 and mask 0x3, the 0 is skipped, 2 is stored as added, and 3 is then a
        // change.
        std::vector<bool> made(missing.size());
        for (const auto& [id, flags] : idsAndFlags) {
            const auto it = std::lower_bound(missing.cbegin(), missing.cend(), id);
            const bool madeHere = it != missing.cend() && *it == id;
            if (madeHere && !made[size_t(it - missing.cbegin())]) {
                // Until its first word that is not 0 the record is not there.
                if (flags == 0)
                    continue;
                made[size_t(it - missing.cbegin())] = true;
                m_infos.find(id)->flags = flags;
                addedIds.append(id);
                continue;
            }
            Info* info = m_infos.find(id);
            // Reached by ids without a record whose words in the list are all 0.
            if (!info)
                continue;
            const quint64 next = flags | (info->flags & ~mask);
            if (next != info->flags) {
                // Gathers the moved bits of all changed records into one word, so a bit in it need
                // not have moved in every id reported.
                moved |= next ^ info->flags;
                info->flags = next;
                changedIds.append(id);
            }
        }
    }
    announceChanges(addedIds, changedIds, moved);
}

void AbstractDownloadsRunTimeInfosKeeper::setLiveState(qint64 id, const AbstractDownloadLiveState& live)
{
    changeRecord(id, [&](Info& info, bool) {
        if (info.live.get() == live)
            return false;
        info.live = live;
        return true;
    });
}

void AbstractDownloadsRunTimeInfosKeeper::setAllFilesTypes(qint64 id, qint64 types)
{
    // std::exchange stores the new value and returns the old one, so one expression both writes
    // and compares.
    changeRecord(id, [&](Info& info, bool) { return std::exchange(info.allFilesTypes, types) != types; });
}

void AbstractDownloadsRunTimeInfosKeeper::setAllFilesTypes(const QList<std::pair<qint64, qint64>>& idsAndTypes)
{
    setFieldOfMany(idsAndTypes, &Info::allFilesTypes);
}

template <typename Value>
void AbstractDownloadsRunTimeInfosKeeper::setFieldOfMany(const QList<std::pair<qint64, Value>>& idsAndValues,
                                                         Value Info::*field)
{
    QList<qint64> addedIds, changedIds;
    {
        QWriteLocker locker(&lock);
        // Made in one merge: the start gives every download its first record
        // here, in the persistent keeper's order.
        const std::vector<qint64> missing = insertMissingNoLock(idsAndValues, [](const auto&) { return true; });
        std::vector<bool> seen(missing.size());
        for (const auto& [id, value] : idsAndValues) {
            // Not null: every id in the list without a record was given one above.
            Info* info = m_infos.find(id);
            const auto made = std::lower_bound(missing.cbegin(), missing.cend(), id);
            // The first value for a new record counts as added even if it equals the default; a
            // later, different value for the same id counts as changed. A new id 3 with values 10
            // and 12 ends at 12 and lands in both lists.
            if (made != missing.cend() && *made == id && !seen[size_t(made - missing.cbegin())]) {
                seen[size_t(made - missing.cbegin())] = true;
                info->*field = value;
                addedIds.append(id);
            } else if (std::exchange(info->*field, value) != value) {
                changedIds.append(id);
            }
        }
    }
    if (!addedIds.isEmpty())
        announce(Announcement::Added, addedIds);
    if (!changedIds.isEmpty())
        announce(Announcement::Changed, changedIds, 0, true);
}

void AbstractDownloadsRunTimeInfosKeeper::setStorageId(qint64 id, int storageId)
{
    changeRecord(id, [&](Info& info, bool) { return std::exchange(info.storageId, storageId) != storageId; });
}

void AbstractDownloadsRunTimeInfosKeeper::setStorageIds(const QList<std::pair<qint64, int>>& idsAndStorageIds)
{
    setFieldOfMany(idsAndStorageIds, &Info::storageId);
}

void AbstractDownloadsRunTimeInfosKeeper::changeForbidAutoRetryCount(qint64 id, bool increase)
{
    changeRecord(id, [&](Info& info, bool) {
        info.forbidAutoRetryCount += increase ? 1 : -1;
        // The step always moves the count, so it is always reported; calls add up, and each
        // increase needs its own decrease.
        return true;
    });
}

void AbstractDownloadsRunTimeInfosKeeper::setLockReason(qint64 id, const QString& reason)
{
    changeRecord(id, [&](Info& info, bool created) {
        // A new record has no earlier operation to reset, so the reason alone is stored.
        if (created) {
            info.lockReason = reason;
            return true;
        }
        if (info.lockReason == reason)
            return false;
        // An unlock keeps the last progress and error for display.
        if (reason.isEmpty())
            info.lockOperation.edit().running = false;
        else
            info.lockOperation = AbstractDownloadLockOperationInfo();
        info.lockReason = reason;
        return true;
    });
}

void AbstractDownloadsRunTimeInfosKeeper::setTaskState(qint64 id, const AbstractDownloadLockOperationInfo& state,
                                                       const QString& reason)
{
    changeRecord(id, [&](Info& info, bool created) {
        // An existing record takes the state only while it is locked for the same reason, so a
        // late report from an earlier lock cannot overwrite the current one.
        if (!created && (!info.lockOperation->differsFrom(state) || info.lockReason != reason))
            return false;
        info.lockOperation = state;
        return true;
    });
}

void AbstractDownloadsRunTimeInfosKeeper::setInfo(qint64 id, const Info& info)
{
    {
        QWriteLocker locker(&lock);
        m_infos.insert(id, info);
    }
    // Emitted directly, so it goes out even while notifications are suspended; add() stores the
    // same way but goes through announce().
    emit added({id});
}

void AbstractDownloadsRunTimeInfosKeeper::add(qint64 id, const Info& info)
{
    {
        QWriteLocker locker(&lock);
        m_infos.insert(id, info);
    }
    announce(Announcement::Added, {id});
}

void AbstractDownloadsRunTimeInfosKeeper::updateInfos(const InfosList& infos)
{
    QList<qint64> changedIds;
    {
        QWriteLocker locker(&lock);
        for (const auto& [id, info] : infos) {
            Info* stored = m_infos.find(id);
            // Ids without a record are passed over, never created.
            if (!stored || !stored->differsFrom(info))
                continue;
            *stored = info;
            changedIds.append(id);
        }
    }
    if (!changedIds.isEmpty())
        announce(Announcement::Changed, changedIds);
}

void AbstractDownloadsRunTimeInfosKeeper::reset(const InfosList& infos)
{
    // Filled before the lock is taken, so readers are not held up while the table is built.
    QtIdOrderedTable<Info> fresh;
    fresh.assign(infos);
    {
        QWriteLocker locker(&lock);
        m_infos = std::move(fresh);
    }
    emit reseted();
}

void AbstractDownloadsRunTimeInfosKeeper::forceRemove(const QList<qint64>& ids)
{
    {
        QWriteLocker locker(&lock);
        m_infos.removeMany(ids);
    }
    // Passes on the whole list, including ids that had no record.
    announce(Announcement::Removed, ids);
}

void AbstractDownloadsRunTimeInfosKeeper::suspendNotifications()
{
    QWriteLocker locker(&lock);
    // Calls nest: each one needs its own resumeNotifications().
    ++suspendCount;
}

bool AbstractDownloadsRunTimeInfosKeeper::areNotificationsSuspended() const
{
    QReadLocker locker(&lock);
    return suspendCount > 0;
}

void AbstractDownloadsRunTimeInfosKeeper::writeBeforeResume(std::function<void()> write)
{
    // Outside a suspended span the write runs at once; inside one it waits for the outermost
    // resume.
    if (!areNotificationsSuspended()) {
        write();
        return;
    }
    m_writesBeforeResume.append(std::move(write));
}

void AbstractDownloadsRunTimeInfosKeeper::resumeNotifications()
{
    // The span's own writes first, while it still holds back what they announce.
    while (!m_writesBeforeResume.isEmpty()) {
        {
            QReadLocker locker(&lock);
            // At 1 this call ends the outermost span. With a higher count the writes stay queued
            // for a later resume.
            if (suspendCount != 1)
                break;
        }
        // The list is taken out before it runs, because a write may queue another through
        // writeBeforeResume(); the outer loop then picks that up.
        const QList<std::function<void()>> writes = std::exchange(m_writesBeforeResume, {});
        for (const auto& write : writes)
            write();
    }
    QList<qint64> addedIds, changedIds, removedIds;
    quint64 movedFlags = 0;
    bool otherFieldsMoved = false;
    {
        QWriteLocker locker(&lock);
        // After two suspends the first resume goes from 2 to 1 and returns here, and the second
        // reaches 0 and emits. A resume without a suspend changes nothing.
        if (suspendCount == 0 || --suspendCount > 0)
            return;
        addedIds = std::exchange(pendingAddedIds, {});
        changedIds = std::exchange(pendingChangedIds, {});
        movedFlags = std::exchange(pendingMovedFlags, 0);
        otherFieldsMoved = std::exchange(pendingOtherFieldsMoved, false);
        removedIds = std::exchange(pendingRemovedIds, {});
    }
    // The batches go out as added, changed, removed, whatever order the events happened in.
    if (!addedIds.isEmpty())
        emit added(addedIds);
    if (!changedIds.isEmpty())
        emit changed(changedIds, movedFlags, otherFieldsMoved);
    if (!removedIds.isEmpty())
        emit removed(removedIds);
}

void AbstractDownloadsRunTimeInfosKeeper::announce(Announcement what, const QList<qint64>& ids, quint64 movedFlags,
                                                   bool otherFieldsMoved)
{
    {
        QWriteLocker locker(&lock);
        // The count is checked and the ids are stored under one write lock, so a resume cannot
        // slip in between and leave them behind in the pending lists.
        if (suspendCount > 0) {
            if (what == Announcement::Changed) {
                // Merged over the span: changes moving 0x1 and 0x4 are reported as 0x5, and a bit
                // that flipped and flipped back still shows as moved.
                pendingMovedFlags |= movedFlags;
                pendingOtherFieldsMoved = pendingOtherFieldsMoved || otherFieldsMoved;
            }
            QList<qint64>& pending = what == Announcement::Added     ? pendingAddedIds
                                     : what == Announcement::Changed ? pendingChangedIds
                                                                     : pendingRemovedIds;
            PendingDownloadIds::insertMany(pending, ids, what == Announcement::Changed ? &pendingAddedIds : nullptr);
            return;
        }
    }
    // Emitted with the lock released, since a directly connected slot that calls back into the
    // keeper would otherwise block on it.
    switch (what) {
    case Announcement::Added: emit added(ids); break;
    case Announcement::Changed: emit changed(ids, movedFlags, otherFieldsMoved); break;
    case Announcement::Removed: emit removed(ids); break;
    case Announcement::None: break;
    }
}
