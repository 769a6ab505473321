#pragma once

#include "app/qt/qtabstractmodule.h"

#include <QDBusConnection>
#include <QPointer>
#include <QSharedPointer>
#include <QSystemTrayIcon>

#include <string>

class QtAppSystemNotificationsManager;
class WinUniversalAppFeatures;

// Chooses the notifications back end when it starts: while the desktop's
// notification service has an owner or can be started, the store features
// library's toasts when given, else the service itself; otherwise the tray
// icon's balloons, else none.
class QtAppSystemNotificationsModule : public QtAbstractModule
{
    Q_OBJECT
public:
    explicit QtAppSystemNotificationsModule(QObject* parent = nullptr);

    void setAppUserModelId(const std::wstring& id, WinUniversalAppFeatures* features);
    void setTrayIcon(QPointer<QSystemTrayIcon> trayIcon);
    // The bus of the notification service; the session bus unless set.
    void setNotificationsBus(const QDBusConnection& bus, int timeoutMs);
    void setAppName(const QString& appName) { m_appName = appName; }

    QSharedPointer<QtAppSystemNotificationsManager> manager() const { return m_manager; }

public slots:
    void initialize(bool init) override;

private:
    std::wstring m_toastsAppId;
    WinUniversalAppFeatures* m_storeFeatures = nullptr;
    QPointer<QSystemTrayIcon> m_trayIcon;
    QDBusConnection m_bus;
    int m_busTimeoutMs;
    QString m_appName = QStringLiteral("Veltrane");
    QSharedPointer<QtAppSystemNotificationsManager> m_manager;
};
