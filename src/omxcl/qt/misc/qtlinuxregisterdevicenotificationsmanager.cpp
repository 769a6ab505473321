/*
 * Maps storage ids to root paths for storages that are mounted and not forbidden. The constructor
 * fills the map from the monitor, and the two slots then keep it current; the class connects
 * nothing itself, so its owner has to wire them. The map has no lock, so calls belong in one
 * thread.
 */
#include "qt/misc/qtlinuxregisterdevicenotificationsmanager.h"

#include "qt/misc/qtforbiddenstoragesmanager.h"
#include "qt/misc/qtstoragesmonitor.h"

QtLinuxRegisterDeviceNotificationsManager::QtLinuxRegisterDeviceNotificationsManager(
    QSharedPointer<QtStoragesMonitor> storages, QSharedPointer<QtForbiddenStoragesManager> forbidden,
    QObject* parent)
    : QObject(parent), m_storages(std::move(storages)), m_forbidden(std::move(forbidden))
{
    const QMap<int, QStorageInfo> mounted = m_storages->storages(false);
    for (auto it = mounted.cbegin(); it != mounted.cend(); ++it) {
        // A storage skipped here can still enter later, through onForbiddenStoragesChanged().
        if (!m_forbidden->isForbidden(it.key()))
            registerStorage(it.key(), it->rootPath());
    }
}

QtLinuxRegisterDeviceNotificationsManager::~QtLinuxRegisterDeviceNotificationsManager()
{
    // keys() returns a copy, so the hash can be altered inside the loop.
    const QList<int> ids = m_registrations.keys();
    for (int id : ids)
        unregisterStorage(id);
}

void QtLinuxRegisterDeviceNotificationsManager::registerStorage(int id, const QString& rootPath)
{
    // The first root stays: a repeated mount report changes nothing until the id is unregistered.
    if (m_registrations.contains(id) || rootPath.isEmpty())
        return;
    m_registrations.insert(id, rootPath);
}

void QtLinuxRegisterDeviceNotificationsManager::unregisterStorage(int id)
{
    m_registrations.remove(id);
}

int QtLinuxRegisterDeviceNotificationsManager::storageIdByNotification(const QString& rootPath) const
{
    // Searches by value, since the hash is keyed by id.
    for (auto it = m_registrations.cbegin(); it != m_registrations.cend(); ++it) {
        if (it.value() == rootPath)
            return it.key();
    }
    return -1;
}

void QtLinuxRegisterDeviceNotificationsManager::onStorageMounted(int id, bool mounted, QString rootPath)
{
    // After this the root is no longer found, so whoever needs the id of an unmounted root must
    // call storageIdByNotification() first.
    if (!mounted)
        unregisterStorage(id);
    else if (!m_forbidden->isForbidden(id))
        registerStorage(id, rootPath);
}

void QtLinuxRegisterDeviceNotificationsManager::onForbiddenStoragesChanged(int id, bool isForbidden)
{
    if (isForbidden) {
        unregisterStorage(id);
        return;
    }
    // A storage may have been unmounted while it was forbidden, so the monitor is asked before it
    // is registered again.
    if (!m_registrations.contains(id) && m_storages->hasStorage(id))
        registerStorage(id, m_storages->storageInfo(id).rootPath());
}
