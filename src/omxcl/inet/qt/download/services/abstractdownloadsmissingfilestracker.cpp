/*
 * Finds out for each final download in a folder whether all its files are gone, and records the
 * answer in two run-time flags. Examinations are started by keeper signals, file system and
 * storage events, timers and direct calls, and they run in the tracker's thread between beginPass
 * and endPass. A download not yet final in a folder waits in m_pending, and one whose files cannot
 * be judged now waits in m_undecided for a change or the retry timer. Folders of downloads with
 * files present are watched. The Interest object, shared with the keepers' threads under a mutex,
 * filters out changes to downloads that wait for nothing.
 */
#include "abstractdownloadsmissingfilestracker.h"

#include "abstractdownloadsmtopshelper.h"
#include "inet/qt/download/manager/abstractdownloadsinfoskeeper.h"
#include "inet/qt/download/manager/abstractdownloadsruntimeinfoskeeper.h"
#include "qt/misc/qteasyfilesystemwatcher.h"
#include "qt/misc/qtstoragesmonitor.h"
#include "qtapplogstream.h"

#include <QDir>
#include <QMutex>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <utility>

namespace {
// The mask for each flags write: both bits are replaced together, so a stale missing bit cannot
// survive a new check.
constexpr quint64 kTrackedBits = AbstractDownloadRunTimeInfo::AllFilesMissingCheckPerformed |
                                 AbstractDownloadRunTimeInfo::MissingAllFiles;
constexpr int kExaminationsPerAnnouncement = 256;
} // namespace

// Held by shared pointer in the connected handlers as well as in the tracker, so a handler still
// running when the tracker goes has a valid mutex to lock.
struct AbstractDownloadsMissingFilesTracker::Interest
{
    QMutex mutex;
    // Pending or undecided.
    QSet<qint64> ids;
    // While examinations run every change is passed on: one that came between
    // an examination's read and the id's entry here would be lost.
    int examining = 0;
    AbstractDownloadsMissingFilesTracker* tracker = nullptr;
};

// Runs in whichever thread the keeper emits from. It drops ids nobody waits for there, which
// spares the tracker's thread an event for most unrelated changes.
void AbstractDownloadsMissingFilesTracker::passOn(Interest& interest, const QList<qint64>& ids, ChangeSlot slot)
{
    QMutexLocker locker(&interest.mutex);
    AbstractDownloadsMissingFilesTracker* const tracker = interest.tracker;
    if (!tracker)
        return;
    QList<qint64> wanted;
    if (interest.examining > 0) {
        wanted = ids;
    } else {
        for (const qint64 id : ids) {
            if (interest.ids.contains(id))
                wanted.append(id);
        }
    }
    if (wanted.isEmpty())
        return;
    if (tracker->thread() == QThread::currentThread()) {
        // The slot opens a pass, which locks this same mutex. QMutex is not recursive, so calling
        // it with the lock held would deadlock.
        locker.unlock();
        (tracker->*slot)(wanted);
        return;
    }
    // Posted under the lock: the destructor takes it before the tracker's
    // posted events go with it.
    QMetaObject::invokeMethod(
        tracker, [tracker, slot, wanted] { (tracker->*slot)(wanted); }, Qt::QueuedConnection);
}

AbstractDownloadsMissingFilesTracker::AbstractDownloadsMissingFilesTracker(
    QSharedPointer<AbstractDownloadsInfosKeeper> infosKeeper,
    QSharedPointer<AbstractDownloadsRunTimeInfosKeeper> runTimeInfos, QSharedPointer<QtEasyFileSystemWatcher> watcher,
    QSharedPointer<QtStoragesMonitor> storages, QSharedPointer<AbstractDownloadsMtOpsHelper> mtOpsHelper,
    QObject* parent)
    : QObject(parent),
      m_infosKeeper(std::move(infosKeeper)),
      m_runTimeInfos(std::move(runTimeInfos)),
      m_watcher(std::move(watcher)),
      m_storages(std::move(storages)),
      m_mtOpsHelper(std::move(mtOpsHelper)),
      m_interest(QSharedPointer<Interest>::create()),
      m_checkTimer(new QTimer(this)),
      m_retryTimer(new QTimer(this))
{
    // Queued calls by name, as in checkIds, need the list type registered under this name to copy
    // the argument.
    qRegisterMetaType<QList<qint64>>("QList<qint64>");
    m_checkTimer->setSingleShot(true);
    m_checkTimer->setInterval(CheckDelayMs);
    m_retryTimer->setSingleShot(true);
    m_retryTimer->setInterval(DefaultRetryIntervalMs);
    using Self = AbstractDownloadsMissingFilesTracker;
    using Keeper = AbstractDownloadsInfosKeeper;
    connect(m_infosKeeper.data(), &Keeper::reseted, this, &Self::checkAll);
    connect(m_infosKeeper.data(), &Keeper::added, this, &Self::onInfosAdded);
    m_interest->tracker = this;
    // The senders are the contexts, and the destructor disconnects: Qt's own
    // disconnection when a context goes frees the handler at once, though the
    // keepers' thread may be inside its emission, and that thread then calls
    // freed memory. An explicit disconnect frees it once no emission runs.
    m_interestConnections[0] = connect(
        m_infosKeeper.data(), &Keeper::changed, m_infosKeeper.data(),
        [interest = m_interest](const QList<qint64>& ids) { passOn(*interest, ids, &Self::onInfosChanged); },
        Qt::DirectConnection);
    connect(m_infosKeeper.data(), &Keeper::filesPathsOnDiskChanged, this, &Self::onInfosFilesPathsOnDiskChanged);
    connect(m_infosKeeper.data(), &Keeper::removed, this, &Self::onInfosRemoved);
    m_interestConnections[1] = connect(
        m_runTimeInfos.data(), &AbstractDownloadsRunTimeInfosKeeper::changed, m_runTimeInfos.data(),
        [interest = m_interest](const QList<qint64>& ids) { passOn(*interest, ids, &Self::onInfos2Changed); },
        Qt::DirectConnection);
    connect(m_watcher.data(), &QtEasyFileSystemWatcher::changed, this, &Self::onFsChanged);
    connect(m_storages.data(), &QtStoragesMonitor::storageMounted, this, &Self::onStorageMounted);
    connect(m_checkTimer, &QTimer::timeout, this, &Self::checkAllInsideOfPaths);
    connect(m_retryTimer, &QTimer::timeout, this, &Self::retryUndecided);
    // Queued, so the first pass starts from the event loop after construction, and the owner can
    // still call setWholePassHeld before it.
    if (!m_infosKeeper->isEmpty())
        QMetaObject::invokeMethod(this, &Self::checkAll, Qt::QueuedConnection);
}

AbstractDownloadsMissingFilesTracker::~AbstractDownloadsMissingFilesTracker()
{
    for (const QMetaObject::Connection& connection : m_interestConnections)
        disconnect(connection);
    {
        // Waits for a handler that is inside passOn and may be posting to this object. Handlers
        // that come later find a null tracker and return.
        const QMutexLocker locker(&m_interest->mutex);
        m_interest->tracker = nullptr;
    }
    // The watcher is shared: its other users keep their watches.
    for (auto it = m_watched.cbegin(); it != m_watched.cend(); ++it)
        m_watcher->unwatch(it->storageId, it->path);
}

void AbstractDownloadsMissingFilesTracker::checkAll()
{
    // While held, any number of requests is remembered as one, and setWholePassHeld(false) then
    // runs a single pass.
    if (m_wholePassHeld) {
        m_wholePassWanted = true;
        return;
    }
    checkAllInsideOfPath(QString());
}

void AbstractDownloadsMissingFilesTracker::setWholePassHeld(bool held)
{
    m_wholePassHeld = held;
    if (!held && std::exchange(m_wholePassWanted, false))
        checkAll();
}

void AbstractDownloadsMissingFilesTracker::checkIds(const QList<qint64>& ids)
{
    if (QThread::currentThread() != thread()) {
        QMetaObject::invokeMethod(this, "checkIds", Qt::QueuedConnection, Q_ARG(QList<qint64>, ids));
        return;
    }
    beginPass();
    for (qint64 id : ids)
        examineId(id);
    endPass();
}

void AbstractDownloadsMissingFilesTracker::checkId(qint64 id)
{
    if (QThread::currentThread() != thread()) {
        QMetaObject::invokeMethod(this, "checkId", Qt::QueuedConnection, Q_ARG(qint64, id));
        return;
    }
    beginPass();
    examineId(id);
    endPass();
}

void AbstractDownloadsMissingFilesTracker::examineId(qint64 id)
{
    Folder folder;
    {
        const auto lock = m_infosKeeper->readLock();
        const AbstractDownloadPersistentInfo* info = m_infosKeeper->findNoLock(id);
        if (!info)
            return;
        // The folder is copied out so that the examination, which goes to the disk, runs without
        // the keeper's lock.
        folder = folderOf(*info);
    }
    examine(id, folder);
}

AbstractDownloadsMissingFilesTracker::Folder
AbstractDownloadsMissingFilesTracker::folderOf(const AbstractDownloadPersistentInfo& info)
{
    return {info.isFinalDownload() && info.destination.type == DdtFolder, info.destination.path};
}

void AbstractDownloadsMissingFilesTracker::checkAllInsideOfPath(const QString& insideOfPath)
{
    // Only the folders are taken, in one walk under the lock: copying every
    // record made the pass at a start over many downloads cost seconds.
    beginPass();
    QList<std::pair<qint64, Folder>> folders;
    {
        const auto lock = m_infosKeeper->readLock();
        folders.reserve(m_infosKeeper->countNoLock());
        m_infosKeeper->forEachInfoNoLock([&](qint64 id, const AbstractDownloadsInfosKeeper::InfoPtr& info,
                                             const QSharedPointer<QReadWriteLock>&) {
            if (info && (insideOfPath.isEmpty() || info->destination.path.startsWith(insideOfPath)))
                folders.append({id, folderOf(*info)});
        });
    }
    for (const auto& [id, folder] : std::as_const(folders))
        examine(id, folder);
    endPass();
}

// Passes may nest. examining is raised before any record is read, so that from then on passOn lets
// every change through.
void AbstractDownloadsMissingFilesTracker::beginPass()
{
    ++m_passDepth;
    const QMutexLocker locker(&m_interest->mutex);
    ++m_interest->examining;
}

void AbstractDownloadsMissingFilesTracker::endPass()
{
    // Just the outermost pass announces and drops the folder cache, because the answers about
    // folders are good for one pass only. The examining count falls last, after each id that has
    // to wait is entered in the interest set.
    if (--m_passDepth == 0) {
        announceExamined();
        m_folderExists.clear();
    }
    const QMutexLocker locker(&m_interest->mutex);
    --m_interest->examining;
}

void AbstractDownloadsMissingFilesTracker::noteWaiting(qint64 id)
{
    const QMutexLocker locker(&m_interest->mutex);
    m_interest->ids.insert(id);
}

void AbstractDownloadsMissingFilesTracker::noteNotWaiting(qint64 id)
{
    // An id may sit in either set, and changes to it must be passed on until it has left both.
    if (m_pending.contains(id) || m_undecided.contains(id))
        return;
    const QMutexLocker locker(&m_interest->mutex);
    m_interest->ids.remove(id);
}

void AbstractDownloadsMissingFilesTracker::announceExamined()
{
    // Taken first: the announcement may bring examinations of its own.
    const QList<qint64> added = std::exchange(m_unannouncedAdded, {});
    const QList<qint64> changed = std::exchange(m_unannouncedChanged, {});
    m_runTimeInfos->announceChanges(added, changed);
}

// Ends in one of three ways: pending when the download is not final in a folder, undecided when
// the check cannot be made now, or decided, with flags written and the watch adjusted.
void AbstractDownloadsMissingFilesTracker::examine(qint64 id, const Folder& folder)
{
    if (!folder.finalInFolder) {
        m_pending.insert(id);
        noteWaiting(id);
        return;
    }
    ++m_examinations;
    bool allMissing = false;
    if (!m_mtOpsHelper->checkAllFilesMissing(id, &allMissing)) {
        // Its files may be changing: not now, but not on every pass of the loop either.
        m_undecided.insert(id);
        noteWaiting(id);
        // A running timer is not restarted, so a steady flow of undecided downloads cannot keep
        // putting off the retry.
        if (!m_retryTimer->isActive())
            m_retryTimer->start();
        return;
    }
    m_undecided.remove(id);
    noteNotWaiting(id);
    const quint64 newFlags =
        allMissing ? kTrackedBits : quint64(AbstractDownloadRunTimeInfo::AllFilesMissingCheckPerformed);
    // The two lists collect what the write added or changed, to be announced together later.
    const quint64 previous =
        m_runTimeInfos->updateFlags(id, newFlags, kTrackedBits, m_unannouncedAdded, m_unannouncedChanged);
    // Outside a pass the result is announced at once. Within one, 1000 examinations that each add
    // one entry are announced after 256, 512 and 768, and endPass announces the other 232.
    if (m_passDepth == 0 || m_unannouncedAdded.size() + m_unannouncedChanged.size() >= kExaminationsPerAnnouncement)
        announceExamined();
    if (previous != newFlags && bool(previous & AbstractDownloadRunTimeInfo::MissingAllFiles) != allMissing)
        OMX_LOG(4, 0x1) << "[AbstractDownloadsMissingFilesTracker]: " << id << " missing all files: "
                        << (allMissing ? 1 : 0);
    // With all files missing the watch is dropped, as it is when the folder does not exist.
    const bool watch = !allMissing && folderExists(folder.path);
    updateWatched(id, folder.path, watch);
}

bool AbstractDownloadsMissingFilesTracker::folderExists(const QString& path)
{
    // Within a pass most downloads share a few folders: each is asked once.
    if (m_passDepth == 0)
        return QDir(path).exists();
    const auto it = m_folderExists.constFind(path);
    if (it != m_folderExists.cend())
        return *it;
    const bool exists = QDir(path).exists();
    m_folderExists.insert(path, exists);
    return exists;
}

// Brings the watch of one download to the wanted state. Nothing happens if it already matches; a
// watch on a different path is ended first and a new one then made.
void AbstractDownloadsMissingFilesTracker::updateWatched(qint64 id, const QString& path, bool watch)
{
    const auto it = m_watched.constFind(id);
    const bool watched = it != m_watched.cend();
    if (watch == watched) {
        if (!watch || it->path == path)
            return;
        updateWatched(id, QString(), false);
    }
    if (watch) {
        // The storage id returned by watch is kept with the path, because unwatch needs both.
        m_watched.insert(id, {m_watcher->watch(path, 0), path});
        return;
    }
    const WatchedFolder folder = m_watched.take(id);
    m_watcher->unwatch(folder.storageId, folder.path);
}

void AbstractDownloadsMissingFilesTracker::onFsChanged(const QString& path)
{
    scheduleCheckPath(path);
}

void AbstractDownloadsMissingFilesTracker::onStorageMounted(int id, bool mounted, const QString& rootPath)
{
    Q_UNUSED(id)
    Q_UNUSED(mounted)
    scheduleCheckPath(rootPath);
}

void AbstractDownloadsMissingFilesTracker::scheduleCheckPath(const QString& path)
{
    // Restarted even for a path already listed, so the check runs once events have been quiet for
    // the whole delay.
    m_checkTimer->start();
    const auto place = std::lower_bound(m_pathsToCheck.cbegin(), m_pathsToCheck.cend(), path);
    if (place != m_pathsToCheck.cend() && *place == path)
        return;
    // A prefix sorts before any longer text that begins with it, so entries from place onwards
    // need no look. With /d/a listed, /d/a/x is dropped, because checkAllInsideOfPath tests the
    // same prefix and covers it.
    for (auto before = m_pathsToCheck.cbegin(); before != place; ++before) {
        if (path.startsWith(*before))
            return;
    }
    m_pathsToCheck.append(path);
    std::sort(m_pathsToCheck.begin(), m_pathsToCheck.end());
}

void AbstractDownloadsMissingFilesTracker::checkAllInsideOfPaths()
{
    // The list is emptied first, so paths scheduled during these checks start a new one.
    const QStringList paths = std::exchange(m_pathsToCheck, {});
    for (const QString& path : paths)
        checkAllInsideOfPath(path);
}

void AbstractDownloadsMissingFilesTracker::onInfosAdded(const QList<qint64>& ids)
{
    beginPass();
    for (qint64 id : ids)
        examineId(id);
    endPass();
}

void AbstractDownloadsMissingFilesTracker::examinePendingAgain(const QList<qint64>& ids)
{
    beginPass();
    for (qint64 id : ids) {
        if (m_pending.remove(id)) {
            examineId(id);
            // examineId may have put the id back in m_pending or m_undecided, and then it stays of
            // interest. If the record is gone examineId returns early, and this call is what
            // clears the id.
            noteNotWaiting(id);
        }
    }
    endPass();
}

void AbstractDownloadsMissingFilesTracker::onInfosChanged(const QList<qint64>& ids)
{
    examinePendingAgain(ids);
}

void AbstractDownloadsMissingFilesTracker::onInfos2Changed(const QList<qint64>& ids)
{
    // The outer pass joins both steps, so they share one folder cache and one closing
    // announcement.
    beginPass();
    examinePendingAgain(ids);
    // An undecided download whose lock went, or whose file operations ended, is decided now.
    for (qint64 id : ids) {
        if (!m_undecided.contains(id))
            continue;
        const AbstractDownloadRunTimeInfo info = m_runTimeInfos->info(id);
        if (info.lockReason.isEmpty() && !(info.flags & AbstractDownloadRunTimeInfo::PerformingFilesOperations))
            examineId(id);
    }
    endPass();
}

void AbstractDownloadsMissingFilesTracker::onInfosFilesPathsOnDiskChanged(const QList<qint64>& ids)
{
    for (qint64 id : ids) {
        // Just an existing watch is moved to the current path. Starting one is left to examine,
        // which knows whether the files are there.
        if (!m_watched.contains(id))
            continue;
        const AbstractDownloadPersistentInfo info = m_infosKeeper->info(id);
        if (!info.files.isEmpty())
            updateWatched(id, info.destination.path, true);
    }
}

void AbstractDownloadsMissingFilesTracker::onInfosRemoved(const QList<qint64>& ids)
{
    for (qint64 id : ids) {
        m_pending.remove(id);
        m_undecided.remove(id);
        // Must follow the two removals, since it keeps an id that is still in either set.
        noteNotWaiting(id);
        updateWatched(id, QString(), false);
    }
}

void AbstractDownloadsMissingFilesTracker::retryUndecided()
{
    // The set is swapped out because examine inserts into m_undecided while this loop runs. A
    // download that still cannot be judged goes back in and starts the timer again.
    const QSet<qint64> ids = std::exchange(m_undecided, {});
    beginPass();
    for (qint64 id : ids) {
        examineId(id);
        noteNotWaiting(id);
    }
    endPass();
}
