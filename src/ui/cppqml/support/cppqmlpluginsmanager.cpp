/*
 * Relays a plug-ins manager to QML. The manager's signals are connected to signals of the same
 * names here, and the slots and the name and icon lookups are passed down to it. Each of those
 * methods checks for a null manager first and then does nothing or returns an empty value. No
 * plug-in data is kept here, so QML learns of a change from a signal and asks again by uuid.
 */
#include "cppqmlpluginsmanager.h"

#include "appuipluginsmanager.h"

CppQmlPluginsManager::CppQmlPluginsManager(QSharedPointer<AppUiPluginsManager> manager, QObject* parent)
    : QObject(parent), m_manager(std::move(manager))
{
    if (!m_manager)
        return;
    const AppUiPluginsManager* source = m_manager.data();
    // These are automatic connections: a signal emitted in another thread is queued and arrives in
    // this object's own thread, in the order it was emitted.
    connect(source, &AppUiPluginsManager::wasReset, this, &CppQmlPluginsManager::wasReset);
    connect(source, &AppUiPluginsManager::pluginAdded, this, &CppQmlPluginsManager::pluginAdded);
    connect(source, &AppUiPluginsManager::pluginChanged, this, &CppQmlPluginsManager::pluginChanged);
    connect(source, &AppUiPluginsManager::pluginRemoved, this, &CppQmlPluginsManager::pluginRemoved);
    connect(source, &AppUiPluginsManager::installerDangerousPermissions, this,
            &CppQmlPluginsManager::installerDangerousPermissions);
    connect(source, &AppUiPluginsManager::installerMissingComponents, this,
            &CppQmlPluginsManager::installerMissingComponents);
    connect(source, &AppUiPluginsManager::installerError, this, &CppQmlPluginsManager::installerError);
    // The first reset runs in the manager's thread and may have come before
    // the connection above; told again, it only fills the same table twice.
    if (m_manager->wasFilled())
        QMetaObject::invokeMethod(this, &CppQmlPluginsManager::wasReset, Qt::QueuedConnection);
}

QString CppQmlPluginsManager::pluginName(const QString& uuid) const
{
    // Read anew at each call; QML sees a changed name only if it asks again, for example on
    // pluginChanged.
    return m_manager ? m_manager->pluginInfo(uuid).name : QString();
}

QUrl CppQmlPluginsManager::pluginIcon(const QString& uuid) const
{
    return m_manager ? m_manager->pluginInfo(uuid).icon : QUrl();
}

void CppQmlPluginsManager::installPlugin(QString distributivePath)
{
    if (m_manager)
        m_manager->installPlugin(distributivePath);
}

void CppQmlPluginsManager::uninstallPlugin(QString uuid)
{
    if (m_manager)
        m_manager->uninstallPlugin(uuid);
}

void CppQmlPluginsManager::acceptDangerousPermissions(QString path, bool accept)
{
    // A refusal is passed on as well as a consent, so the manager hears of both.
    if (m_manager)
        m_manager->acceptDangerousPermissions(path, accept);
}
