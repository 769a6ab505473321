#pragma once

#include <QDBusMessage>

// The login manager's D-Bus names, shared by the power back ends.
namespace LogindNames {
// Never the bus's 25 s default: a hanging logind must not hold a thread.
constexpr int DefaultTimeoutMs = 3000;

inline QDBusMessage managerCall(const QString& member)
{
    return QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.login1"),
                                          QStringLiteral("/org/freedesktop/login1"),
                                          QStringLiteral("org.freedesktop.login1.Manager"), member);
}
}
