/*
 * Tracks which plug-in each download belongs to, through the module that handles the download. Two
 * hashes mirror each other, download to plug-in and plug-in to downloads, and must be changed
 * together under m_mutex, which lets the getters be called from other threads. Changes of module
 * update single entries, removed downloads are dropped, and a reset of the tracker rebuilds both
 * hashes. The cache of module owners is used outside the mutex by the slots, which run on this
 * object's own thread.
 */
#include "pluginsdownloadstracker.h"

#include "appabstractpluginmanager.h"
#include "appabstractpluginsmanager.h"
#include "data/qt/qtunsharedcopy.h"
#include "inet/qt/download/manager/abstractdownloadsinfoskeeper.h"
#include "inet/qt/download/manager/abstractdownloadstracker.h"

#include <QMutexLocker>

PluginsDownloadsTracker::PluginsDownloadsTracker(QSharedPointer<AbstractDownloadsInfosKeeper> infosKeeper,
                                                 QSharedPointer<AbstractDownloadsTracker> downloadsTracker,
                                                 QSharedPointer<AppAbstractPluginsManager> pluginsManager,
                                                 QObject* parent)
    : QObject(parent), m_infosKeeper(std::move(infosKeeper)), m_downloadsTracker(std::move(downloadsTracker)),
      m_pluginsManager(std::move(pluginsManager))
{
    // Lets the id lists travel through queued connections between threads.
    qRegisterMetaType<QList<qint64>>();
    // The slots call the plug-ins manager directly, so this object moves to its thread. Qt cannot
    // move an object that has a parent, hence the first condition.
    if (!parent && m_pluginsManager->thread() != thread())
        moveToThread(m_pluginsManager->thread());
    connect(m_downloadsTracker.data(), &AbstractDownloadsTracker::downloadsModulesUuidsChanged, this,
            &PluginsDownloadsTracker::onDownloadsModulesUuidsChanged);
    connect(m_infosKeeper.data(), &AbstractDownloadsInfosKeeper::removed, this,
            &PluginsDownloadsTracker::onInfosRemoved);
    connect(m_downloadsTracker.data(), &AbstractDownloadsTracker::wasReset, this,
            &PluginsDownloadsTracker::onWasReset);
    // A plug-in installed or loaded while running owns modules that were
    // looked up before as nobody's.
    connect(m_pluginsManager.data(), &AppAbstractPluginsManager::pluginAdded, this,
            &PluginsDownloadsTracker::forgetCachedMisses);
    connect(m_pluginsManager.data(), &AppAbstractPluginsManager::pluginStateChanged, this,
            &PluginsDownloadsTracker::forgetCachedMisses);
    bool anyTracked = false;
    m_downloadsTracker->readIdSets([&anyTracked](const auto& sets) { anyTracked = !sets.all.isEmpty(); });
    // Downloads tracked before this object was made have sent their signals already, so the hashes
    // are built once from the present state. Queued, so it runs on this object's thread and not
    // inside the constructor.
    if (!m_infosKeeper->isEmpty() && anyTracked)
        QMetaObject::invokeMethod(this, "onWasReset", Qt::QueuedConnection);
}

PluginsDownloadsTracker::~PluginsDownloadsTracker() = default;

QHash<qint64, QString> PluginsDownloadsTracker::pluginOfDownloads() const
{
    QMutexLocker lock(&m_mutex);
    return qtUnsharedCopy(m_pluginOfDownload);
}

QHash<QString, QSet<qint64>> PluginsDownloadsTracker::downloadsOfPlugins() const
{
    QMutexLocker lock(&m_mutex);
    return qtUnsharedCopy(m_downloadsOfPlugin);
}

QString PluginsDownloadsTracker::pluginOfModule(const QString& moduleUid)
{
    if (moduleUid.isEmpty())
        return {};
    // A cached empty uuid is an answer too: it says that no plug-in has the module, and saves
    // asking every manager again.
    const auto cached = m_pluginOfModule.constFind(moduleUid);
    if (cached != m_pluginOfModule.cend())
        return *cached;
    QString result;
    for (const QString& uuid : m_pluginsManager->pluginsUuids()) {
        const auto manager = m_pluginsManager->pluginManager(uuid);
        if (manager && manager->downloadsModulesUids().contains(moduleUid)) {
            result = uuid;
            break;
        }
    }
    m_pluginOfModule.insert(moduleUid, result);
    return result;
}

// Only the misses go; owners already found stay cached. Without this a module looked up before its
// plug-in was loaded would stay nobody's.
void PluginsDownloadsTracker::forgetCachedMisses()
{
    m_pluginOfModule.removeIf([](const auto& entry) { return entry.value().isEmpty(); });
}

void PluginsDownloadsTracker::onDownloadsModulesUuidsChanged(QList<qint64> ids)
{
    // Looked up in the tracker's by-module sets under its lock: no map of every
    // download per change, and no copy of the sets read while it writes them.
    const QList<QString> modules = m_downloadsTracker->moduleUidsOf(ids);
    QList<qint64> changed;
    for (qsizetype i = 0; i < ids.size(); ++i) {
        const qint64 id = ids.at(i);
        const QString& moduleUid = modules.at(i);
        // A download without a module keeps whatever entry it has.
        if (moduleUid.isEmpty())
            continue;
        // Looked up before the lock is taken, so no plug-in manager is called with m_mutex held.
        const QString pluginUuid = pluginOfModule(moduleUid);
        QMutexLocker lock(&m_mutex);
        if (pluginUuid.isEmpty()) {
            // The module belongs to no plug-in, so the download leaves its former one. It is
            // reported only if it had one.
            const QString previous = m_pluginOfDownload.take(id);
            if (!previous.isEmpty()) {
                m_downloadsOfPlugin[previous].remove(id);
                changed.append(id);
            }
            continue;
        }
        const auto it = m_pluginOfDownload.constFind(id);
        // Copied out, because the insert below overwrites the value and may invalidate the
        // iterator.
        const QString previous = it != m_pluginOfDownload.cend() ? *it : QString();
        if (previous == pluginUuid)
            continue;
        // When download 7 goes from plug-in "a" to "b", its entry becomes "b", 7 leaves the set of
        // "a" and joins that of "b", and 7 is reported.
        m_pluginOfDownload.insert(id, pluginUuid);
        if (!previous.isEmpty())
            m_downloadsOfPlugin[previous].remove(id);
        m_downloadsOfPlugin[pluginUuid].insert(id);
        changed.append(id);
    }
    // The lock lasts for one pass of the loop, so it is free here and a listener may call the
    // getters without a deadlock.
    if (!changed.isEmpty())
        emit belongsToPluginChanged(changed);
}

void PluginsDownloadsTracker::onInfosRemoved(QList<qint64> ids)
{
    QMutexLocker lock(&m_mutex);
    for (const qint64 id : ids) {
        const QString previous = m_pluginOfDownload.take(id);
        // The set stays in the hash even when its last id goes, so a plug-in can be listed with no
        // downloads.
        if (!previous.isEmpty())
            m_downloadsOfPlugin[previous].remove(id);
    }
}

void PluginsDownloadsTracker::onWasReset()
{
    // The plug-ins' modules first: their managers are not asked under the tracker's lock.
    QList<std::pair<QString, QStringList>> modulesOfPlugins;
    for (const QString& uuid : m_pluginsManager->pluginsUuids()) {
        if (const auto manager = m_pluginsManager->pluginManager(uuid))
            modulesOfPlugins.append({uuid, manager->downloadsModulesUids()});
    }
    // Built aside and swapped in at the end, so a reader gets the old state or the new one and
    // never a half-filled one.
    QHash<qint64, QString> pluginOfDownload;
    QHash<QString, QSet<qint64>> downloadsOfPlugin;
    m_downloadsTracker->readModuleUidIds([&](const QHash<QString, QSet<qint64>>& idsOfModule) {
        for (const auto& [uuid, moduleUids] : modulesOfPlugins) {
            for (const QString& moduleUid : moduleUids) {
                // A module without downloads gives an empty set and adds nothing.
                for (const qint64 id : idsOfModule.value(moduleUid)) {
                    pluginOfDownload.insert(id, uuid);
                    downloadsOfPlugin[uuid].insert(id);
                }
            }
        }
    });
    // Taken only after the tracker's read is over, so the two locks are not held together here.
    // Declared after the local hashes, it is released before they free the old contents.
    QMutexLocker lock(&m_mutex);
    m_pluginOfDownload.swap(pluginOfDownload);
    m_downloadsOfPlugin.swap(downloadsOfPlugin);
}
