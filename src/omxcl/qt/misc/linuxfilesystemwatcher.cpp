/*
 * Turns the kernel's inotify events into per-root signals in three stages. Events read from the
 * descriptor are mapped from watch number to folder, then to the roots that hold it, and the roots
 * are collected in sets. A single-shot timer empties the sets and emits the signals. The slots
 * that add or remove paths post themselves to the object's thread, because the roots, sets and
 * both hashes have no lock. The two hashes are inverse views of the watches, so an entry added to
 * one goes into the other too.
 */
#include "qt/misc/linuxfilesystemwatcher.h"

#include "fs/qt/utils.h"
#include "qtapplogstream.h"

#include <QDirIterator>
#include <QFileInfo>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>

#include <sys/inotify.h>
#include <unistd.h>

namespace {
// Names only, as with the other platforms' watchers: no content or attribute changes.
constexpr uint32_t WatchMask = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF
    | IN_ONLYDIR | IN_DONT_FOLLOW;
}

LinuxFileSystemWatcher::LinuxFileSystemWatcher(QObject* parent)
    : AbstractFileSystemWatcher(parent), m_pollTimer(new QTimer(this))
{
    // The read loop in onInotifyReadable ends only when a read returns nothing, so a blocking
    // descriptor would hang the thread there.
    m_fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (m_fd >= 0) {
        m_notifier = new QSocketNotifier(m_fd, QSocketNotifier::Read, this);
        connect(m_notifier, &QSocketNotifier::activated, this, &LinuxFileSystemWatcher::onInotifyReadable);
    } else {
        OMX_LOG_DEFAULT << "[LinuxFileSystemWatcher]: inotify is not available";
    }
    // Started by the first event of a burst: an idle watcher never wakes its thread.
    m_pollTimer->setInterval(100);
    m_pollTimer->setSingleShot(true);
    connect(m_pollTimer, &QTimer::timeout, this, &LinuxFileSystemWatcher::checkChanges);
}

LinuxFileSystemWatcher::~LinuxFileSystemWatcher()
{
    // The notifier goes before the descriptor is closed, so that it does not observe a closed or
    // reused number.
    delete m_notifier;
    if (m_fd >= 0)
        ::close(m_fd);
}

// Touches the timer directly instead of posting itself, so call it on the object's thread.
void LinuxFileSystemWatcher::setPollInterval(int msec)
{
    m_pollTimer->setInterval(msec);
}

void LinuxFileSystemWatcher::addPath(QString path)
{
    if (QThread::currentThread() != thread()) {
        QMetaObject::invokeMethod(this, "addPath", Qt::QueuedConnection, Q_ARG(QString, path));
        return;
    }
    if (path.isEmpty() || m_fd < 0 || m_roots.contains(path))
        return;
    // Order matters: adding /a/b after /a records nothing, while adding /a after /a/b keeps both
    // as roots and reports a change in the inner folder for both.
    for (const QString& root : std::as_const(m_roots)) {
        if (isPathInside(path, root))
            return; // covered by that watch
    }
    // The root is watched here and not in watchTree, so that a failure leaves no root recorded.
    const int wd = inotify_add_watch(m_fd, QFile::encodeName(path).constData(), WatchMask);
    if (wd < 0)
        return; // a later addPath tries again
    m_roots.append(path);
    m_folderByWatch.insert(wd, path);
    m_watchByFolder.insert(path, wd);
    watchTree(path);
}

void LinuxFileSystemWatcher::addPaths(QStringList paths)
{
    if (QThread::currentThread() != thread()) {
        QMetaObject::invokeMethod(this, "addPaths", Qt::QueuedConnection, Q_ARG(QStringList, paths));
        return;
    }
    for (const QString& p : std::as_const(paths))
        addPath(p);
}

void LinuxFileSystemWatcher::removePath(QString path)
{
    if (QThread::currentThread() != thread()) {
        QMetaObject::invokeMethod(this, "removePath", Qt::QueuedConnection, Q_ARG(QString, path));
        return;
    }
    if (m_roots.contains(path))
        dropRoot(path, false);
}

void LinuxFileSystemWatcher::removePaths(QStringList paths)
{
    if (QThread::currentThread() != thread()) {
        QMetaObject::invokeMethod(this, "removePaths", Qt::QueuedConnection, Q_ARG(QStringList, paths));
        return;
    }
    for (const QString& p : std::as_const(paths))
        removePath(p);
}

void LinuxFileSystemWatcher::watchTree(const QString& folder)
{
    const auto add = [this](const QString& f) {
        const int wd = inotify_add_watch(m_fd, QFile::encodeName(f).constData(), WatchMask);
        if (wd >= 0) {
            m_folderByWatch.insert(wd, f);
            m_watchByFolder.insert(f, wd);
        }
    };
    // The folder is watched before its content is listed: a subfolder created during the scan is
    // then either listed or announced by an event. For a directory that already has a watch
    // inotify returns the same number, so scanning again doubles nothing.
    if (!m_watchByFolder.contains(folder))
        add(folder);
    QDirIterator it(folder, QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        if (!it.fileInfo().isSymLink())
            add(it.filePath());
    }
}

void LinuxFileSystemWatcher::markChanged(const QString& folder)
{
    for (const QString& root : std::as_const(m_roots)) {
        if (isPathInside(folder, root))
            m_changedRoots.insert(root);
    }
}

void LinuxFileSystemWatcher::onInotifyReadable()
{
    // The records are read in place through a cast, which needs the alignment of inotify_event.
    alignas(inotify_event) char buffer[64 * 1024];
    for (;;) {
        const ssize_t n = ::read(m_fd, buffer, sizeof buffer);
        if (n <= 0)
            break;
        for (ssize_t offset = 0; offset < n;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + offset);
            // Advances before the checks below, so that each continue moves on to the next record.
            // With a 16-byte header and len 16, the step is 32 bytes.
            offset += ssize_t(sizeof(inotify_event) + event->len);
            // Events were lost and the record names no folder, so every root counts as changed.
            if (event->mask & IN_Q_OVERFLOW) {
                for (const QString& root : std::as_const(m_roots))
                    m_changedRoots.insert(root);
                continue;
            }
            const QString folder = m_folderByWatch.value(event->wd);
            // Events still queued for a watch that dropRoot has removed end here.
            if (folder.isEmpty())
                continue;
            // The kernel has ended this watch and its number must not be resolved any more. The
            // local copy of the folder still serves the steps below.
            if (event->mask & IN_IGNORED) {
                m_folderByWatch.remove(event->wd);
                m_watchByFolder.remove(folder);
            }
            const bool isRoot = m_roots.contains(folder);
            if (isRoot && (event->mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED)))
                m_endedRoots.insert(folder);
            // A folder that is moved in can already hold subfolders, and a new one may have gained
            // some by now, so the whole tree is scanned.
            if ((event->mask & IN_ISDIR) && (event->mask & (IN_CREATE | IN_MOVED_TO)) && event->len > 0)
                watchTree(folder + QLatin1Char('/') + QFile::decodeName(event->name));
            markChanged(folder);
        }
    }
    // A running timer is not restarted, as steady events would then postpone the report without
    // end. At 100 ms, events at 0 and 90 are both reported at 100.
    if ((!m_changedRoots.isEmpty() || !m_endedRoots.isEmpty()) && !m_pollTimer->isActive())
        m_pollTimer->start();
}

// With ended set, a pending change survives for checkChanges to emit after pathRemoved; a removal
// by the caller discards it.
void LinuxFileSystemWatcher::dropRoot(const QString& root, bool ended)
{
    // Must precede the loop, whose shared test may count only the remaining roots: dropping /a
    // keeps the watches that /a/b still needs.
    m_roots.removeAll(root);
    if (!ended)
        m_changedRoots.remove(root);
    for (auto it = m_watchByFolder.begin(); it != m_watchByFolder.end();) {
        const bool mine = isPathInside(it.key(), root);
        const bool shared = std::any_of(m_roots.cbegin(), m_roots.cend(),
                                        [&](const QString& other) { return isPathInside(it.key(), other); });
        if (mine && !shared) {
            inotify_rm_watch(m_fd, it.value());
            m_folderByWatch.remove(it.value());
            it = m_watchByFolder.erase(it);
        } else {
            ++it;
        }
    }
    // Without this, a root removed and added again within one interval would be dropped for its
    // old ending.
    m_endedRoots.remove(root);
    emit pathRemoved(root);
}

void LinuxFileSystemWatcher::checkChanges()
{
    // A watch that ended by itself is removed, and its folder is still reported
    // once so that its users look again.
    const QSet<QString> ended = std::exchange(m_endedRoots, {});
    // Works on a local copy, since slots may add or remove paths meanwhile; hence also the check
    // that the root still exists.
    for (const QString& root : ended) {
        if (m_roots.contains(root))
            dropRoot(root, true);
    }
    // Taken only after the ended roots are dropped, so that a root removed by a pathRemoved slot
    // is no longer reported.
    const QSet<QString> changed = std::exchange(m_changedRoots, {});
    for (const QString& root : changed)
        emit this->changed(root);
}
