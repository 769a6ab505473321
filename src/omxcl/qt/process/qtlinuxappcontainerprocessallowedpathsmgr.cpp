/*
 * Counts which process objects use which path and calls the backend when a path gains its first
 * user or has been unused long enough. A path in the tables is either in use, with a mask and a
 * user count, or pending revocation, with a mask and a time. Registering moves it to the first
 * state, and the last unregistering or destruction moves it to the second. A timer then sweeps the
 * pending ones, and one mutex guards all the tables.
 */
#include "qt/process/qtlinuxappcontainerprocessallowedpathsmgr.h"

#include "qt/process/abstractallowedpathsbackend.h"

#include <QThread>
#include <QTimer>

QtLinuxAppContainerProcessAllowedPathsMgr::QtLinuxAppContainerProcessAllowedPathsMgr(
    QSharedPointer<AbstractAllowedPathsBackend> backend, QObject* parent, Clock clock)
    : QObject(parent)
    , m_backend(std::move(backend))
    , m_clock(std::move(clock))
    , m_cleanupTimer(new QTimer(this))
{
    // The lambda shares ownership of the timer, so the clock works for as long as a copy of it
    // exists.
    if (!m_clock) {
        auto started = QSharedPointer<QElapsedTimer>::create();
        started->start();
        m_clock = [started] { return started->elapsed(); };
    }
    m_cleanupTimer->setInterval(kCleanupIntervalMs);
    connect(m_cleanupTimer, &QTimer::timeout, this, &QtLinuxAppContainerProcessAllowedPathsMgr::cleanupCache);
}

QtLinuxAppContainerProcessAllowedPathsMgr::~QtLinuxAppContainerProcessAllowedPathsMgr()
{
    QMutexLocker lock(&m_mutex);
    // The process objects may outlive us; they must not call back into a dead manager.
    for (QObject* p : m_processPaths.uniqueKeys())
        disconnect(p, nullptr, this, nullptr);
    // No path is in both maps, so each one is revoked once, pending or not.
    for (auto it = m_pathUsers.cbegin(); it != m_pathUsers.cend(); ++it)
        m_backend->revoke(it.key());
    for (auto it = m_pendingRevocations.cbegin(); it != m_pendingRevocations.cend(); ++it)
        m_backend->revoke(it.key());
}

bool QtLinuxAppContainerProcessAllowedPathsMgr::registerProcessObject(QObject* process, const QString& path,
                                                                     quint32 accessMask)
{
    if (!process)
        return false;
    QMutexLocker lock(&m_mutex);
    if (m_processPaths.contains(process, path))
        return true;

    const auto granted = m_grantedAccess.constFind(path);
    if (granted != m_grantedAccess.cend()) {
        // A path in use keeps the rights of its first grant; asking for others fails and changes
        // nothing.
        if (granted.value() != accessMask)
            return false;
    } else {
        const auto pending = m_pendingRevocations.find(path);
        if (pending != m_pendingRevocations.end() && pending->accessMask == accessMask) {
            // The earlier grant is still in place.
            m_pendingRevocations.erase(pending);
        } else {
            // A pending grant with other rights is replaced, not silently widened or narrowed.
            if (pending != m_pendingRevocations.end()) {
                m_pendingRevocations.erase(pending);
                m_backend->revoke(path);
            }
            if (!m_backend->grant(path, accessMask))
                return false;
        }
        m_grantedAccess.insert(path, accessMask);
    }

    // Connected at the first path only. The direct connection clears the entries during
    // destruction, before the address can be reused by another object.
    if (!m_processPaths.contains(process))
        connect(process, &QObject::destroyed, this, &QtLinuxAppContainerProcessAllowedPathsMgr::unregisterProcessObject,
                Qt::DirectConnection);
    m_processPaths.insert(process, path);
    m_pathUsers[path] += 1;
    return true;
}

void QtLinuxAppContainerProcessAllowedPathsMgr::unregisterProcessObject(QObject* p)
{
    QMutexLocker lock(&m_mutex);
    const QStringList paths = m_processPaths.values(p);
    m_processPaths.remove(p);
    bool becamePending = false;
    for (const QString& path : paths) {
        auto users = m_pathUsers.find(path);
        if (users == m_pathUsers.end())
            continue;
        if (--users.value() > 0)
            continue;
        m_pathUsers.erase(users);
        // take() removes the mask from the granted table as it moves into the pending entry, which
        // a later registration compares against.
        m_pendingRevocations.insert(path, PendingRevocation{m_clock(), m_grantedAccess.take(path)});
        becamePending = true;
    }
    if (becamePending)
        startCleanupTimer();
}

void QtLinuxAppContainerProcessAllowedPathsMgr::startCleanupTimer()
{
    // A QTimer may only be started from its own thread, while a process object can be destroyed in
    // another one; that case is queued.
    if (QThread::currentThread() == thread()) {
        if (!m_cleanupTimer->isActive())
            m_cleanupTimer->start();
        return;
    }
    QMetaObject::invokeMethod(this, [this] {
        if (!m_cleanupTimer->isActive())
            m_cleanupTimer->start();
    }, Qt::QueuedConnection);
}

void QtLinuxAppContainerProcessAllowedPathsMgr::cleanupCache()
{
    QMutexLocker lock(&m_mutex);
    const qint64 now = m_clock();
    for (auto it = m_pendingRevocations.begin(); it != m_pendingRevocations.end();) {
        // A path released at 1000 is revoked by the sweep at 31050, being 30050 old; one released
        // at 20000 is then 11050 old and waits for the next sweep.
        if (now - it->since >= kRevokeAfterMs) {
            m_backend->revoke(it.key());
            it = m_pendingRevocations.erase(it);
        } else {
            ++it;
        }
    }
    if (m_pendingRevocations.isEmpty())
        m_cleanupTimer->stop();
}
