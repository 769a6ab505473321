/*
 * Holds the table of download records and gives them out as copies, as shared references or in
 * place. Some methods take the shared lock themselves, while sortIds and those ending in NoLock
 * need the caller to hold it. The lock is not recursive, so a changing method finishes its edit,
 * lets the lock go and only then announces the change. While notifications are suspended,
 * announcements gather in pending lists, and the last resume sends them as one signal of each
 * kind.
 */
#include "inet/qt/download/manager/abstractdownloadsinfoskeeper.h"
#include "inet/qt/download/manager/pendingdownloadids.h"

#include "qtapplogstream.h"

#include <algorithm>
#include <bit>
#include <utility>
#include <vector>

namespace {
constexpr int CreatedByUser = 1;
}

// The locker gets a bare pointer, so the InfoRef must outlive it. A default-made reference has no
// lock and yields an empty locker.
QtReadLock AbstractDownloadsInfosKeeper::InfoRef::readLocker() const
{
    if (!lockPtr)
        return {};
    return QtReadLock(lockPtr.data());
}

std::unique_ptr<QWriteLocker> AbstractDownloadsInfosKeeper::InfoRef::writeLocker() const
{
    // A read-only reference yields null instead of a write lock, in line with rwInfo, which gives
    // it no writable record.
    if (readOnly || !lockPtr)
        return {};
    return std::make_unique<QWriteLocker>(lockPtr.data());
}

// NonRecursive means that a thread holding the lock must not call a method that takes it again, or
// it can block on itself.
AbstractDownloadsInfosKeeper::AbstractDownloadsInfosKeeper(QObject* parent)
    : QObject(parent), lockPtr(QSharedPointer<QReadWriteLock>::create(QReadWriteLock::NonRecursive))
{
}

AbstractDownloadsInfosKeeper::~AbstractDownloadsInfosKeeper() = default;

QtReadLock AbstractDownloadsInfosKeeper::readLock() const
{
    return QtReadLock(lockPtr.data());
}

std::unique_ptr<QWriteLocker> AbstractDownloadsInfosKeeper::writeLock()
{
    return std::make_unique<QWriteLocker>(lockPtr.data());
}

// The lock covers only the lookup and is free again on return, so callers lock through the
// reference before they read the record. An unknown id gives a reference with a null record. The
// shared pointer keeps a record alive after it has left the table.
AbstractDownloadsInfosKeeper::InfoRef AbstractDownloadsInfosKeeper::infoRef(qint64 id, bool readOnly) const
{
    if (readOnly) {
        QReadLocker locker(lockPtr.data());
        return infoRefNoLock(id);
    }
    QWriteLocker locker(lockPtr.data());
    return rwInfoRefNoLock(id);
}

// Returns a copy made under the lock, which needs no locking afterwards. An unknown id gives a
// default record, so ask contains when the difference matters.
AbstractDownloadsInfosKeeper::Info AbstractDownloadsInfosKeeper::info(qint64 id) const
{
    QReadLocker locker(lockPtr.data());
    const auto it = infos.constFind(id);
    return it == infos.cend() ? Info() : **it;
}

bool AbstractDownloadsInfosKeeper::contains(qint64 id) const
{
    QReadLocker locker(lockPtr.data());
    return infos.contains(id);
}

bool AbstractDownloadsInfosKeeper::isEmpty() const
{
    QReadLocker locker(lockPtr.data());
    return infos.isEmpty();
}

bool AbstractDownloadsInfosKeeper::isLoaded() const
{
    QReadLocker locker(lockPtr.data());
    return loaded;
}

QList<qint64> AbstractDownloadsInfosKeeper::ids() const
{
    QReadLocker locker(lockPtr.data());
    return infos.keys();
}

QList<qint64> AbstractDownloadsInfosKeeper::idsInOrder() const
{
    QList<qint64> ids;
    qint64 low = 0;
    qint64 high = 0;
    {
        QReadLocker locker(lockPtr.data());
        ids.reserve(infos.size());
        for (auto it = infos.keyBegin(); it != infos.keyEnd(); ++it) {
            const qint64 id = *it;
            if (ids.isEmpty()) {
                low = high = id;
            } else {
                low = std::min(low, id);
                high = std::max(high, id);
            }
            ids.append(id);
        }
    }
    // Unsigned: the distance of any two ids fits, whatever their signs.
    const quint64 span = quint64(high) - quint64(low);
    // The bitmap is used only when the span is under four times the count, so it costs at most
    // about four bits an id. Ids 1 and 1000 have span 999, and 999 / 4 = 249 is not below 2, so
    // they are sorted.
    if (ids.size() < 2 || span / 4 >= quint64(ids.size())) {
        std::sort(ids.begin(), ids.end());
        return ids;
    }
    // One word covers 64 ids: 3, 5 and 10 have span 7, so a single word is enough and gets bits 0,
    // 2 and 7.
    std::vector<quint64> marks(size_t(span / 64 + 1), 0);
    for (qint64 id : std::as_const(ids)) {
        const quint64 at = quint64(id) - quint64(low);
        marks[size_t(at / 64)] |= quint64(1) << (at % 64);
    }
    qsizetype next = 0;
    for (size_t word = 0; word < marks.size(); ++word) {
        // Takes the lowest set bit and clears it, so ids come out rising: bits 0, 2 and 7 above
        // low 3 give 3, 5 and 10. Table keys are unique, so there are as many bits as slots in
        // ids.
        for (quint64 bits = marks[word]; bits; bits &= bits - 1)
            ids[next++] = qint64(quint64(low) + word * 64 + quint64(std::countr_zero(bits)));
    }
    return ids;
}

qint64 AbstractDownloadsInfosKeeper::maxId() const
{
    QReadLocker locker(lockPtr.data());
    qint64 result = 0;
    bool first = true;
    // The first key is taken whatever its value, so a table of negative ids gives its true
    // maximum. An empty table gives 0.
    for (auto it = infos.cbegin(); it != infos.cend(); ++it) {
        if (first || it.key() > result)
            result = it.key();
        first = false;
    }
    return result;
}

qint64 AbstractDownloadsInfosKeeper::parentDownloadId(qint64 id) const
{
    QReadLocker locker(lockPtr.data());
    return parentDownloadIdNoLock(id);
}

qint64 AbstractDownloadsInfosKeeper::parentDownloadIdNoLock(qint64 id) const
{
    const auto it = infos.constFind(id);
    // The answer -1 stands both for a top-level download and for an unknown id.
    return it == infos.cend() ? -1 : (*it)->parentDownloadId;
}

QHash<qint64, AbstractDownloadsInfosKeeper::InfoRef> AbstractDownloadsInfosKeeper::infosRefs() const
{
    QReadLocker locker(lockPtr.data());
    return infosRefsNoLock();
}

QList<qint64> AbstractDownloadsInfosKeeper::childrenIds(qint64 id, bool recursive, bool createdByFilter) const
{
    auto lock = readLock();
    return childrenIdsNoLock(id, recursive, createdByFilter, lock);
}

QList<qint64> AbstractDownloadsInfosKeeper::filterIds(const QList<qint64>& ids, const Predicate& predicate) const
{
    auto lock = readLock();
    return filterIdsNoLock(ids, predicate, lock);
}

void AbstractDownloadsInfosKeeper::add(const QList<qint64>& ids, const QList<Info>& newInfos)
{
    {
        QWriteLocker locker(lockPtr.data());
        const qsizetype count = std::min(ids.size(), newInfos.size());
        for (qsizetype i = 0; i < count; ++i)
            infos.insert(ids[i], InfoPtr::create(newInfos[i]));
    }
    // The inner block has released the lock by now, because announce takes it again and listeners
    // may read the table.
    announce(Announcement::Added, ids);
}

void AbstractDownloadsInfosKeeper::add(qint64 id, const Info& info)
{
    add(QList<qint64>{id}, QList<Info>{info});
}

void AbstractDownloadsInfosKeeper::update(qint64 id, const Info& info)
{
    bool pathsDiffer = false;
    {
        QWriteLocker locker(lockPtr.data());
        const auto it = infos.find(id);
        if (it == infos.end())
            return;
        // Must be compared before the assignment below overwrites the old paths.
        pathsDiffer = info.filesPathsOnDiskDiffer(**it);
        // Assigned in place so that references already handed out see the new contents.
        **it = info;
    }
    announce(Announcement::Changed, {id});
    if (pathsDiffer)
        announce(Announcement::FilesPathsOnDiskChanged, {id});
}

void AbstractDownloadsInfosKeeper::updateFields(qint64 id, const Info& info, qint64 fieldsMask,
                                                BitFlagsUpdateMode mode)
{
    {
        QWriteLocker locker(lockPtr.data());
        const auto it = infos.find(id);
        // updateFields reports whether anything changed. A call that changes nothing, like one for
        // an unknown id, is not announced.
        if (it == infos.end() || !(*it)->updateFields(info, fieldsMask, mode))
            return;
    }
    announce(Announcement::Changed, {id});
}

void AbstractDownloadsInfosKeeper::remove(const QList<qint64>& ids)
{
    if (ids.isEmpty())
        return;
    {
        QWriteLocker locker(lockPtr.data());
        for (qint64 id : ids)
            infos.remove(id);
    }
    announce(Announcement::Removed, ids);
}

// Swaps the whole table, so references handed out earlier keep pointing at the records they had.
// The new records are shared with newInfos, not copied. The signal goes out at once, even while
// notifications are suspended.
void AbstractDownloadsInfosKeeper::reset(const InfosHash& newInfos)
{
    {
        QWriteLocker locker(lockPtr.data());
        infos = newInfos;
        loaded = true;
    }
    emit reseted();
}

void AbstractDownloadsInfosKeeper::notifyChangedOutside(const QList<qint64>& ids, bool areFilesPathsChanged)
{
    // announce locks the same non-recursive lock, so a caller still holding it from its own edit
    // would block here.
    announce(Announcement::Changed, ids);
    if (areFilesPathsChanged)
        announce(Announcement::FilesPathsOnDiskChanged, ids);
}

void AbstractDownloadsInfosKeeper::suspendNotifications()
{
    QWriteLocker locker(lockPtr.data());
    ++suspendCount;
}

// Suspensions nest: after two suspends the first resume only lowers the count from 2 to 1, and the
// second sends the gathered ids. A resume without a suspend does nothing.
void AbstractDownloadsInfosKeeper::resumeNotifications()
{
    QList<qint64> addedIds, changedIds, filesPathsIds, removedIds;
    {
        QWriteLocker locker(lockPtr.data());
        if (suspendCount == 0)
            return;
        if (--suspendCount > 0)
            return;
        // Taken and cleared under the lock, so a listener that suspends again starts with empty
        // lists, and the signals below go out with the lock free.
        addedIds = std::exchange(pendingAddedIds, {});
        changedIds = std::exchange(pendingChangedIds, {});
        filesPathsIds = std::exchange(pendingFilesPathsChangedIds, {});
        removedIds = std::exchange(pendingRemovedIds, {});
    }
    if (!addedIds.isEmpty())
        emit added(addedIds);
    if (!changedIds.isEmpty())
        emit changed(changedIds);
    if (!filesPathsIds.isEmpty())
        emit filesPathsOnDiskChanged(filesPathsIds);
    if (!removedIds.isEmpty())
        emit removed(removedIds);
}

AbstractDownloadsInfosKeeper::InfoRef AbstractDownloadsInfosKeeper::infoRefNoLock(qint64 id) const
{
    // value() gives a null pointer for an unknown id and adds no entry to the table.
    return InfoRef{infos.value(id), lockPtr, true};
}

const AbstractDownloadPersistentInfo* AbstractDownloadsInfosKeeper::findNoLock(qint64 id) const
{
    const auto it = infos.constFind(id);
    return it == infos.cend() ? nullptr : it.value().data();
}

AbstractDownloadsInfosKeeper::InfoRef AbstractDownloadsInfosKeeper::rwInfoRefNoLock(qint64 id) const
{
    return InfoRef{infos.value(id), lockPtr, false};
}

QHash<qint64, AbstractDownloadsInfosKeeper::InfoRef> AbstractDownloadsInfosKeeper::infosRefsNoLock() const
{
    QHash<qint64, InfoRef> result;
    result.reserve(infos.size());
    for (auto it = infos.cbegin(); it != infos.cend(); ++it)
        result.insert(it.key(), InfoRef{it.value(), lockPtr, true});
    return result;
}

// Visits in hash order while the caller holds the lock, so visit must neither add or remove
// records nor call a method that takes the lock.
void AbstractDownloadsInfosKeeper::forEachInfoNoLock(
    const std::function<void(qint64 id, const InfoPtr& info, const QSharedPointer<QReadWriteLock>& lock)>& visit) const
{
    // The records lie scattered over the heap, and their titles and files
    // apart from them: a record is asked for sixteen entries ahead, and once
    // it has arrived, eight entries ahead, the title and files visits read.
    constexpr int ahead = 8;
    // With 40 records this loop leaves far at entry 16 and near at entry 8, and the main loop
    // keeps those distances by moving all three iterators on by one. In a shorter table far stops
    // at the end.
    auto far = infos.cbegin();
    auto near = infos.cbegin();
    for (int i = 0; i < 2 * ahead && far != infos.cend(); ++i, ++far) {
        __builtin_prefetch(far.value().data());
        if (i >= ahead)
            ++near;
    }
    for (auto it = infos.cbegin(); it != infos.cend(); ++it) {
        if (far != infos.cend()) {
            __builtin_prefetch(far.value().data());
            ++far;
        }
        if (near != infos.cend()) {
            if (const Info* info = near.value().data()) {
                __builtin_prefetch(info->title.constData());
                __builtin_prefetch(info->files.constData());
            }
            ++near;
        }
        visit(it.key(), it.value(), lockPtr);
    }
}

// The unused lock argument makes the caller have a read lock at hand. An unknown id gives an empty
// list.
QList<qint64> AbstractDownloadsInfosKeeper::childrenIdsNoLock(qint64 id, bool recursive, bool createdByFilter,
                                                              const QtReadLock&) const
{
    const auto it = infos.constFind(id);
    if (it == infos.cend())
        return {};
    QList<qint64> direct = directChildrenNoLock(**it, createdByFilter);
    if (!recursive)
        return direct;
    QList<qint64> result;
    // Starting with the asked id keeps it out of its own result when a cycle leads back to it.
    QSet<qint64> seen{id};
    appendDescendantsNoLock(id, direct, createdByFilter, seen, result);
    return result;
}

// Without the filter the stored list is returned as it is and may name ids that have no record.
// With it, a child counts only if its record exists and was created by the user.
QList<qint64> AbstractDownloadsInfosKeeper::directChildrenNoLock(const Info& info, bool createdByFilter) const
{
    if (!createdByFilter)
        return info.rarelySet->childrenDownloadsIds;
    QList<qint64> result;
    for (qint64 child : info.rarelySet->childrenDownloadsIds) {
        const auto it = infos.constFind(child);
        if (it != infos.cend() && (*it)->createdBy == CreatedByUser)
            result.append(child);
    }
    return result;
}

void AbstractDownloadsInfosKeeper::appendDescendantsNoLock(qint64 parentId, const QList<qint64>& direct,
                                                           bool createdByFilter, QSet<qint64>& seen,
                                                           QList<qint64>& result) const
{
    // Direct children first, then the descendants of each child in turn.
    const qsizetype firstNew = result.size();
    for (qint64 child : direct) {
        if (seen.contains(child)) {
            OMX_LOG_DEFAULT << "[AbstractDownloadsInfosKeeper]: download " << child << " is listed again below "
                            << parentId << " (children lists form a cycle or repeat); not followed";
            continue;
        }
        seen.insert(child);
        result.append(child);
    }
    // Copied out because the recursion below appends to result.
    const QList<qint64> fresh = result.mid(firstNew);
    // If 1 has children 2 and 3, 2 has 4 and 3 has 5, the result is 2, 3, 4, 5. A child dropped by
    // the filter is not in fresh, so its own children are not reached through it.
    for (qint64 child : fresh) {
        const auto it = infos.constFind(child);
        if (it != infos.cend())
            appendDescendantsNoLock(child, directChildrenNoLock(**it, createdByFilter), createdByFilter, seen, result);
    }
}

// Without a predicate the ids pass through untouched, unknown ones included. With one, ids that
// have no record are dropped, while order and repeats are kept. The predicate runs under the
// caller's lock and must not take it again.
QList<qint64> AbstractDownloadsInfosKeeper::filterIdsNoLock(const QList<qint64>& ids, const Predicate& predicate,
                                                            const QtReadLock&) const
{
    if (!predicate)
        return ids;
    QList<qint64> result;
    for (qint64 id : ids) {
        const auto it = infos.constFind(id);
        if (it != infos.cend() && predicate(it->data()))
            result.append(id);
    }
    return result;
}

// Counts the ancestors that have records. Calls share depths, so a chain common to many downloads
// is walked once. For a parent 20 below a top-level 10 the path is 20, 10; the fill stores 0 for
// 10 and 1 for 20, and the result is 2.
int AbstractDownloadsInfosKeeper::parentsDepthNoLock(const Info& info, QHash<qint64, int>& depths) const
{
    // Walk up until a known depth, the top or a missing record; then fill in the path.
    QList<qint64> path;
    QSet<qint64> onPath;
    int depth = 0;
    qint64 parent = info.parentDownloadId;
    while (parent != -1) {
        if (const auto known = depths.constFind(parent); known != depths.cend()) {
            // The stored depth is that of the parent itself, hence one more: a parent known at 1
            // gives 2, as the full walk would.
            depth = known.value() + 1;
            break;
        }
        const auto it = infos.constFind(parent);
        if (it == infos.cend())
            break;
        if (onPath.contains(parent)) {
            OMX_LOG_DEFAULT << "[AbstractDownloadsInfosKeeper]: parents of download " << parent << " form a cycle";
            break;
        }
        path.append(parent);
        onPath.insert(parent);
        parent = (*it)->parentDownloadId;
    }
    // Runs from the topmost ancestor down, since each depth is one more than that of the entry
    // above it.
    for (qsizetype i = path.size() - 1; i >= 0; --i) {
        depths.insert(path[i], depth);
        ++depth;
    }
    return depth;
}

void AbstractDownloadsInfosKeeper::sortIds(QList<qint64>& ids) const
{
    // The pairwise "is an ancestor of" test is no strict weak order (unrelated
    // parents are not comparable, damaged records may even form cycles), which
    // std::sort must not be given. Keys built once give the same order for
    // every pair that test decides and stay consistent for the rest.
    struct Key
    {
        int group; // 0 no record, 1 no children, 2 nested parent, 3 top-level parent
        int depth; // ancestors found through the records; deeper first
        qint64 id;
    };
    QList<Key> keys;
    keys.reserve(ids.size());
    QHash<qint64, int> depths;
    for (qint64 id : ids) {
        const auto it = infos.constFind(id);
        if (it == infos.cend()) {
            keys.append({0, 0, id});
            continue;
        }
        const Info& info = **it;
        if (info.rarelySet->childrenDownloadsIds.isEmpty())
            keys.append({1, 0, id});
        else if (info.parentDownloadId == -1)
            keys.append({3, 0, id});
        else
            keys.append({2, parentsDepthNoLock(info, depths), id});
    }
    // Ids 1 (top-level parent), 4 (nested, depth 1), 7 (nested, depth 2) and 9 (no children) end
    // up as 9, 7, 4, 1. Ids equal in group and depth have no fixed order, because std::sort is not
    // stable.
    std::sort(keys.begin(), keys.end(), [](const Key& x, const Key& y) {
        if (x.group != y.group)
            return x.group < y.group;
        return x.depth > y.depth;
    });
    for (qsizetype i = 0; i < keys.size(); ++i)
        ids[i] = keys[i].id;
}

void AbstractDownloadsInfosKeeper::announce(Announcement what, const QList<qint64>& ids)
{
    {
        // A write lock, because the pending lists are guarded by the table's lock and may be
        // edited here.
        QWriteLocker locker(lockPtr.data());
        if (suspendCount > 0) {
            QList<qint64>* pending = nullptr;
            switch (what) {
            case Announcement::Added: pending = &pendingAddedIds; break;
            case Announcement::Changed: pending = &pendingChangedIds; break;
            case Announcement::FilesPathsOnDiskChanged: pending = &pendingFilesPathsChangedIds; break;
            case Announcement::Removed: pending = &pendingRemovedIds; break;
            }
            // A download added in this batch is announced once, as added.
            PendingDownloadIds::insertMany(*pending, ids, what == Announcement::Changed ? &pendingAddedIds : nullptr);
            return;
        }
    }
    // Reached with the lock released, so a slot called directly may use the methods that take it.
    emitAnnouncement(what, ids);
}

void AbstractDownloadsInfosKeeper::emitAnnouncement(Announcement what, const QList<qint64>& ids)
{
    switch (what) {
    case Announcement::Added: emit added(ids); break;
    case Announcement::Changed: emit changed(ids); break;
    case Announcement::FilesPathsOnDiskChanged: emit filesPathsOnDiskChanged(ids); break;
    case Announcement::Removed: emit removed(ids); break;
    }
}
