#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QSharedPointer>
#include <functional>

#include "os/power/logindsleepinhibitor.h"

class QtToggleSwitchObject;

// While the shutdown guard is on, holds a logind "block" inhibitor for
// shutdown, so that the desktop's shutdown dialog names the operations.
// Without logind there is one log line and nothing else.
class LinuxAppShutdownInhibitor : public QObject
{
    Q_OBJECT

public:
    using MessageFn = std::function<QString()>;

    LinuxAppShutdownInhibitor(QSharedPointer<QtToggleSwitchObject> guard, MessageFn message,
                              const QDBusConnection& bus = QDBusConnection::systemBus(), QObject* parent = nullptr);

    bool isHeld() const { return m_inhibitor.isHeld(); }

public slots:
    // Also when the quit was confirmed: the program is going to end anyway.
    void release();

private slots:
    void onGuardChanged();

private:
    QSharedPointer<QtToggleSwitchObject> m_guard;
    MessageFn m_message;
    LogindSleepInhibitor m_inhibitor;
    // What the guard said last, so that only its changes are logged.
    bool m_guardOn = false;
};
