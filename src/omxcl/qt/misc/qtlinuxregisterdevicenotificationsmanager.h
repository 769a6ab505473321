#pragma once

#include <QHash>
#include <QObject>
#include <QSharedPointer>

class QtForbiddenStoragesManager;
class QtStoragesMonitor;

// Keeps the storages whose removal the program follows: those mounted and not
// forbidden. Linux asks nobody before a volume goes, so a registration is only
// the storage's root, by which a later unmount report finds its storage.
class QtLinuxRegisterDeviceNotificationsManager : public QObject
{
    Q_OBJECT
public:
    QtLinuxRegisterDeviceNotificationsManager(QSharedPointer<QtStoragesMonitor> storages,
                                              QSharedPointer<QtForbiddenStoragesManager> forbidden,
                                              QObject* parent = nullptr);
    ~QtLinuxRegisterDeviceNotificationsManager() override;

    // The storage registered with this root, -1 when none.
    int storageIdByNotification(const QString& rootPath) const;
    bool isRegistered(int id) const { return m_registrations.contains(id); }

public slots:
    void onStorageMounted(int id, bool mounted, QString rootPath);
    void onForbiddenStoragesChanged(int id, bool isForbidden);

private:
    void registerStorage(int id, const QString& rootPath);
    void unregisterStorage(int id);

    QSharedPointer<QtStoragesMonitor> m_storages;
    QSharedPointer<QtForbiddenStoragesManager> m_forbidden;
    QHash<int, QString> m_registrations;
};
