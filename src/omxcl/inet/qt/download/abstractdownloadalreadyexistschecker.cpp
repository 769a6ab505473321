/*
 * Finds the stored download that a new one repeats. A download that offers a key function is
 * compared only with the records filed under the same key; one without a key is compared with the
 * records of a sorted view, one after another. The key indexes are brought up to date lazily: the
 * keeper's signals only note which ids changed, and the next keyed check files those ids again
 * before it looks up its candidates. Duplicates are gathered under the persistent lock, and their
 * run-time flags then decide which of them is reported.
 */
#include "inet/qt/download/abstractdownloadalreadyexistschecker.h"

#include "inet/qt/download/abstractdownload.h"
#include "inet/qt/download/manager/abstractdownloadsinfoskeeper.h"
#include "inet/qt/download/manager/abstractdownloadsruntimeinfoskeeper.h"
#include "inet/qt/download/manager/abstractdownloadssortedpersistentinfos.h"

#include <QThread>
#include <algorithm>

AbstractDownloadAlreadyExistsChecker::AbstractDownloadAlreadyExistsChecker(
    QSharedPointer<AbstractDownloadsInfosKeeper> infosKeeper,
    QSharedPointer<AbstractDownloadsRunTimeInfosKeeper> runTimeInfosKeeper, QObject* parent)
    : QObject(parent), m_infosKeeper(std::move(infosKeeper)), m_runTimeInfosKeeper(std::move(runTimeInfosKeeper))
{
    if (m_infosKeeper) {
        // Direct: the keeper announces in the thread that changed a record.
        const auto keeper = m_infosKeeper.data();
        const auto some = [this](const QList<qint64>& ids) { markDirty(ids, false); };
        connect(keeper, &AbstractDownloadsInfosKeeper::added, this, some, Qt::DirectConnection);
        connect(keeper, &AbstractDownloadsInfosKeeper::changed, this, some, Qt::DirectConnection);
        connect(keeper, &AbstractDownloadsInfosKeeper::removed, this, some, Qt::DirectConnection);
        // A reset names no ids, so it marks the indexes for a full rebuild.
        connect(keeper, &AbstractDownloadsInfosKeeper::reseted, this, [this] { markDirty({}, true); },
                Qt::DirectConnection);
    }
}

const AbstractDownloadsSortedPersistentInfos& AbstractDownloadAlreadyExistsChecker::recordsById() const
{
    // Made at the first check that walks every record: most downloads have a
    // key, and a view kept from the start sorted a large library once more
    // and followed each of its changes for a walk that may never come. Made
    // over the keepers as they are then, it follows their changes from there.
    Q_ASSERT(QThread::currentThread() == thread());
    if (!m_sorted) {
        AbstractDownloadPersistentInfoSortByPlusOrder byId;
        byId.sortBy = AdpiSortById;
        byId.order = 0;
        m_sorted = QSharedPointer<AbstractDownloadsSortedPersistentInfos>::create(
            m_infosKeeper, m_runTimeInfosKeeper, nullptr, nullptr, false, byId, nullptr, quint8(0));
    }
    return *m_sorted;
}

// Runs in the thread that changed the record, so it touches only the dirty fields, which
// m_dirtyMutex guards, and leaves the filed ids and keys to candidatesOf(). A key function not
// used yet has no index to mark; its index starts with built false and so with a full walk.
void AbstractDownloadAlreadyExistsChecker::markDirty(const QList<qint64>& ids, bool all)
{
    const QMutexLocker lock(&m_dirtyMutex);
    for (KeyIndex& index : m_indexes) {
        if (all)
            index.dirtyAll = true;
        else if (!index.dirtyAll) {
            // In place: a set made per change cost an allocation per record.
            for (qint64 id : ids)
                index.dirty.insert(id);
        }
    }
}

QList<qint64> AbstractDownloadAlreadyExistsChecker::candidatesOf(AbstractDownload::DuplicateKey key,
                                                                  const QByteArray& own) const
{
    // The records first: a change made before is announced before the list
    // of changes is taken.
    const auto lock = m_infosKeeper->readLock();
    QSet<qint64> dirty;
    bool all = false;
    KeyIndex* index = nullptr;
    {
        const QMutexLocker dirtyLock(&m_dirtyMutex);
        // The first use of a key function creates its index here, and built is still false then,
        // which forces the full walk below.
        index = &m_indexes[key];
        all = index->dirtyAll || !index->built;
        // The swap empties the shared set under the mutex: ids announced from now on collect for
        // the next check.
        dirty.swap(index->dirty);
        index->dirtyAll = false;
        index->built = true;
    }
    // Takes the id out of its old place before filing it again, since its key may have changed. If
    // record 7 moves from key A to key B, keys[7] leads to ids[A], 7 is removed there and an
    // emptied list is erased; then 7 goes into ids[B] and keys[7] becomes B.
    const auto file = [index, key](qint64 id, const AbstractDownloadPersistentInfo* info) {
        const auto old = index->keys.constFind(id);
        if (old != index->keys.cend()) {
            auto ids = index->ids.find(old.value());
            if (ids != index->ids.end()) {
                ids->removeOne(id);
                if (ids->isEmpty())
                    index->ids.erase(ids);
            }
            index->keys.erase(old);
        }
        // The record was removed: its old entry is gone and nothing replaces it.
        if (!info)
            return;
        const QByteArray k = key(*info);
        // A record with a null key stays out of the index, so no keyed check meets it.
        if (k.isNull())
            return;
        index->ids[k].append(id);
        index->keys.insert(id, k);
    };
    if (all) {
        index->ids.clear();
        index->keys.clear();
        m_infosKeeper->forEachInfoNoLock(
            [&](qint64 id, const AbstractDownloadsInfosKeeper::InfoPtr& info, const QSharedPointer<QReadWriteLock>&) {
                file(id, info.data());
            });
    } else {
        for (const qint64 id : std::as_const(dirty))
            file(id, m_infosKeeper->findNoLock(id));
    }
    // A copy, empty for an unknown key. Refiled ids are appended at the end, so the list must be
    // sorted to give the lowest id first.
    QList<qint64> ids = index->ids.value(own);
    std::sort(ids.begin(), ids.end());
    return ids;
}

AbstractDownloadAlreadyExistsChecker::~AbstractDownloadAlreadyExistsChecker() = default;

AbstractDownloadAlreadyExistsChecker::CheckResult AbstractDownloadAlreadyExistsChecker::check(
    const QSharedPointer<AbstractDownload>& newDownload, bool ignoreWithMissingFiles) const
{
    CheckResult result;
    if (!newDownload)
        return result;
    const qint64 newId = newDownload->id();
    QList<std::pair<qint64, CompareDownloadsResult>> duplicates;
    // A missing keeper or key function leaves own null, as does a function that gives no key for
    // this record; each case takes the walk in the else branch.
    const AbstractDownload::DuplicateKey key = m_infosKeeper ? newDownload->duplicateKey() : nullptr;
    const QByteArray own = key ? key(newDownload->info()) : QByteArray();
    if (!own.isNull()) {
        // In the order of their ids, as the walk below.
        const QList<qint64> candidates = candidatesOf(key, own);
        const auto lock = m_infosKeeper->readLock();
        for (const qint64 id : candidates) {
            // Only lower ids count, which also leaves out the new download itself. The lock was
            // released since the candidates were listed, so a record may be gone by now.
            const AbstractDownloadPersistentInfo* info = id < newId ? m_infosKeeper->findNoLock(id) : nullptr;
            if (!info)
                continue;
            ++m_comparisons;
            const CompareDownloadsResult answer = newDownload->compareDownloads(*info);
            if (answer == CdrSameByGuid || answer == CdrSameByGuid2)
                duplicates.append({id, answer});
            // The first duplicate settles the answer unless those with missing files are passed
            // over; then the later ones are needed too.
            if (!ignoreWithMissingFiles && !duplicates.isEmpty())
                break;
        }
    } else {
        const AbstractDownloadsSortedPersistentInfos& sorted = recordsById();
        const auto lock = sorted.readLock();
        for (const AbstractDownloadsSortedPersistentInfos::Item& item : sorted.items()) {
            if (item.id >= newId || !item.info.info())
                continue;
            ++m_comparisons;
            const CompareDownloadsResult answer = newDownload->compareDownloads(*item.info.info());
            if (answer == CdrSameByGuid || answer == CdrSameByGuid2)
                duplicates.append({item.id, answer});
            if (!ignoreWithMissingFiles && !duplicates.isEmpty())
                break;
        }
    }
    // The run-time records are read after the persistent lock is released:
    // no second lock is taken under the first.
    for (const auto& [id, answer] : std::as_const(duplicates)) {
        // With duplicates 3, 5 and 8, where only the files of 3 are missing, 3 is listed as passed
        // over, 5 becomes existingId and 8 is not looked at.
        if (ignoreWithMissingFiles && m_runTimeInfosKeeper
            && (m_runTimeInfosKeeper->info(id).flags & AbstractDownloadRunTimeInfo::FlagMissingFiles)) {
            result.downloadsWithMissingFiles.append(id);
            continue;
        }
        result.existingId = id;
        result.compareResult = answer;
        break;
    }
    return result;
}
