/*
 * Sends the stored fraction and visibility together in one D-Bus signal. New progress is sent at
 * once only while visible; otherwise it waits for the next setProgressState.
 */
#include "qt/misc/notifications/linuxapptaskbarprogressuimanager.h"

#include <QDBusMessage>
#include <QVariantMap>

LinuxAppTaskbarProgressUiManager::LinuxAppTaskbarProgressUiManager(const QDBusConnection& bus, const QString& appUri)
    : m_bus(bus), m_appUri(appUri)
{
}

void LinuxAppTaskbarProgressUiManager::setProgress(qint64 done, qint64 total)
{
    m_lastTotal = total;
    // Totals of 0 or -1 avoid the division; 50 of 200 gives 0.25, and 150 of 100 is held at 1.0.
    m_progress = total > 0 ? qBound(0.0, double(done) / double(total), 1.0) : 0.0;
    if (m_visible)
        send();
}

void LinuxAppTaskbarProgressUiManager::setProgressState(bool visible, bool second)
{
    Q_UNUSED(second);
    m_visible = visible;
    send();
}

void LinuxAppTaskbarProgressUiManager::send()
{
    if (!m_bus.isConnected())
        return;
    // The hash gives a path element of digits only, as D-Bus paths do not allow a URI's
    // punctuation.
    QDBusMessage signal = QDBusMessage::createSignal(
        QStringLiteral("/com/canonical/unity/launcherentry/%1").arg(qHash(m_appUri)),
        QStringLiteral("com.canonical.Unity.LauncherEntry"), QStringLiteral("Update"));
    const QVariantMap properties{{QStringLiteral("progress"), m_progress},
                                 {QStringLiteral("progress-visible"), m_visible}};
    signal << m_appUri << properties;
    m_bus.send(signal);
}
