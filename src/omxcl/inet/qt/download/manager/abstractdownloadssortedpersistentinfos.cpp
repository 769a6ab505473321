#include "inet/qt/download/manager/abstractdownloadssortedpersistentinfos.h"

#include "data/qt/qtrunparts.h"
#include "inet/qt/download/abstractdownloadsschedulerecordskeeper.h"
#include "inet/qt/download/manager/abstractdownloadsruntimeinfoskeeper.h"
#include "inet/qt/download/manager/abstractparentdownloadssumminfosource.h"
#include "qt/misc/naturalcompare.h"
#include "qt/misc/qtabstracterrortostring.h"
#include "qtapplogstream.h"

#include <QDateTime>
#include <QHash>
#include <QScopedValueRollback>
#include <QSet>
#include <QThread>
#include <QTimer>

#include <atomic>

#include <climits>
#include <cmath>
#include <cstring>

#include <algorithm>
#include <numeric>
#include <optional>
#include <vector>

namespace {

constexpr int s_sortedInfosResortDelayMs = 5;
// Lookups that scan the list before its positions are indexed.
constexpr int s_sortedInfosScansBeforeIndex = 16;
// How many entries ahead a pass over the records asks for them.
constexpr size_t s_sortedInfosPrefetchDistance = 16;
constexpr size_t s_sortedInfosKeyPrefetchDistance = 64;
// The fewest entries a part of a sort on threads takes: below, a thread's
// start costs more than it saves.
constexpr size_t s_sortedInfosEntriesPerPart = 4096;

// The records lie scattered over the heap; most of a pass over them waits
// for their loads.
void prefetchFilterReads(const AbstractDownloadPersistentInfo* info, bool title)
{
    if (info) {
        __builtin_prefetch(&info->createdBy);
        if (title)
            __builtin_prefetch(&info->title);
    }
}

// What the comparator reads of one entry, gathered once per sort so that a
// comparison never looks anything up. Small and flat: a sort moves the keys
// themselves, and the processor's caches hold many of them.
struct SortedInfosKey
{
    const AbstractDownloadPersistentInfo* info = nullptr;
    qint64 id = 0;
    // The key's number: creation time (ms since the epoch), size or order.
    qint64 value = 0;
    // Of a whole sort by title: the 16 bytes of the title key after the part
    // all keys share, as two numbers, so that most comparisons stay here.
    quint64 head = 0;
    quint64 tail = 0;
    // The title's natural key, held by the entry.
    const char* title = nullptr;
    quint32 size = 0;
    // The status extras.
    quint32 extras = 0;
    int position = 0;
    int priority = 0;
    // Creation time: 1 for a valid time (an invalid one goes first). Status:
    // finished, running, scheduled and final downloads, smallest first.
    quint8 rank = 0;
    bool slow = false;
    // The title is compared with naturalCompare itself.
    bool exactTitle = false;
    bool prefixed = false;
    bool hasError = false;
    bool allFilesMissing = false;
    bool hasExtras = false;
};

// What a sort by title alone moves: a window of the title key, where the
// key is, and the entry's former position.
struct TitleWindowKey
{
    quint64 head;
    quint64 tail;
    // The first window after the shared prefix, for the merge of parts.
    quint64 firstHead;
    quint64 firstTail;
    const char* title;
    quint32 size;
    int position;
};

// Texts of the status key, only for entries that have a lock reason or an
// error.
struct SortedInfosStatusExtras
{
    QString lockReason;
    AbstractError error;
    mutable std::optional<QString> errorText;
};

bool sortedInfosCountsAsError(const AbstractError& error)
{
    if (error.code == 0)
        return false;
    // An aborted operation is no failure of the download.
    return !(error.code == 4 && error.category == "GenericError");
}

} // namespace

// The three read locks in the order every reader takes them.
class AbstractDownloadsSortedPersistentInfos::Locks
{
public:
    explicit Locks(const AbstractDownloadsSortedPersistentInfos& owner)
        : infos(owner.infosKeeper->readLock()), runTime(owner.runTimeInfosKeeper->readLock()),
          summ(owner.summInfoManager ? owner.summInfoManager->readLock() : QtReadLock())
    {
    }

    QtReadLock infos;
    QtReadLock runTime;
    QtReadLock summ;
};

// The comparator of one sort key; used only while the locks are held.
class AbstractDownloadsSortedPersistentInfos::Sorter
{
public:
    Sorter(const AbstractDownloadsSortedPersistentInfos& owner, const Locks& locks)
        : owner(owner), locks(locks), sortBy(owner.m_sortBy.sortBy), descending(owner.m_sortBy.isDescending()),
          needsRunTime(owner.slowAndPriorityFirst || sortBy == AdpiSortByStatus),
          needsSummary(owner.summInfoManager && (sortBy == AdpiSortBySize || sortBy == AdpiSortByStatus))
    {
    }

    SortedInfosKey keyOf(const Item& item, int position = 0) const
    {
        SortedInfosKey key;
        key.id = item.id;
        key.position = position;
        key.info = item.info.info();
        // A sort by id alone reads no record, nor does one by a title whose
        // key the entry holds.
        if (!key.info || (sortBy == AdpiSortById && !owner.slowAndPriorityFirst))
            return key;
        if (sortBy == AdpiSortByTitle && !owner.slowAndPriorityFirst) {
            fillTitle(key, item);
            return key;
        }
        if (keepsNumber() && !(needsSummary && owner.summInfoManager->hasSummInfoNoLock(item.id))) {
            fillNumber(key, item);
            return key;
        }
        if (keptStatus(item) && !(needsSummary && owner.summInfoManager->hasSummInfoNoLock(item.id))) {
            fillKeptStatus(key, item);
            return key;
        }
        if (owner.slowAndPriorityFirst)
            key.priority = key.info->priority;
        static const AbstractDownloadRunTimeInfo s_noRunTime;
        const AbstractDownloadRunTimeInfo* rt = &s_noRunTime;
        if (needsRunTime) {
            if (const AbstractDownloadRunTimeInfo* found = owner.runTimeInfosKeeper->findNoLock(item.id, locks.runTime))
                rt = found;
            key.slow = rt->flags & UnacceptablySlowFlag;
        }
        std::optional<AbstractDownloadSummInfo> summ;
        if (needsSummary && owner.summInfoManager->hasSummInfoNoLock(item.id))
            summ = owner.summInfoManager->summInfoNoLock(item.id);
        switch (sortBy) {
        case AdpiSortByCreationTime:
            if (key.info->creationTime.isValid()) {
                key.rank = 1;
                key.value = key.info->creationTime.toMSecsSinceEpoch();
            }
            break;
        case AdpiSortByTitle:
            fillTitle(key, item);
            break;
        case AdpiSortBySize:
            key.value = summ ? summ->effectiveSelectedSize() : key.info->totalSize(true, true, true);
            break;
        case AdpiSortByOrder:
            key.value = key.info->order;
            break;
        case AdpiSortByStatus:
            key.value = key.info->order;
            fillStatus(key, item, *rt, summ ? &*summ : nullptr);
            break;
        default:
            break;
        }
        return key;
    }

    // The key of an entry that is placed by it (a whole sort, a changed or
    // added entry), noting what the entry's place now rests on; the others'
    // keys are read as they stand and note nothing.
    SortedInfosKey placedKeyOf(const Item& item, int position = 0) const
    {
        SortedInfosKey key = keyOf(item, position);
        item.keyedSlow = key.info && needsRunTime ? qint8(key.slow) : qint8(-1);
        return key;
    }

    // Asks for a record's reference count (made by InfoPtr::create, it lies
    // just before the record) and the field of a kept number's key, ahead of
    // the entry that references it and keeps the number.
    void prefetchRecord(const AbstractDownloadPersistentInfo* info) const
    {
        if (!info)
            return;
        __builtin_prefetch(reinterpret_cast<const char*>(info) - 2 * sizeof(void*));
        if (keepsNumber())
            __builtin_prefetch(keyField(*info));
    }

    // Keeps the number of the key in the entry (see Item); nothing for other
    // keys.
    void keepNumberOf(const Item& item) const
    {
        if (!keepsNumber() || !item.info.info())
            return;
        SortedInfosKey key;
        key.info = item.info.info();
        fillNumber(key, item);
    }

    // Asks for what the keys of the entries a little ahead of `i` read: the
    // records first, then, once a record has come, its title's text or its
    // files.
    void prefetch(const QList<Item>& items, qsizetype i, qsizetype end = -1) const
    {
        if (end < 0)
            end = items.size();
        const bool readsRecords = sortBy != AdpiSortById || owner.slowAndPriorityFirst;
        if (!readsRecords)
            return;
        if (const qsizetype ahead = i + qsizetype(s_sortedInfosPrefetchDistance); ahead < end) {
            const Item& item = items[ahead];
            if ((keepsNumber() && (item.sortNumbersRead & (1 << numberIndex(sortBy)))) || keptStatus(item))
                return;
            if (sortBy == AdpiSortByTitle && !item.titleSortKey.isEmpty()) {
                __builtin_prefetch(item.titleSortKey.constData());
                if (!owner.slowAndPriorityFirst)
                    return;
            }
            if (const AbstractDownloadPersistentInfo* info = item.info.info()) {
                if (owner.slowAndPriorityFirst)
                    __builtin_prefetch(&info->priority);
                __builtin_prefetch(keyField(*info));
            }
        }
        if (sortBy != AdpiSortByTitle && sortBy != AdpiSortBySize)
            return;
        if (const qsizetype near = i + qsizetype(s_sortedInfosPrefetchDistance / 2); near < end) {
            const Item& item = items[near];
            if (const AbstractDownloadPersistentInfo* info = item.info.info()) {
                if (sortBy == AdpiSortBySize)
                    __builtin_prefetch(info->files.constData());
                else if (item.titleSortKey.isEmpty())
                    __builtin_prefetch(info->title.constData());
            }
        }
    }

    // Sorts by a key that is one number (creation time, size, id, order) with
    // no other rule before it, moving 16 bytes per entry instead of a whole
    // key; `order` gets the former positions in the new order. False, with
    // `order` undefined, for other keys and where an entry has no record.
    bool sortByNumbers(const QList<Item>& items, std::vector<int>& order) const
    {
        if (owner.slowAndPriorityFirst || sortBy == AdpiSortByTitle || sortBy == AdpiSortByStatus)
            return false;
        struct Number
        {
            qint64 value;
            int position;
            int rank;
        };
        std::vector<Number> numbers;
        numbers.reserve(size_t(items.size()));
        for (qsizetype i = 0; i < items.size(); ++i) {
            prefetch(items, i);
            const SortedInfosKey key = placedKeyOf(items[i], int(i));
            if (sortBy == AdpiSortById)
                numbers.push_back({key.id, key.position, 0});
            else if (!key.info)
                return false;
            else
                numbers.push_back({key.value, key.position, key.rank});
        }
        // Equal keys keep their former order in both directions, so that
        // sorting a list already in order leaves it as it was.
        const auto before = [](const Number& a, const Number& b) {
            return a.rank != b.rank ? a.rank < b.rank : a.value < b.value;
        };
        if (descending) {
            std::sort(numbers.begin(), numbers.end(), [&](const Number& a, const Number& b) {
                return before(b, a) || (!before(a, b) && a.position < b.position);
            });
        } else {
            std::sort(numbers.begin(), numbers.end(), [&](const Number& a, const Number& b) {
                return before(a, b) || (!before(b, a) && a.position < b.position);
            });
        }
        for (const Number& number : numbers)
            order.push_back(number.position);
        return true;
    }

    // Fills the keys' prefixes of a sort by title; all of `keys` are the
    // sort's.
    bool prefixTitles(std::vector<SortedInfosKey>& keys) const
    {
        if (sortBy != AdpiSortByTitle)
            return false;
        const SortedInfosKey* first = nullptr;
        quint32 shared = 0;
        for (const SortedInfosKey& key : keys) {
            if (!key.info || key.exactTitle)
                continue;
            if (!first) {
                first = &key;
                shared = key.size;
                continue;
            }
            const quint32 n = std::min(shared, key.size);
            quint32 i = 0;
            while (i < n && first->title[i] == key.title[i])
                ++i;
            shared = i;
        }
        // Whole units, so that the prefix starts where a unit does.
        shared -= shared % 4;
        for (SortedInfosKey& key : keys) {
            if (!key.info || key.exactTitle)
                continue;
            key.title += shared;
            key.size -= shared;
            key.prefixed = true;
            loadTitleWindow(key);
        }
        return true;
    }

    // Sorts prefixed title keys 16 bytes at a time: by their prefixes, then
    // each run of equal prefixes by the next 16 bytes, and so on. Each round
    // reads every key of a run once, where comparisons of whole keys would
    // read the two keys' memory at each step. False, sorting nothing, where
    // other rules come first or a title has no key.
    bool sortTitlesByRounds(std::vector<SortedInfosKey>& keys) const
    {
        if (owner.slowAndPriorityFirst)
            return false;
        for (const SortedInfosKey& key : keys) {
            if (!key.prefixed)
                return false;
        }
        sortWindowsByRounds(keys, [](SortedInfosKey& key) {
            key.title += 16;
            key.size -= 16;
            loadTitleWindow(key);
        });
        return true;
    }

    // A sort by title alone over small keys, reading each title key's memory
    // once: its first bytes are copied next to the others' while the entries
    // are walked, and the prefix all share and the first windows come from
    // the copies. A large list is keyed and sorted in parts on threads of
    // their own, then merged; equal keys keep their former order either way.
    // `order` gets the former positions in the new order; false, with
    // `order` undefined, for other sorts and where a title has no key.
    bool sortTitlesCompactly(const QList<Item>& items, std::vector<int>& order) const
    {
        if (owner.slowAndPriorityFirst || sortBy != AdpiSortByTitle)
            return false;
        constexpr quint32 copied = 64;
        struct Head
        {
            uchar bytes[copied];
        };
        const size_t n = size_t(items.size());
        std::vector<TitleWindowKey> keys(n);
        std::vector<Head> heads(n);
        std::vector<quint32> sizes(n);
        // Two halves on two threads for a large list.
        const size_t parts = n >= 2 * s_sortedInfosEntriesPerPart ? 2 : 1;
        std::atomic<bool> unkeyed = false;
        qtRunInParts(n, parts, [&](size_t begin, size_t end) {
            for (size_t i = begin; i < end; ++i) {
                // Only within the part: the next part's entries are another
                // thread's to key.
                prefetch(items, qsizetype(i), qsizetype(end));
                // Kept keys are asked for from further ahead: little is done
                // per entry here, and their loads are most of this pass.
                if (i + s_sortedInfosKeyPrefetchDistance < end)
                    __builtin_prefetch(items[qsizetype(i + s_sortedInfosKeyPrefetchDistance)].titleSortKey.constData());
                const SortedInfosKey key = placedKeyOf(items[qsizetype(i)], int(i));
                if (!key.info || key.exactTitle) {
                    unkeyed = true;
                    return;
                }
                std::memcpy(heads[i].bytes, key.title, std::min(copied, key.size));
                keys[i] = {0, 0, 0, 0, key.title, key.size, int(i)};
                sizes[i] = key.size;
            }
        });
        if (unkeyed)
            return false;
        quint32 shared = n ? std::min(copied, keys[0].size) : 0;
        for (size_t k = 1; k < n && shared; ++k) {
            const quint32 common = std::min(shared, keys[k].size);
            quint32 i = 0;
            while (i < common && heads[0].bytes[i] == heads[k].bytes[i])
                ++i;
            shared = i;
        }
        // All share the copied bytes: the rest of the prefix is read in place.
        if (shared == copied) {
            shared = keys[0].size;
            for (size_t k = 1; k < n; ++k) {
                const quint32 common = std::min(shared, keys[k].size);
                quint32 i = copied;
                while (i < common && keys[0].title[i] == keys[k].title[i])
                    ++i;
                shared = i;
            }
        }
        shared -= shared % 4;
        qtRunInParts(n, parts, [&](size_t begin, size_t end) {
            for (size_t k = begin; k < end; ++k) {
                TitleWindowKey& key = keys[k];
                key.title += shared;
                key.size -= shared;
                if (shared + 16 <= copied)
                    loadWindow(key, heads[k].bytes + shared);
                else
                    loadTitleWindow(key);
                key.firstHead = key.head;
                key.firstTail = key.tail;
            }
            // Later windows too come from the copies while they lie within them.
            sortWindowsByRounds(keys, begin, end, [&](TitleWindowKey& key) {
                key.title += 16;
                key.size -= 16;
                const quint32 offset = sizes[size_t(key.position)] - key.size;
                if (offset + 16 <= copied)
                    loadWindow(key, heads[size_t(key.position)].bytes + offset);
                else
                    loadTitleWindow(key);
            });
        });
        if (parts == 1) {
            order.reserve(n);
            for (const TitleWindowKey& key : keys)
                order.push_back(key.position);
            return true;
        }
        // The whole key after the shared prefix: its first window, then its
        // bytes from there (keys whose windows are equal end in both or in
        // neither).
        const auto keyBefore = [&](const TitleWindowKey& a, const TitleWindowKey& b) {
            const TitleWindowKey& x = descending ? b : a;
            const TitleWindowKey& y = descending ? a : b;
            if (x.firstHead != y.firstHead)
                return x.firstHead < y.firstHead;
            if (x.firstTail != y.firstTail)
                return x.firstTail < y.firstTail;
            const quint32 sizeX = sizes[size_t(x.position)] - shared;
            const quint32 sizeY = sizes[size_t(y.position)] - shared;
            if (sizeX <= 16)
                return false;
            const char* titleX = x.title - (sizeX - x.size) + 16;
            const char* titleY = y.title - (sizeY - y.size) + 16;
            const int c = std::memcmp(titleX, titleY, std::min(sizeX, sizeY) - 16);
            return c != 0 ? c < 0 : sizeX < sizeY;
        };
        order.resize(n);
        mergeHalves(keys, keyBefore, order);
        return true;
    }

    // Merges the two sorted halves of `keys` (as qtRunInParts cuts them) into
    // `order` (their positions), an equal key of the first half first: each
    // half of `order` on a thread of its own, from where the merge reaches it.
    template<typename Before>
    static void mergeHalves(const std::vector<TitleWindowKey>& keys, const Before& before, std::vector<int>& order)
    {
        const size_t firstSize = keys.size() / 2;
        const size_t secondSize = keys.size() - firstSize;
        const TitleWindowKey* first = keys.data();
        const TitleWindowKey* second = keys.data() + firstSize;
        // How many of the first part the merge has taken after `k` keys.
        const auto taken = [&](size_t k) {
            size_t low = k > secondSize ? k - secondSize : 0;
            size_t high = std::min(k, firstSize);
            while (low < high) {
                const size_t i = (low + high) / 2;
                // The first part's key i goes before the second's k - i - 1: more of the first.
                if (!before(second[k - i - 1], first[i]))
                    low = i + 1;
                else
                    high = i;
            }
            return low;
        };
        qtRunInParts(keys.size(), 2, [&](size_t begin, size_t end) {
            size_t a = taken(begin);
            size_t b = begin - a;
            for (size_t k = begin; k < end; ++k) {
                if (b == secondSize || (a < firstSize && !before(second[b], first[a])))
                    order[k] = first[a++].position;
                else
                    order[k] = second[b++].position;
            }
        });
    }

    // Keys with `head`, `tail`, `title` and `size`: by their windows, then
    // each run of equal windows by the next 16 bytes, and so on.
    // `next` moves a key on to its next window.
    template<typename Key, typename Next>
    void sortWindowsByRounds(std::vector<Key>& keys, const Next& next) const
    {
        sortWindowsByRounds(keys, 0, keys.size(), next);
    }

    // The same over keys[from, to); equal keys keep their order by position.
    template<typename Key, typename Next>
    void sortWindowsByRounds(std::vector<Key>& keys, size_t from, size_t to, const Next& next) const
    {
        const auto windowBefore = [this](const Key& a, const Key& b) {
            const Key& x = descending ? b : a;
            const Key& y = descending ? a : b;
            return x.head != y.head ? x.head < y.head : x.tail < y.tail;
        };
        std::vector<std::pair<size_t, size_t>> runs{{from, to}};
        while (!runs.empty()) {
            const auto [begin, end] = runs.back();
            runs.pop_back();
            std::sort(keys.begin() + qsizetype(begin), keys.begin() + qsizetype(end), windowBefore);
            for (size_t i = begin; i < end;) {
                size_t j = i + 1;
                while (j < end && keys[j].head == keys[i].head && keys[j].tail == keys[i].tail)
                    ++j;
                // Equal windows end in both keys or in neither (an ended key
                // has its zero end unit there, any other a unit above zero):
                // keys that ended there are equal.
                if (j - i > 1 && keys[i].size > 16) {
                    for (size_t k = i; k < j; ++k)
                        next(keys[k]);
                    runs.push_back({i, j});
                } else if (j - i > 1) {
                    std::sort(keys.begin() + qsizetype(i), keys.begin() + qsizetype(j),
                              [](const Key& a, const Key& b) { return a.position < b.position; });
                }
                i = j;
            }
        }
    }

    // The next 16 bytes of a title key as two numbers, zeros past its end.
    template<typename Key>
    static void loadTitleWindow(Key& key)
    {
        uchar bytes[16] = {};
        std::memcpy(bytes, key.title, std::min<quint32>(16, key.size));
        loadWindow(key, bytes);
    }

    template<typename Key>
    static void loadWindow(Key& key, const uchar* bytes)
    {
        key.head = key.tail = 0;
        for (int i = 0; i < 8; ++i) {
            key.head = (key.head << 8) | bytes[i];
            key.tail = (key.tail << 8) | bytes[8 + i];
        }
    }

    bool before(const SortedInfosKey& a, const SortedInfosKey& b) const
    {
        if (owner.slowAndPriorityFirst) {
            if (!a.info || !b.info)
                return false;
            if (a.slow != b.slow)
                return a.slow;
            if (a.priority != b.priority)
                return a.priority < b.priority;
        }
        return descending ? keyBefore(b, a) : keyBefore(a, b);
    }

    // Whether the key of an entry reads what this view does not follow
    // (summaries), so that it may change without an update.
    bool readsSummaryOf(const Item& item) const
    {
        return needsSummary && owner.summInfoManager->hasSummInfoNoLock(item.id);
    }
    bool readsSummaries() const { return needsSummary; }
    // Whether a change of the entry's run-time record may move it: a key by
    // status reads more of it, one with summaries reads its children's, one
    // with the slow ones first only that flag, any other none of it.
    bool runTimeChangeMayMove(const Item& item) const
    {
        if (sortBy == AdpiSortByStatus || needsSummary)
            return true;
        if (!owner.slowAndPriorityFirst)
            return false;
        if (item.keyedSlow < 0)
            return true;
        const AbstractDownloadRunTimeInfo* rt = owner.runTimeInfosKeeper->findNoLock(item.id, locks.runTime);
        return bool(rt && (rt->flags & UnacceptablySlowFlag)) != bool(item.keyedSlow);
    }
    // Schedule records are not followed either: the view remembers which
    // entries had one at the last sort and places those that differ afresh.
    bool readsSchedules() const { return sortBy == AdpiSortByStatus && owner.scheduleRecordsKeeper; }
    bool isScheduled(qint64 id) const { return owner.scheduleRecordsKeeper->contains(id); }

private:
    // Whether the key is a number the entries keep (see Item); a parent's
    // size comes from its summary, which is never kept.
    bool keepsNumber() const
    {
        return !owner.slowAndPriorityFirst &&
               (sortBy == AdpiSortByCreationTime || sortBy == AdpiSortBySize || sortBy == AdpiSortByOrder);
    }

    static int numberIndex(AbstractDownloadPersistentInfoSortBy sortBy)
    {
        return sortBy == AdpiSortByCreationTime ? 0 : sortBy == AdpiSortBySize ? 1 : 2;
    }

    void fillNumber(SortedInfosKey& key, const Item& item) const
    {
        const int index = numberIndex(sortBy);
        const quint8 bit = quint8(1 << index);
        if (!(item.sortNumbersRead & bit)) {
            const AbstractDownloadPersistentInfo& info = *key.info;
            qint64 value = 0;
            if (sortBy == AdpiSortByCreationTime) {
                if (info.creationTime.isValid()) {
                    value = info.creationTime.toMSecsSinceEpoch();
                    item.sortNumbersRead |= 8;
                }
            } else {
                value = sortBy == AdpiSortBySize ? info.totalSize(true, true, true) : info.order;
            }
            item.sortNumbers[index] = value;
            item.sortNumbersRead |= bit;
        }
        key.value = item.sortNumbers[index];
        if (sortBy == AdpiSortByCreationTime)
            key.rank = (item.sortNumbersRead & 8) ? 1 : 0;
    }

    const void* keyField(const AbstractDownloadPersistentInfo& info) const
    {
        switch (sortBy) {
        case AdpiSortByCreationTime: return &info.creationTime;
        case AdpiSortByTitle: return &info.title;
        case AdpiSortBySize: return &info.files;
        default: return &info.order;
        }
    }

    void fillTitle(SortedInfosKey& key, const Item& item) const
    {
        // One byte marks a title that only naturalCompare itself can order
        // (no key is one byte long).
        static const QByteArray s_exactTitle(1, '\xff');
        QByteArray& cached = item.titleSortKey;
        if (cached.isEmpty()) {
            // Most records have a title of their own: read in place.
            const AbstractDownloadPersistentInfo& info = *key.info;
            const QString other = info.title.isEmpty() ? info.effectiveTitle() : QString();
            const QStringView title = info.title.isEmpty() ? QStringView(other) : QStringView(info.title);
            // Made in a scratch buffer and kept at its exact size: the key
            // function reserves three units a character, about three times
            // what most titles take, and every entry would keep that room.
            thread_local QByteArray scratch;
            scratch.resize(0);
            if (!appendNaturalSortKey(title, scratch) || scratch.size() > qsizetype(0xFFFFFFFFu))
                cached = s_exactTitle;
            else
                cached = QByteArray(scratch.constData(), scratch.size());
        }
        if (cached.size() == 1) {
            key.exactTitle = true;
            return;
        }
        key.title = cached.constData();
        key.size = quint32(cached.size());
    }

    bool keptStatus(const Item& item) const
    {
        return sortBy == AdpiSortByStatus && !owner.slowAndPriorityFirst && (item.sortNumbersRead & 16);
    }

    void fillKeptStatus(SortedInfosKey& key, const Item& item) const
    {
        const quint8 bits = item.statusBits;
        const bool scheduled = owner.scheduleRecordsKeeper && owner.scheduleRecordsKeeper->contains(key.id);
        key.rank = quint8((bits & 0xD) | (scheduled ? 0 : 2));
        key.allFilesMissing = bits & 0x10;
        key.value = item.sortNumbers[2];
    }

    void fillStatus(SortedInfosKey& key, const Item& item, const AbstractDownloadRunTimeInfo& rt,
                    const AbstractDownloadSummInfo* summ) const
    {
        const AbstractDownloadPersistentInfo& info = *key.info;
        const bool finished = summ ? summ->finished : info.isFinished();
        const bool running = summ ? summ->live->running : rt.live->running;
        const bool scheduled = owner.scheduleRecordsKeeper && owner.scheduleRecordsKeeper->contains(key.id);
        key.rank = quint8((finished ? 0 : 8) | (running ? 4 : 0) | (scheduled ? 0 : 2) | (info.isFinalDownload() ? 1 : 0));
        key.allFilesMissing = summ ? summ->allFilesMissing : (rt.flags & AbstractDownloadRunTimeInfo::FlagMissingFiles);
        const AbstractError& error = summ ? summ->error : info.lastError.get();
        key.hasError = !finished && !key.allFilesMissing && sortedInfosCountsAsError(error);
        const QString& lockReason = summ ? summ->lockReason : rt.lockReason;
        if (!key.hasError && lockReason.isEmpty()) {
            if (!summ && !owner.slowAndPriorityFirst) {
                // Kept as the rank without the schedule, which is not followed.
                item.statusBits = quint8((key.rank & 0xD) | (key.allFilesMissing ? 0x10 : 0));
                item.sortNumbers[2] = info.order;
                item.sortNumbersRead |= 4 | 16;
            }
            return;
        }
        key.hasExtras = true;
        key.extras = quint32(statusExtras.size());
        statusExtras.push_back({lockReason, key.hasError ? error : AbstractError(), std::nullopt});
    }

    // Texts are made once per distinct error and sort: a sort compares the
    // same few errors many times.
    const QString& errorTextOf(const SortedInfosKey& key) const
    {
        const SortedInfosStatusExtras& extras = statusExtras[key.extras];
        if (!extras.errorText) {
            const AbstractError& error = extras.error;
            QByteArray id = QByteArray::fromStdString(error.category);
            id.append('\0').append(QByteArray::number(error.code)).append('\0');
            id.append(QByteArray::fromStdString(error.description));
            auto it = errorTextsCache.constFind(id);
            if (it == errorTextsCache.cend())
                it = errorTextsCache.insert(id, errorTexts().toString(error, true));
            extras.errorText = it.value();
        }
        return *extras.errorText;
    }

    static const QtAbstractErrorToString& errorTexts()
    {
        static const QtAbstractErrorToString texts;
        return texts;
    }

    bool keyBefore(const SortedInfosKey& a, const SortedInfosKey& b) const
    {
        if (sortBy == AdpiSortById)
            return a.id < b.id;
        if (!a.info || !b.info)
            return false;
        // The keys hold what the records' comparators read.
        switch (sortBy) {
        case AdpiSortByCreationTime:
            return a.rank != b.rank ? a.rank < b.rank : a.value < b.value;
        case AdpiSortByTitle:
            return titleBefore(a, b);
        case AdpiSortBySize:
        case AdpiSortByOrder:
            return a.value < b.value;
        case AdpiSortByStatus:
            return statusBefore(a, b);
        default:
            return false;
        }
    }

    bool titleBefore(const SortedInfosKey& a, const SortedInfosKey& b) const
    {
        if (a.exactTitle || b.exactTitle)
            return naturalCompare(a.info->effectiveTitle(), b.info->effectiveTitle(), true) < 0;
        // Prefixed keys share what precedes their prefix and are compared
        // from there on; a key shorter than its prefix has zeros after its
        // end unit, which is zero as well, so it still goes first.
        if (a.prefixed && b.prefixed) {
            if (a.head != b.head)
                return a.head < b.head;
            if (a.tail != b.tail)
                return a.tail < b.tail;
        }
        const int c = std::memcmp(a.title, b.title, std::min(a.size, b.size));
        return c != 0 ? c < 0 : a.size < b.size;
    }

    bool statusBefore(const SortedInfosKey& a, const SortedInfosKey& b) const
    {
        if (a.rank != b.rank)
            return a.rank < b.rank;
        if (a.hasExtras || b.hasExtras) {
            static const QString s_noLockReason;
            const QString& la = a.hasExtras ? statusExtras[a.extras].lockReason : s_noLockReason;
            const QString& lb = b.hasExtras ? statusExtras[b.extras].lockReason : s_noLockReason;
            if (const int c = la.compare(lb); c != 0)
                return c < 0;
        }
        if (a.hasError != b.hasError)
            return a.hasError;
        if (a.hasError) {
            if (const int c = errorTextOf(a).compare(errorTextOf(b)); c != 0)
                return c < 0;
        }
        if (a.allFilesMissing != b.allFilesMissing)
            return !a.allFilesMissing;
        return a.value < b.value;
    }

    const AbstractDownloadsSortedPersistentInfos& owner;
    const Locks& locks;
    const AbstractDownloadPersistentInfoSortBy sortBy;
    const bool descending;
    const bool needsRunTime;
    const bool needsSummary;
    mutable std::vector<SortedInfosStatusExtras> statusExtras;
    mutable QHash<QByteArray, QString> errorTextsCache;
};

AbstractDownloadsSortedPersistentInfos::AbstractDownloadsSortedPersistentInfos(
    QSharedPointer<AbstractDownloadsInfosKeeper> infosKeeper,
    QSharedPointer<AbstractDownloadsRunTimeInfosKeeper> runTimeInfosKeeper,
    QSharedPointer<AbstractParentDownloadsSummInfoSource> summInfoManager,
    QSharedPointer<AbstractDownloadsScheduleRecordsKeeper> scheduleRecordsKeeper, bool slowAndPriorityFirst,
    AbstractDownloadPersistentInfoSortByPlusOrder sortBy, Filter filter, quint8 filterNeeds, QObject* parent)
    : QObject(parent), infosKeeper(std::move(infosKeeper)), runTimeInfosKeeper(std::move(runTimeInfosKeeper)),
      summInfoManager(std::move(summInfoManager)), scheduleRecordsKeeper(std::move(scheduleRecordsKeeper)),
      slowAndPriorityFirst(slowAndPriorityFirst), m_sortBy(sortBy), filter(std::move(filter)), filterNeeds(filterNeeds)
{
    Q_ASSERT(this->infosKeeper && this->runTimeInfosKeeper);
    if (!isValidSortBy(m_sortBy.sortBy)) {
        OMX_LOG_DEFAULT << "[AbstractDownloadsSortedPersistentInfos]: unknown sort key " << int(m_sortBy.sortBy)
                        << ", sorting by creation time";
        m_sortBy.sortBy = AdpiSortByCreationTime;
    }

    auto* infos = this->infosKeeper.data();
    connect(infos, &AbstractDownloadsInfosKeeper::reseted, this, &AbstractDownloadsSortedPersistentInfos::onInfosReseted);
    connect(infos, &AbstractDownloadsInfosKeeper::added, this, &AbstractDownloadsSortedPersistentInfos::onInfosAdded);
    connect(infos, &AbstractDownloadsInfosKeeper::changed, this, &AbstractDownloadsSortedPersistentInfos::onInfosChanged);
    connect(infos, &AbstractDownloadsInfosKeeper::removed, this, &AbstractDownloadsSortedPersistentInfos::onInfosRemoved);
    auto* runTime = this->runTimeInfosKeeper.data();
    connect(runTime, &AbstractDownloadsRunTimeInfosKeeper::reseted, this,
            &AbstractDownloadsSortedPersistentInfos::onInfosReseted);
    connect(runTime, &AbstractDownloadsRunTimeInfosKeeper::added, this,
            &AbstractDownloadsSortedPersistentInfos::onRunTimeInfosChanged);
    connect(runTime, &AbstractDownloadsRunTimeInfosKeeper::changed, this,
            &AbstractDownloadsSortedPersistentInfos::onRunTimeInfosChanged);
    connect(runTime, &AbstractDownloadsRunTimeInfosKeeper::removed, this,
            &AbstractDownloadsSortedPersistentInfos::onRunTimeInfosChanged);

    if (!this->infosKeeper->isEmpty())
        rebuildAll(true);
}

AbstractDownloadsSortedPersistentInfos::~AbstractDownloadsSortedPersistentInfos() = default;

bool AbstractDownloadsSortedPersistentInfos::isValidSortBy(AbstractDownloadPersistentInfoSortBy sortBy)
{
    return sortBy >= AdpiSortByCreationTime && sortBy <= AdpiSortByStatus;
}

int AbstractDownloadsSortedPersistentInfos::indexOf(qint64 id) const
{
    return positionOf(id);
}

int AbstractDownloadsSortedPersistentInfos::positionOf(qint64 id) const
{
    // The index is built and read in the object's own thread only: a reader
    // in another thread scans, so two threads never fill it at once.
    if (QThread::currentThread() != thread()) {
        for (int i = 0; i < m_items.size(); ++i) {
            if (m_items[i].id == id)
                return i;
        }
        return -1;
    }
    if (!m_positionsValid && ++m_scansSinceChange > s_sortedInfosScansBeforeIndex) {
        m_positions.clear();
        m_positions.reserve(m_items.size());
        for (int i = 0; i < m_items.size(); ++i)
            m_positions.insert(m_items[i].id, i);
        m_positionsValid = true;
    }
    if (m_positionsValid)
        return m_positions.value(id, -1);
    for (int i = 0; i < m_items.size(); ++i) {
        if (m_items[i].id == id)
            return i;
    }
    return -1;
}

void AbstractDownloadsSortedPersistentInfos::forgetPositions()
{
    m_positionsValid = false;
    m_positions.clear();
    m_scansSinceChange = 0;
}

qsizetype AbstractDownloadsSortedPersistentInfos::leftOutPositionOf(qint64 id)
{
    if (m_leftOut.isEmpty())
        return -1;
    if (!m_leftOutPositionsValid) {
        m_leftOutPositions.clear();
        m_leftOutPositions.reserve(m_leftOut.size());
        for (qsizetype i = 0; i < m_leftOut.size(); ++i)
            m_leftOutPositions.insert(m_leftOut[i].id, i);
        m_leftOutPositionsValid = true;
    }
    return m_leftOutPositions.value(id, -1);
}

void AbstractDownloadsSortedPersistentInfos::forgetLeftOutPositions()
{
    m_leftOutPositionsValid = false;
    m_leftOutPositions.clear();
}

void AbstractDownloadsSortedPersistentInfos::appendLeftOut(Item&& item)
{
    if (m_leftOutPositionsValid)
        m_leftOutPositions.insert(item.id, m_leftOut.size());
    m_leftOut.append(std::move(item));
    m_leftOutSorted = false;
}

QtReadLock AbstractDownloadsSortedPersistentInfos::readLock() const
{
    return infosKeeper->readLock();
}

std::pair<QList<int>, QList<qint64>> AbstractDownloadsSortedPersistentInfos::findItems(const QList<qint64>& ids) const
{
    QList<int> positions;
    QList<qint64> missing;
    // A batch as large as the list (every download's run-time record at the
    // start) is matched against the entries sorted by id, in one merge when
    // it comes in rising order as the keepers announce: hashing each id of
    // both cost more than the entries' own update. A few ids go by the index.
    if (ids.size() > m_items.size() / 8) {
        std::vector<std::pair<qint64, int>> listed;
        listed.reserve(size_t(m_items.size()));
        for (int i = 0; i < m_items.size(); ++i)
            listed.push_back({m_items[i].id, i});
        std::sort(listed.begin(), listed.end());
        std::vector<char> asked(listed.size(), 0);
        const bool rising = std::is_sorted(ids.cbegin(), ids.cend());
        auto from = listed.cbegin();
        QSet<qint64> listedMissing;
        for (qint64 id : ids) {
            from = rising ? std::lower_bound(from, listed.cend(), std::pair<qint64, int>(id, INT_MIN))
                          : std::lower_bound(listed.cbegin(), listed.cend(), std::pair<qint64, int>(id, INT_MIN));
            if (from != listed.cend() && from->first == id)
                asked[size_t(from->second)] = 1;
            else if (rising ? missing.isEmpty() || missing.last() != id : !listedMissing.contains(id)) {
                // In rising order a repeat follows its first: no set of
                // every id a view still held back (empty) was asked for.
                if (!rising)
                    listedMissing.insert(id);
                missing.append(id);
            }
        }
        for (int i = 0; i < int(asked.size()); ++i) {
            if (asked[size_t(i)])
                positions.append(i);
        }
        return {positions, missing};
    }
    // Most changes name one download or a few: their repeats are found by a
    // look back, not a set made (and allocated) for each change.
    constexpr qsizetype FewIds = 8;
    QSet<qint64> seen;
    for (qsizetype i = 0; i < ids.size(); ++i) {
        const qint64 id = ids[i];
        if (ids.size() <= FewIds) {
            if (std::find(ids.cbegin(), ids.cbegin() + i, id) != ids.cbegin() + i)
                continue;
        } else if (seen.contains(id)) {
            continue;
        } else {
            seen.insert(id);
        }
        if (const int position = positionOf(id); position >= 0)
            positions.append(position);
        else
            missing.append(id);
    }
    std::sort(positions.begin(), positions.end());
    return {positions, missing};
}

void AbstractDownloadsSortedPersistentInfos::fillFilterFields(Item& item) const
{
    const AbstractDownloadPersistentInfo* info = item.info.info();
    if (!filter || !info)
        return;
    item.createdBy = info->createdBy;
    item.parentDownloadId = info->parentDownloadId;
    // Most lists are never filtered by title: their titles are not read here.
    item.titleFolded = false;
    item.foldedTitle.clear();
}

void AbstractDownloadsSortedPersistentInfos::foldTitle(const Item& item)
{
    item.titleFolded = true;
    const AbstractDownloadPersistentInfo* info = item.info.info();
    if (!info)
        return;
    // Read in place where the record has a title of its own, the most.
    const QString other = info->title.isEmpty() ? info->effectiveTitle() : QString();
    const QString& title = info->title.isEmpty() ? other : info->title;
    const bool ascii = std::all_of(title.cbegin(), title.cend(), [](QChar c) { return c.unicode() < 0x80; });
    item.foldedTitleWide = !ascii;
    if (ascii) {
        item.foldedTitle.resize(title.size());
        char* out = item.foldedTitle.data();
        for (qsizetype i = 0; i < title.size(); ++i) {
            const char c = char(title[i].unicode());
            out[i] = c >= 'A' && c <= 'Z' ? char(c + ('a' - 'A')) : c;
        }
    } else {
        const QString lowered = title.toLower();
        item.foldedTitle = QByteArray(reinterpret_cast<const char*>(lowered.utf16()), lowered.size() * 2);
    }
}

bool AbstractDownloadsSortedPersistentInfos::isFilteredOutNoLock(const Item& item, const Locks& locks) const
{
    if (!filter)
        return false;
    if ((filterNeeds & FilterNeedsFoldedTitle) && !item.titleFolded)
        foldTitle(item);
    static const AbstractDownloadSummInfo s_sortedInfosNoSummary;
    std::optional<AbstractDownloadSummInfo> summary;
    if ((filterNeeds & FilterNeedsSummInfo) && summInfoManager && summInfoManager->hasSummInfoNoLock(item.id))
        summary = summInfoManager->summInfoNoLock(item.id);
    // In place: a copy of every record made each rebuild cost more than the filter.
    static const AbstractDownloadRunTimeInfo s_sortedInfosNoRunTime;
    const AbstractDownloadRunTimeInfo* found =
        (filterNeeds & FilterNeedsRunTimeInfo) ? runTimeInfosKeeper->findNoLock(item.id, locks.runTime) : nullptr;
    const AbstractDownloadRunTimeInfo& runTimeInfo = found ? *found : s_sortedInfosNoRunTime;
    static const AbstractDownloadPersistentInfo s_sortedInfosNoRecord;
    const AbstractDownloadPersistentInfo& info =
        (filterNeeds & FilterNeedsPersistentInfo) && item.info.info() ? *item.info.info() : s_sortedInfosNoRecord;
    return filter(filterNeeds, item, info, runTimeInfo, summary.has_value(), summary ? *summary : s_sortedInfosNoSummary);
}

void AbstractDownloadsSortedPersistentInfos::sortNoLock(QList<Item>& items, const Locks& locks,
                                                        std::vector<int>* from) const
{
    const Sorter sorter(*this, locks);
    const QList<Item>& source = items;
    std::vector<int> order;
    order.reserve(size_t(items.size()));
    bool done = sorter.sortByNumbers(source, order);
    if (!done) {
        order.clear();
        done = sorter.sortTitlesCompactly(source, order);
    }
    if (!done) {
        order.clear();
        std::vector<SortedInfosKey> keys;
        keys.reserve(items.size());
        for (qsizetype i = 0; i < source.size(); ++i) {
            sorter.prefetch(source, i);
            keys.push_back(sorter.placedKeyOf(source[i], int(i)));
        }
        if (!sorter.prefixTitles(keys) || !sorter.sortTitlesByRounds(keys)) {
            std::sort(keys.begin(), keys.end(),
                      [&](const SortedInfosKey& a, const SortedInfosKey& b) { return sorter.before(a, b); });
        }
        for (const SortedInfosKey& key : keys)
            order.push_back(key.position);
    }
    // The entries are taken in the new order, from all over the list: each
    // is asked for a few moves ahead.
    QList<Item> sorted;
    sorted.reserve(items.size());
    for (size_t k = 0; k < order.size(); ++k) {
        if (k + s_sortedInfosPrefetchDistance < order.size()) {
            const char* ahead = reinterpret_cast<const char*>(&source[order[k + s_sortedInfosPrefetchDistance]]);
            for (size_t line = 0; line < sizeof(Item); line += 64)
                __builtin_prefetch(ahead + line);
            __builtin_prefetch(ahead + sizeof(Item) - 1);
        }
        sorted.append(std::move(items[order[k]]));
    }
    items = std::move(sorted);
    if (from)
        *from = std::move(order);
}

bool AbstractDownloadsSortedPersistentInfos::resortChangedNoLock(std::vector<int>& order, const Locks& locks) const
{
    if (changedIds.size() > m_items.size() / 4)
        return false;
    const Sorter sorter(*this, locks);
    const bool readsSchedules = sorter.readsSchedules();
    std::vector<int> changedPositions;
    std::vector<int> others;
    others.reserve(m_items.size());
    if (!readsSchedules && !sorter.readsSummaries() && m_positionsValid && QThread::currentThread() == thread()) {
        // Only the changed entries can have moved: they are found by the
        // index, not by a look at every entry, which a stream of re-sorts of
        // a few running downloads each made over the whole queue.
        std::vector<char> changed(size_t(m_items.size()), 0);
        changedPositions.reserve(size_t(changedIds.size()));
        for (qint64 id : changedIds) {
            ++m_resortEntriesRead;
            const int position = m_positions.value(id, -1);
            if (position >= 0 && !changed[size_t(position)]) {
                changed[size_t(position)] = 1;
                changedPositions.push_back(position);
            }
        }
        std::sort(changedPositions.begin(), changedPositions.end());
        others.resize(size_t(m_items.size()) - changedPositions.size());
        size_t next = 0;
        for (int i = 0; i < m_items.size(); ++i) {
            if (!changed[size_t(i)])
                others[next++] = i;
        }
    } else {
        for (int i = 0; i < m_items.size(); ++i) {
            const Item& item = m_items[i];
            ++m_resortEntriesRead;
            // Entries whose keys read summaries, and those whose schedule
            // record came or went, may have moved without an update: they are
            // placed afresh like the changed ones.
            const bool scheduleChanged =
                readsSchedules && sorter.isScheduled(item.id) != scheduledAtLastSort.contains(item.id);
            if (scheduleChanged || changedIds.contains(item.id) || sorter.readsSummaryOf(item)) {
                changedPositions.push_back(i);
                continue;
            }
            others.push_back(i);
        }
    }
    std::vector<SortedInfosKey> changedKeys;
    changedKeys.reserve(changedPositions.size());
    for (int i : changedPositions)
        changedKeys.push_back(sorter.placedKeyOf(m_items[i], i));
    std::vector<int> changedOrder(changedPositions.size());
    std::iota(changedOrder.begin(), changedOrder.end(), 0);
    std::sort(changedOrder.begin(), changedOrder.end(),
              [&](int a, int b) { return sorter.before(changedKeys[a], changedKeys[b]); });

    // Each changed entry goes after the others that do not compare after it.
    order.clear();
    order.reserve(m_items.size());
    // Searching costs a few keys of the others per changed entry; past a few
    // thousand changed entries (the missing files confirmed at the start)
    // one walk that makes each of their keys once costs less.
    const double searchedKeys = double(changedOrder.size()) * std::log2(double(others.size()) + 2);
    if (searchedKeys > double(others.size())) {
        size_t next = 0;
        for (int other : others) {
            const SortedInfosKey otherKey = sorter.keyOf(m_items[other]);
            for (; next < changedOrder.size() && sorter.before(changedKeys[changedOrder[next]], otherKey); ++next)
                order.push_back(changedPositions[changedOrder[next]]);
            order.push_back(other);
        }
        for (; next < changedOrder.size(); ++next)
            order.push_back(changedPositions[changedOrder[next]]);
        return true;
    }
    auto from = others.cbegin();
    for (int c : changedOrder) {
        const SortedInfosKey& key = changedKeys[c];
        const auto at = std::partition_point(
            from, others.cend(), [&](int other) { return !sorter.before(key, sorter.keyOf(m_items[other])); });
        order.insert(order.end(), from, at);
        from = at;
        order.push_back(changedPositions[c]);
    }
    order.insert(order.end(), from, others.cend());
    return true;
}

bool AbstractDownloadsSortedPersistentInfos::inOrderNoLock(const Locks& locks) const
{
    const Sorter sorter(*this, locks);
    if (m_items.isEmpty())
        return true;
    // In order, every entry rests on the key read here; out of order, the
    // whole sort that follows places them all anew.
    SortedInfosKey previous = sorter.placedKeyOf(m_items[0], 0);
    for (int i = 1; i < m_items.size(); ++i) {
        sorter.prefetch(m_items, i);
        SortedInfosKey key = sorter.placedKeyOf(m_items[i], i);
        if (sorter.before(key, previous))
            return false;
        previous = std::move(key);
    }
    return true;
}

void AbstractDownloadsSortedPersistentInfos::rememberSchedulesNoLock(const QList<Item>& items, const Locks& locks)
{
    const Sorter sorter(*this, locks);
    if (!sorter.readsSchedules()) {
        scheduledAtLastSort.clear();
        return;
    }
    for (const Item& item : items) {
        if (sorter.isScheduled(item.id))
            scheduledAtLastSort.insert(item.id);
        else
            scheduledAtLastSort.remove(item.id);
    }
}

void AbstractDownloadsSortedPersistentInfos::setSortBy(AbstractDownloadPersistentInfoSortByPlusOrder sb)
{
    if (!isValidSortBy(sb.sortBy)) {
        OMX_LOG_DEFAULT << "[AbstractDownloadsSortedPersistentInfos]: refused unknown sort key " << int(sb.sortBy);
        return;
    }
    if (sb == m_sortBy)
        return;
    m_sortBy = sb;
    m_leftOutSorted = false;
    if (m_firstBuildHeld)
        return;
    {
        const Locks locks(*this);
        sortNoLock(m_items, locks, &m_positionsBeforeReset);
        forgetPositions();
        scheduledAtLastSort.clear();
        rememberSchedulesNoLock(m_items, locks);
    }
    changedIds.clear();
    emit reseted();
    m_positionsBeforeReset.clear();
}

void AbstractDownloadsSortedPersistentInfos::rebuild(bool partial)
{
    if (m_firstBuildHeld)
        return;
    if (partial) {
        QList<qint64> leftOut;
        {
            const Locks locks(*this);
            for (const Item& item : std::as_const(m_items)) {
                if (isFilteredOutNoLock(item, locks))
                    leftOut.append(item.id);
            }
        }
        if (!leftOut.isEmpty())
            remove(leftOut, true);
        return;
    }

    rebuildAll(false);
}

void AbstractDownloadsSortedPersistentInfos::holdFirstBuild()
{
    if (std::exchange(m_firstBuildHeld, true))
        return;
    const bool hadEntries = !m_items.isEmpty() || !m_leftOut.isEmpty();
    m_items.clear();
    m_leftOut.clear();
    m_leftOutKnown = false;
    m_leftOutSorted = false;
    changedIds.clear();
    scheduledAtLastSort.clear();
    forgetPositions();
    forgetLeftOutPositions();
    if (hadEntries)
        emit reseted();
}

void AbstractDownloadsSortedPersistentInfos::releaseFirstBuild()
{
    if (!std::exchange(m_firstBuildHeld, false))
        return;
    rebuildAll(true);
}

void AbstractDownloadsSortedPersistentInfos::rebuildAll(bool fromKeeper)
{
    QList<Item> items;
    {
        const Locks locks(*this);
        if (!refilterNoLock(items, locks, fromKeeper)) {
            sortNoLock(items, locks);
            // Kept in order from now on, a later switch merges instead of sorting.
            if (m_leftOutKnown && !fromKeeper) {
                sortNoLock(m_leftOut, locks);
                forgetLeftOutPositions();
                m_leftOutSorted = true;
            }
        }
        scheduledAtLastSort.clear();
        rememberSchedulesNoLock(items, locks);
    }
    m_items = std::move(items);
    forgetPositions();
    changedIds.clear();
    emit reseted();
}

bool AbstractDownloadsSortedPersistentInfos::refilterNoLock(QList<Item>& items, const Locks& locks, bool fromKeeper)
{
    QList<Item> leftOut;
    bool inOrder = false;
    if (fromKeeper || !m_leftOutKnown) {
        // The records are filtered before any is referenced, and read a few
        // entries ahead, so that their loads from memory overlap.
        struct Entry
        {
            qint64 id;
            const AbstractDownloadsInfosKeeper::InfoPtr* info;
        };
        std::vector<Entry> entries;
        entries.reserve(size_t(infosKeeper->countNoLock()));
        infosKeeper->forEachInfoNoLock([&](qint64 id, const AbstractDownloadsInfosKeeper::InfoPtr& info,
                                           const QSharedPointer<QReadWriteLock>&) { entries.push_back({id, &info}); });
        // Each entry takes its key's number while its record is at hand: the
        // sort then reads the entries alone, not every record a second time.
        const Sorter sorter(*this, locks);
        // Most of this pass waits for the records' reference counts: a large
        // list's entries are made in two halves on two threads, and filtered
        // after, on this one, in the keeper's order.
        if (entries.size() >= 2 * s_sortedInfosEntriesPerPart) {
            QList<Item> made(qsizetype(entries.size()));
            Item* const out = made.data();
            qtRunInParts(entries.size(), 2, [&](size_t begin, size_t end) {
                for (size_t i = begin; i < end; ++i) {
                    if (i + s_sortedInfosPrefetchDistance < end) {
                        const AbstractDownloadPersistentInfo* ahead = entries[i + s_sortedInfosPrefetchDistance].info->data();
                        sorter.prefetchRecord(ahead);
                        if (filter)
                            prefetchFilterReads(ahead, false);
                    }
                    Item& item = out[i];
                    item.id = entries[i].id;
                    item.info = {*entries[i].info};
                    sorter.keepNumberOf(item);
                    fillFilterFields(item);
                }
            });
            if (!filter) {
                items = std::move(made);
            } else {
                items.reserve(made.size());
                for (Item& item : made) {
                    if (!isFilteredOutNoLock(item, locks))
                        items.append(std::move(item));
                    else
                        leftOut.append(std::move(item));
                }
            }
            entries.clear();
        }
        items.reserve(qsizetype(entries.size()));
        for (size_t i = 0; i < entries.size(); ++i) {
            if (i + s_sortedInfosPrefetchDistance < entries.size()) {
                const AbstractDownloadPersistentInfo* ahead = entries[i + s_sortedInfosPrefetchDistance].info->data();
                sorter.prefetchRecord(ahead);
                if (filter)
                    prefetchFilterReads(ahead, filterNeeds & FilterNeedsFoldedTitle);
            }
            Item item{entries[i].id, {*entries[i].info}};
            sorter.keepNumberOf(item);
            fillFilterFields(item);
            if (!isFilteredOutNoLock(item, locks))
                items.append(std::move(item));
            else
                leftOut.append(std::move(item));
        }
    } else {
        // The entries follow the keepers' signals, so they hold every record
        // and what their keys kept stays valid.
        const qsizetype total = m_items.size() + m_leftOut.size();
        // Filtered first and moved after, so that each list gets its exact
        // size: grown by appends, they held up to twice their entries.
        std::vector<quint8> out(static_cast<size_t>(total));
        qsizetype counts[2][2] = {};
        for (qsizetype i = 0; i < total; ++i) {
            if (filter && i + qsizetype(s_sortedInfosPrefetchDistance) < total) {
                const qsizetype ahead = i + qsizetype(s_sortedInfosPrefetchDistance);
                const Item& next = ahead < m_items.size() ? m_items[ahead] : m_leftOut[ahead - m_items.size()];
                const bool folds = (filterNeeds & FilterNeedsFoldedTitle) && !next.titleFolded;
                if ((filterNeeds & FilterNeedsPersistentInfo) || folds)
                    prefetchFilterReads(next.info.info(), folds);
                else
                    __builtin_prefetch(next.foldedTitle.constData());
            }
            const int side = i < m_items.size() ? 0 : 1;
            const Item& item = side == 0 ? m_items[i] : m_leftOut[i - m_items.size()];
            out[size_t(i)] = isFilteredOutNoLock(item, locks) ? 1 : 0;
            ++counts[out[size_t(i)]][side];
        }
        inOrder = false;
        QList<Item> listed[2];
        QList<Item> unlisted[2];
        for (int side = 0; side < 2; ++side) {
            listed[side].reserve(counts[0][side] + (side == 0 ? counts[0][1] : 0));
            unlisted[side].reserve(counts[1][side] + (side == 0 ? counts[1][1] : 0));
        }
        for (qsizetype i = 0; i < total; ++i) {
            const int side = i < m_items.size() ? 0 : 1;
            Item& item = side == 0 ? m_items[i] : m_leftOut[i - m_items.size()];
            (out[size_t(i)] ? unlisted : listed)[side].append(std::move(item));
        }
        // The list is in order unless a re-sort is pending, or its key reads
        // summaries or schedules, which change without an update.
        const AbstractDownloadPersistentInfoSortBy key = m_sortBy.sortBy;
        const bool followedKey = key != AdpiSortByStatus && !(key == AdpiSortBySize && summInfoManager);
        inOrder = followedKey && m_leftOutSorted && !sortScheduled && changedIds.isEmpty();
        if (inOrder) {
            items = mergeNoLock(listed[0], listed[1], locks);
            leftOut = mergeNoLock(unlisted[0], unlisted[1], locks);
        } else {
            items = std::move(listed[0]);
            items.append(std::move(listed[1]));
            leftOut = std::move(unlisted[0]);
            leftOut.append(std::move(unlisted[1]));
        }
    }
    m_leftOutSorted = inOrder;
    m_leftOut = std::move(leftOut);
    forgetLeftOutPositions();
    m_leftOutKnown = true;
    return inOrder;
}

QList<AbstractDownloadsSortedPersistentInfos::Item>
AbstractDownloadsSortedPersistentInfos::mergeNoLock(QList<Item>& first, QList<Item>& second, const Locks& locks) const
{
    if (second.isEmpty())
        return std::move(first);
    if (first.isEmpty())
        return std::move(second);
    const Sorter sorter(*this, locks);
    QList<Item> merged;
    merged.reserve(first.size() + second.size());
    qsizetype a = 0;
    qsizetype b = 0;
    SortedInfosKey keyA = sorter.keyOf(first[a]);
    SortedInfosKey keyB = sorter.keyOf(second[b]);
    while (a < first.size() && b < second.size()) {
        if (sorter.before(keyB, keyA)) {
            merged.append(std::move(second[b]));
            if (++b < second.size())
                keyB = sorter.keyOf(second[b]);
        } else {
            merged.append(std::move(first[a]));
            if (++a < first.size())
                keyA = sorter.keyOf(first[a]);
        }
    }
    for (; a < first.size(); ++a)
        merged.append(std::move(first[a]));
    for (; b < second.size(); ++b)
        merged.append(std::move(second[b]));
    return merged;
}

void AbstractDownloadsSortedPersistentInfos::forgetLeftOut(const QList<qint64>& ids)
{
    if (m_leftOut.isEmpty() || ids.isEmpty())
        return;
    const QSet<qint64> forgotten(ids.begin(), ids.end());
    if (m_leftOut.removeIf([&](const Item& item) { return forgotten.contains(item.id); }) > 0)
        forgetLeftOutPositions();
}

void AbstractDownloadsSortedPersistentInfos::update(const QList<qint64>& ids)
{
    if (m_firstBuildHeld)
        return;
    updateEntries(ids, false);
}

void AbstractDownloadsSortedPersistentInfos::onRunTimeInfosChanged(const QList<qint64>& ids)
{
    if (m_firstBuildHeld)
        return;
    updateEntries(ids, true);
}

void AbstractDownloadsSortedPersistentInfos::updateEntries(const QList<qint64>& ids, bool runTimeOnly)
{
    auto [positions, missing] = findItems(ids);
    QList<qint64> toRemove;
    QList<qint64> toLeaveAside;
    // Told to the listeners all the same: the run-time change may be theirs.
    // Marked for the re-sort in place, with no list of them made per change.
    bool placed = false;
    bool recordsKept = runTimeOnly;
    {
        const Locks locks(*this);
        const Sorter sorter(*this, locks);
        // The positions that stay are packed in place: dropping each one
        // that leaves on its own moved the rest once per leaver, quadratic
        // when a change leaves out most of the list.
        qsizetype kept = 0;
        for (qsizetype i = 0; i < positions.size(); ++i) {
            Item& item = m_items[positions[i]];
            // The keeper may have dropped the record or put a new one in its
            // place since the signal was sent: never keep the stale one.
            // Looked up in place: a reference taken to each record of a
            // change of every download cost more than the rest of its update.
            const AbstractDownloadPersistentInfo* current = infosKeeper->findNoLock(item.id);
            const bool gone = !current;
            const bool replaced = !gone && current != item.info.info();
            if (replaced)
                item.info = {infosKeeper->infoRefNoLock(item.id).infoPtr};
            // The same record: what the entry took from it for its key and
            // filters holds, and a filter that reads no run-time record
            // answers as before. Only the kept status reads the run-time one.
            const bool sameRecord = runTimeOnly && !gone && !replaced;
            recordsKept = recordsKept && (sameRecord || gone);
            if (sameRecord) {
                item.sortNumbersRead &= quint8(~16);
            } else {
                item.titleSortKey.clear();
                item.sortNumbersRead = 0;
                if (!gone)
                    fillFilterFields(item);
            }
            const bool refilter = !sameRecord || (filterNeeds & FilterNeedsRunTimeInfo);
            if (gone || (refilter && isFilteredOutNoLock(item, locks))) {
                (gone ? toRemove : toLeaveAside).append(item.id);
                continue;
            }
            if (!runTimeOnly || replaced || sorter.runTimeChangeMayMove(item)) {
                changedIds.insert(item.id);
                placed = true;
            }
            positions[kept++] = positions[i];
        }
        positions.resize(kept);
    }
    if (!positions.isEmpty()) {
        const QScopedValueRollback<bool> runTimeOnlyChange(m_changeIsRunTimeOnly, recordsKept);
        emit changed(positions);
    }
    if (placed && !sortScheduled) {
        sortScheduled = true;
        QTimer::singleShot(s_sortedInfosResortDelayMs, Qt::PreciseTimer, this,
                           &AbstractDownloadsSortedPersistentInfos::sortSorted);
    }
    if (!toRemove.isEmpty())
        remove(toRemove);
    if (!toLeaveAside.isEmpty())
        remove(toLeaveAside, true);
    if (!missing.isEmpty())
        add(missing);
}

void AbstractDownloadsSortedPersistentInfos::sortSorted()
{
    sortScheduled = false;
    if (m_firstBuildHeld)
        return;
    std::vector<int> order;
    QList<Item> sorted;
    bool placedChanged = false;
    bool inOrder = false;
    {
        const Locks locks(*this);
        placedChanged = resortChangedNoLock(order, locks);
        // A change of every entry (the run-time records made at the start)
        // mostly moves none: one look at each neighbour costs less than
        // the whole sort, which may also swap entries of equal keys.
        inOrder = !placedChanged && inOrderNoLock(locks);
        if (!placedChanged && !inOrder) {
            sorted = m_items;
            sortNoLock(sorted, locks);
        }
        rememberSchedulesNoLock(m_items, locks);
    }
    changedIds.clear();
    if (inOrder)
        return;
    QList<int> moved;
    if (placedChanged) {
        for (int i = 0; i < int(order.size()); ++i) {
            if (order[i] != i)
                moved.append(i);
        }
        if (moved.isEmpty())
            return;
        sorted.reserve(m_items.size());
        for (int i : order)
            sorted.append(std::move(m_items[i]));
    } else {
        for (int i = 0; i < sorted.size(); ++i) {
            if (sorted[i].id != m_items[i].id)
                moved.append(i);
        }
        if (moved.isEmpty())
            return;
    }
    m_items = std::move(sorted);
    // Only the moved entries' places changed: the index follows them, so
    // that the next re-sort still finds its few changed entries by it, and
    // the lookups of a re-sort's few changes still count towards making it.
    if (m_positionsValid) {
        for (int i : std::as_const(moved))
            m_positions[m_items[i].id] = i;
    }
    emit changed(moved);
}

void AbstractDownloadsSortedPersistentInfos::add(const QList<qint64>& ids)
{
    if (m_firstBuildHeld)
        return;
    QList<int> positions;
    {
        const Locks locks(*this);
        QList<Item> fresh;
        QList<qint64> leavingLeftOut;
        for (qint64 id : ids) {
            // An entry left out may be stale now: it is made afresh, and one
            // that is still left out keeps its place.
            Item item{id, {infosKeeper->infoRefNoLock(id).infoPtr}};
            const qsizetype aside = leftOutPositionOf(id);
            if (item.info.isNull()) {
                if (aside >= 0)
                    leavingLeftOut.append(id);
                continue;
            }
            fillFilterFields(item);
            const bool filteredOut = isFilteredOutNoLock(item, locks);
            if (aside >= 0 && filteredOut) {
                m_leftOut[aside] = std::move(item);
                m_leftOutSorted = false;
                continue;
            }
            if (aside >= 0)
                leavingLeftOut.append(id);
            if (!filteredOut)
                fresh.append(std::move(item));
            else if (m_leftOutKnown)
                appendLeftOut(std::move(item));
        }
        forgetLeftOut(leavingLeftOut);
        if (fresh.isEmpty())
            return;
        sortNoLock(fresh, locks);
        rememberSchedulesNoLock(fresh, locks);

        // Each new entry goes before the first entry that does not compare
        // before it, so an equal entry already present stays behind it.
        const Sorter sorter(*this, locks);
        QList<Item> merged;
        merged.reserve(m_items.size() + fresh.size());
        auto from = m_items.begin();
        for (Item& item : fresh) {
            const SortedInfosKey key = sorter.placedKeyOf(item);
            auto at = std::partition_point(from, m_items.end(),
                                           [&](const Item& present) { return sorter.before(sorter.keyOf(present), key); });
            std::move(from, at, std::back_inserter(merged));
            from = at;
            positions.append(int(merged.size()));
            merged.append(std::move(item));
        }
        std::move(from, m_items.end(), std::back_inserter(merged));
        m_items = std::move(merged);
        forgetPositions();
        // While a re-sort is pending the list may be out of order, and so
        // may the places just found.
        if (sortScheduled) {
            for (qint64 id : ids)
                changedIds.insert(id);
        }
    }
    emit added(positions);
}

void AbstractDownloadsSortedPersistentInfos::remove(const QList<qint64>& ids, bool leaveAside)
{
    if (m_firstBuildHeld)
        return;
    const QList<int> positions = findItems(ids).first;
    if (positions.isEmpty())
        return;
    forgetPositions();
    if (leaveAside && m_leftOutKnown) {
        forgetLeftOutPositions();
        QList<Item> aside;
        aside.reserve(positions.size());
        for (int position : positions)
            aside.append(std::move(m_items[position]));
        // Taken from the list in its order: merged, the entries left out stay
        // in order too.
        if (m_leftOutSorted && !sortScheduled && changedIds.isEmpty()) {
            const Locks locks(*this);
            m_leftOut = mergeNoLock(m_leftOut, aside, locks);
        } else {
            m_leftOutSorted = false;
            m_leftOut.append(std::move(aside));
        }
    }
    // One pass over the list: removing run by run moved the tail once per
    // run, which a filter leaving out every other entry made quadratic.
    qsizetype to = positions.first();
    qsizetype next = 0;
    for (qsizetype from = to; from < m_items.size(); ++from) {
        if (next < positions.size() && positions[next] == from) {
            ++next;
            continue;
        }
        if (to != from)
            m_items[to] = std::move(m_items[from]);
        ++to;
    }
    m_items.resize(to);
    emit removed(positions);
}

void AbstractDownloadsSortedPersistentInfos::onInfosReseted()
{
    if (m_firstBuildHeld)
        return;
    rebuildAll(true);
}

void AbstractDownloadsSortedPersistentInfos::onInfosAdded(const QList<qint64>& ids)
{
    if (m_firstBuildHeld)
        return;
    update(ids);
}

void AbstractDownloadsSortedPersistentInfos::onInfosChanged(const QList<qint64>& ids)
{
    if (m_firstBuildHeld)
        return;
    update(ids);
}

void AbstractDownloadsSortedPersistentInfos::onInfosRemoved(const QList<qint64>& ids)
{
    if (m_firstBuildHeld)
        return;
    forgetLeftOut(ids);
    remove(ids);
}
