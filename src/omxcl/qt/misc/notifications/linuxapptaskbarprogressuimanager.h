#pragma once

#include "qt/misc/notifications/appprogressuimanager.h"

#include <QDBusConnection>
#include <QString>

// Progress through the launcher-entry signal that docks and task bars read
// (com.canonical.Unity.LauncherEntry.Update). An indeterminate progress shows 0.
class LinuxAppTaskbarProgressUiManager : public AppProgressUiManager
{
public:
    explicit LinuxAppTaskbarProgressUiManager(const QDBusConnection& bus = QDBusConnection::sessionBus(),
                                              const QString& appUri = QStringLiteral("application://vlt.desktop"));

    void setProgress(qint64 done, qint64 total) override;
    void setProgressState(bool visible, bool second) override;

private:
    void send();

    QDBusConnection m_bus;
    QString m_appUri;
    qint64 m_lastTotal = 0;
    double m_progress = 0;
    bool m_visible = false;
};
