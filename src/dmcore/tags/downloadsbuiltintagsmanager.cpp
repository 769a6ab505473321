/*
 * Derives a fixed set of tags for downloads from their records and keeps two mirrored indexes,
 * download to tags and tag to downloads, in step with the records keeper. A reset rebuilds both
 * indexes in one pass; records added, changed or removed later are applied as differences against
 * the stored lists. Queries and later updates wait for that pass before they take the mutex, since
 * the pass needs the mutex to publish its result. The editing half of the interface does nothing.
 */
#include "downloadsbuiltintagsmanager.h"

#include "data/qt/qtunsharedcopy.h"
#include "inet/qt/download/abstractdownloadsui.h"
#include "inet/qt/download/manager/abstractdownloadsinfoskeeper.h"

#include <QMutexLocker>
#include <algorithm>
#include <iterator>

namespace {
const QString torrentModuleUid = QStringLiteral("downloadstorrent");
constexpr int createdByNewDownloadsRequest = 1;

// Elements of the first ascending list that the second lacks.
QList<int> builtInTagsMissingFrom(const QList<int>& from, const QList<int>& other)
{
    // Both inputs must be ascending, or set_difference gives wrong results. From {-3, -1} against
    // {-4, -1} the result is {-3}; with the arguments swapped it is {-4}.
    QList<int> result;
    std::set_difference(from.cbegin(), from.cend(), other.cbegin(), other.cend(), std::back_inserter(result));
    return result;
}
} // namespace

DownloadsBuiltInTagsManager::DownloadsBuiltInTagsManager(QSharedPointer<AbstractDownloadsInfosKeeper> infos,
                                                         QObject* parent)
    : AbstractDownloadsTagsManager(parent), m_infos(std::move(infos)),
      m_tags({{TorrentTag, {QStringLiteral("Torrent"), QString()}},
              {VideoTag, {QStringLiteral("Video"), QString()}},
              {MusicTag, {QStringLiteral("Music"), QString()}}})
{
    connect(m_infos.data(), &AbstractDownloadsInfosKeeper::added, this, &DownloadsBuiltInTagsManager::onInfosAdded);
    connect(m_infos.data(), &AbstractDownloadsInfosKeeper::changed, this,
            &DownloadsBuiltInTagsManager::onInfosChanged);
    connect(m_infos.data(), &AbstractDownloadsInfosKeeper::removed, this,
            &DownloadsBuiltInTagsManager::onInfosRemoved);
    connect(m_infos.data(), &AbstractDownloadsInfosKeeper::reseted, this,
            &DownloadsBuiltInTagsManager::onInfosReseted);
    // Records loaded before the connections above were made are not announced again, so they are
    // read here.
    if (!m_infos->isEmpty())
        onInfosReseted();
}

DownloadsBuiltInTagsManager::~DownloadsBuiltInTagsManager() = default;

QHash<int, QtTagInfo> DownloadsBuiltInTagsManager::tags() const
{
    return m_tags;
}

bool DownloadsBuiltInTagsManager::hasTag(int id) const
{
    return m_tags.contains(id);
}

QtTagInfo DownloadsBuiltInTagsManager::tag(int id) const
{
    return m_tags.value(id);
}

bool DownloadsBuiltInTagsManager::isTagReadOnly(int) const
{
    return true;
}

int DownloadsBuiltInTagsManager::acquireNextTagId()
{
    return 0;
}

void DownloadsBuiltInTagsManager::addTag(int, const QtTagInfo&)
{
}

void DownloadsBuiltInTagsManager::changeTag(int, const QtTagInfo&)
{
}

void DownloadsBuiltInTagsManager::removeTag(int)
{
}

QHash<qint64, QList<int>> DownloadsBuiltInTagsManager::downloadsTags() const
{
    // Wait before locking: the pass takes the mutex to swap its maps in, so waiting with the mutex
    // held would never end.
    m_resetPass.wait();
    QMutexLocker lock(&m_mutex);
    return qtUnsharedCopy(m_downloadsTags);
}

QList<int> DownloadsBuiltInTagsManager::downloadTags(qint64 downloadId) const
{
    m_resetPass.wait();
    QMutexLocker lock(&m_mutex);
    return qtUnsharedCopy(m_downloadsTags.value(downloadId));
}

void DownloadsBuiltInTagsManager::changeDownloadsTag(const QList<qint64>&, int, bool)
{
}

QSet<qint64> DownloadsBuiltInTagsManager::downloadsIdsWithTag(int tagId) const
{
    m_resetPass.wait();
    QMutexLocker lock(&m_mutex);
    return qtUnsharedCopy(m_downloadsByTag.value(tagId));
}

QList<int> DownloadsBuiltInTagsManager::tagsOfDownload(qint64 id) const
{
    // A record missing from the keeper yields an empty list, which onInfosChanged treats like a
    // record that meets no rule.
    const auto* info = m_infos->findNoLock(id);
    return info ? tagsOfInfo(*info) : QList<int>();
}

QList<int> DownloadsBuiltInTagsManager::tagsOfInfo(const AbstractDownloadPersistentInfo& info)
{
    if (info.createdBy != createdByNewDownloadsRequest)
        return {};
    QList<int> result;
    // The order of the appends keeps the list ascending, as builtInTagsMissingFrom needs: -4 or -3
    // first, then -1. Music and Video exclude each other, because allFilesType holds a single
    // value.
    if (info.allFilesType == AbstractDownloadsUi::AudioFile)
        result.append(MusicTag);
    else if (info.allFilesType == AbstractDownloadsUi::VideoFile)
        result.append(VideoTag);
    if (info.moduleUid == torrentModuleUid)
        result.append(TorrentTag);
    return result;
}

// A walk over every record at each start, which nothing reads before the
// window's first page: it runs beside the engine's other reset listeners.
void DownloadsBuiltInTagsManager::onInfosReseted()
{
    const QSharedPointer<AbstractDownloadsInfosKeeper> infos = m_infos;
    // The first function supplies the keeper's read lock that the body relies on, as
    // forEachInfoNoLock takes none itself.
    m_resetPass.start([infos] { return infos->readLock(); }, [this, infos] {
        QHash<qint64, QList<int>> downloadsTags;
        QHash<int, QSet<qint64>> downloadsByTag;
        infos->forEachInfoNoLock([&](qint64 id, const auto& info, const auto&) {
            const QList<int> tags = tagsOfInfo(*info);
            // Untagged downloads get no entry, so an id found in m_downloadsTags has at least one
            // tag.
            if (tags.isEmpty())
                return;
            downloadsTags.insert(id, tags);
            for (int tag : tags)
                downloadsByTag[tag].insert(id);
        });
        // The mutex is held just for the swaps, so no reader sees half-built maps. The lock is
        // declared after the local maps and so is released before the old contents are freed.
        QMutexLocker lock(&m_mutex);
        m_downloadsTags.swap(downloadsTags);
        m_downloadsByTag.swap(downloadsByTag);
    });
    // Sent without waiting for the pass; a listener that queries at once blocks in wait() until
    // the new maps are in.
    emit reseted();
}

void DownloadsBuiltInTagsManager::onInfosAdded(QList<qint64> ids)
{
    onInfosChanged(std::move(ids));
}

void DownloadsBuiltInTagsManager::onInfosChanged(QList<qint64> ids)
{
    // Without this wait the pass could swap its maps in over the changes made below, and the
    // comparison would use lists from before the reset.
    m_resetPass.wait();
    QList<qint64> changedIds;
    QSet<int> changedTags;
    {
        const auto keeperLock = m_infos->readLock();
        QMutexLocker lock(&m_mutex);
        for (qint64 id : std::as_const(ids)) {
            const QList<int> newTags = tagsOfDownload(id);
            const auto current = m_downloadsTags.constFind(id);
            if (current == m_downloadsTags.cend() && newTags.isEmpty())
                continue;
            const QList<int> oldTags = current == m_downloadsTags.cend() ? QList<int>() : *current;
            if (oldTags == newTags)
                continue;
            changedIds.append(id);
            if (newTags.isEmpty()) {
                forgetDownload(id, changedTags);
                continue;
            }
            // For {-3, -1} turning into {-4, -1}, the id leaves the set of -3 and joins that of
            // -4; tag -1 is neither touched nor reported.
            for (int tag : builtInTagsMissingFrom(oldTags, newTags)) {
                m_downloadsByTag[tag].remove(id);
                changedTags.insert(tag);
            }
            for (int tag : builtInTagsMissingFrom(newTags, oldTags)) {
                m_downloadsByTag[tag].insert(id);
                changedTags.insert(tag);
            }
            m_downloadsTags.insert(id, newTags);
        }
    }
    emitChanges(changedIds, changedTags);
}

void DownloadsBuiltInTagsManager::onInfosRemoved(QList<qint64> ids)
{
    QList<qint64> changedIds;
    QSet<int> changedTags;
    {
        // The records are gone: the keeper's lock guards nothing of ours.
        m_resetPass.wait();
        QMutexLocker lock(&m_mutex);
        for (qint64 id : std::as_const(ids)) {
            if (!m_downloadsTags.contains(id))
                continue;
            changedIds.append(id);
            forgetDownload(id, changedTags);
        }
    }
    emitChanges(changedIds, changedTags);
}

void DownloadsBuiltInTagsManager::forgetDownload(qint64 id, QSet<int>& changedTags)
{
    const QList<int> former = m_downloadsTags.take(id);
    for (int tag : former) {
        // The set may stay behind empty; downloadsIdsWithTag answers the same for an empty set and
        // a missing one.
        m_downloadsByTag[tag].remove(id);
        changedTags.insert(tag);
    }
}

void DownloadsBuiltInTagsManager::emitChanges(const QList<qint64>& changedIds, const QSet<int>& changedTags)
{
    // Tags are collected just for ids already in changedIds, so an empty list means there are no
    // tags to report either.
    if (changedIds.isEmpty())
        return;
    emit downloadsTagsChanged(changedIds);
    for (int tag : changedTags)
        emit downloadsIdsWithTagChanged(tag);
}
