/*
 * Keeps a copy of the plug-ins' versions under a mutex, so that other threads can read it without
 * asking the manager, which is asked in its own thread. The constructor connects the signals
 * before it fills the table, so a plug-in added in between is not missed; from then on each signal
 * updates or removes one entry. The manager is asked before the lock is taken, and the lock covers
 * only the table.
 */
#include "appabstractpluginsinfoshelper.h"

#include "appabstractplugininfo.h"
#include "appabstractpluginmanager.h"
#include "appabstractpluginsmanager.h"

#include <QMetaObject>
#include <QMutexLocker>
#include <QThread>

AppAbstractPluginsInfosHelper::AppAbstractPluginsInfosHelper(QWeakPointer<AppAbstractPluginsManager> pluginsManager,
                                                             QObject* parent)
    : QObject(parent), m_pluginsManager(std::move(pluginsManager))
{
    const QSharedPointer<AppAbstractPluginsManager> manager = m_pluginsManager.toStrongRef();
    if (!manager)
        return;
    // Direct: the slots run in the manager's thread, where asking it is safe.
    connect(manager.data(), &AppAbstractPluginsManager::pluginAdded, this, &AppAbstractPluginsInfosHelper::onPluginAdded,
            Qt::DirectConnection);
    connect(manager.data(), &AppAbstractPluginsManager::pluginInfoChanged, this,
            &AppAbstractPluginsInfosHelper::onPluginChanged, Qt::DirectConnection);
    connect(manager.data(), &AppAbstractPluginsManager::pluginStateChanged, this,
            &AppAbstractPluginsInfosHelper::onPluginChanged, Qt::DirectConnection);
    connect(manager.data(), &AppAbstractPluginsManager::pluginRemoved, this,
            &AppAbstractPluginsInfosHelper::onPluginRemoved, Qt::DirectConnection);
    // A blocking queued call to the current thread would deadlock, hence the direct call. In the
    // other case the manager's thread must be running its event loop, or the constructor does not
    // return.
    if (manager->thread() == QThread::currentThread())
        reset();
    else
        QMetaObject::invokeMethod(manager.data(), [this] { reset(); }, Qt::BlockingQueuedConnection);
}

AppAbstractPluginsInfosHelper::~AppAbstractPluginsInfosHelper() = default;

QString AppAbstractPluginsInfosHelper::pluginVersion(const QString& uuid) const
{
    QMutexLocker lock(&m_mutex);
    return m_versions.value(uuid);
}

QStringList AppAbstractPluginsInfosHelper::pluginsUuids() const
{
    QMutexLocker lock(&m_mutex);
    return m_versions.keys();
}

QString AppAbstractPluginsInfosHelper::versionOf(const QString& uuid) const
{
    const QSharedPointer<AppAbstractPluginsManager> manager = m_pluginsManager.toStrongRef();
    if (!manager)
        return {};
    const QSharedPointer<AppAbstractPluginManager> plugin = manager->pluginManager(uuid);
    if (!plugin || !plugin->info())
        return {};
    return plugin->info()->version();
}

void AppAbstractPluginsInfosHelper::reset()
{
    QMap<QString, QString> versions;
    if (const QSharedPointer<AppAbstractPluginsManager> manager = m_pluginsManager.toStrongRef()) {
        for (const QString& uuid : manager->pluginsUuids())
            versions.insert(uuid, versionOf(uuid));
    }
    // The finished table goes in as a whole, so readers see the old one or the new one.
    QMutexLocker lock(&m_mutex);
    m_versions = std::move(versions);
}

void AppAbstractPluginsInfosHelper::onPluginAdded(QString uuid)
{
    onPluginChanged(std::move(uuid));
}

void AppAbstractPluginsInfosHelper::onPluginChanged(QString uuid)
{
    const QString version = versionOf(uuid);
    QMutexLocker lock(&m_mutex);
    // Adds or replaces. When no version can be had, the entry is an empty string, and the uuid is
    // still listed by pluginsUuids().
    m_versions.insert(uuid, version);
}

void AppAbstractPluginsInfosHelper::onPluginRemoved(QString uuid)
{
    QMutexLocker lock(&m_mutex);
    m_versions.remove(uuid);
}
