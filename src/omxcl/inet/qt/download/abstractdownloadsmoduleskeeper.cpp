/*
 * Holds modules by uid in a hash, beside a separately sorted list of the uids, both guarded by one
 * mutex. Adding a module changes only the hash; onFinishedAddingModules rebuilds the list, so it
 * has to follow a batch of additions. The private overloads take the caller's lock, which lets
 * unite and subtract do a whole batch under a single lock.
 */
#include "abstractdownloadsmoduleskeeper.h"

#include "data/qt/qtunsharedcopy.h"
#include "inet/qt/download/abstractdownloadmodule.h"

#include <algorithm>

AbstractDownloadsModulesKeeper::AbstractDownloadsModulesKeeper(QObject* parent)
    : QObject(parent)
{
}

AbstractDownloadsModulesKeeper::~AbstractDownloadsModulesKeeper() = default;

void AbstractDownloadsModulesKeeper::addModule(const ModulePtr& module)
{
    const QMutexLocker lock(&m_mutex);
    addModule(module, lock);
}

// The unused lock argument shows that the caller holds m_mutex. The mutex is not recursive, so
// calling the public overload from there would deadlock.
void AbstractDownloadsModulesKeeper::addModule(const ModulePtr& module, const QMutexLocker<QMutex>&)
{
    m_modules.insert(module->uniqueId(), module);
}

void AbstractDownloadsModulesKeeper::onFinishedAddingModules()
{
    {
        const QMutexLocker lock(&m_mutex);
        onFinishedAddingModules(lock);
    }
    // Emitted after the lock's scope ends, so a directly connected slot can call back into the
    // keeper.
    emit modulesAdded();
}

void AbstractDownloadsModulesKeeper::onFinishedAddingModules(const QMutexLocker<QMutex>&)
{
    m_uids = m_modules.keys();
    // Priorities are asked once per uid rather than on every comparison.
    QHash<QString, int> priorities;
    for (auto it = m_modules.cbegin(); it != m_modules.cend(); ++it)
        priorities.insert(it.key(), it.value()->supportedSourceCheckPriority());
    // Highest first: priorities 0, 10 and 5 come out as 10, 5, 0. The sort is not stable, so uids
    // of equal priority have no promised order.
    std::sort(m_uids.begin(), m_uids.end(),
              [&](const QString& a, const QString& b) { return priorities.value(a) > priorities.value(b); });
}

bool AbstractDownloadsModulesKeeper::containsModule(const QString& uid) const
{
    const QMutexLocker lock(&m_mutex);
    return m_modules.contains(uid);
}

AbstractDownloadsModulesKeeper::ModulePtr AbstractDownloadsModulesKeeper::module(const QString& uid) const
{
    const QMutexLocker lock(&m_mutex);
    // An unknown uid gives a null pointer, which callers have to test for.
    return m_modules.value(uid);
}

QStringList AbstractDownloadsModulesKeeper::modulesUids() const
{
    const QMutexLocker lock(&m_mutex);
    return qtUnsharedCopy(m_uids);
}

QHash<QString, AbstractDownloadsModulesKeeper::ModulePtr> AbstractDownloadsModulesKeeper::modules() const
{
    const QMutexLocker lock(&m_mutex);
    return qtUnsharedCopy(m_modules);
}

void AbstractDownloadsModulesKeeper::unite(const AbstractDownloadsModulesKeeper* other)
{
    // Never hold both mutexes: the other's registry is copied first.
    const auto theirs = other->modules();
    {
        const QMutexLocker lock(&m_mutex);
        for (auto it = theirs.cbegin(); it != theirs.cend(); ++it) {
            // The module already here wins, unlike in addModule, which replaces it.
            if (!m_modules.contains(it.key()))
                addModule(it.value(), lock);
        }
        onFinishedAddingModules(lock);
    }
    emit modulesAdded();
}

void AbstractDownloadsModulesKeeper::subtract(const AbstractDownloadsModulesKeeper* other)
{
    // Copied before the lock is taken: modules() locks the other keeper's mutex, and two keepers
    // subtracting each other could otherwise block for good.
    const auto theirs = other->modules();
    const QMutexLocker lock(&m_mutex);
    for (auto it = theirs.cbegin(); it != theirs.cend(); ++it)
        m_modules.remove(it.key());
    // Rebuilds the uid list so that it no longer names the removed modules. No signal is sent, as
    // nothing was added.
    onFinishedAddingModules(lock);
}
