/*
 * Asks the desktop's settings portal over D-Bus for the colour scheme and turns the answer into a
 * QtSystemTheme value. Each call to theme() blocks its thread until the reply comes or the timeout
 * passes, and nothing is cached. A failure on the way, from a closed bus to a value of the wrong
 * type, ends in Unknown.
 */
#include "qt/misc/qtsystemthememanager.h"

#include <QDBusMessage>
#include <QDBusVariant>

namespace {
// The facade asks from the main thread: never the bus's 25 s default.
constexpr int PortalTimeoutMs = 1000;

// Peels at most three layers; a value nested deeper comes back still wrapped and then fails the
// type check in theme().
QVariant unwrapVariant(QVariant value)
{
    // The portal answers v, and the value sits in a second variant.
    for (int depth = 0; depth < 3 && value.metaType() == QMetaType::fromType<QDBusVariant>(); ++depth)
        value = value.value<QDBusVariant>().variant();
    return value;
}
}

QtSystemThemeManager::QtSystemThemeManager(QObject* parent)
    : QtSystemThemeManager(QDBusConnection::sessionBus(), PortalTimeoutMs, parent)
{
}

QtSystemThemeManager::QtSystemThemeManager(const QDBusConnection& bus, int timeoutMs, QObject* parent)
    : QObject(parent), m_bus(bus), m_timeoutMs(timeoutMs)
{
}

QtSystemTheme::Theme QtSystemThemeManager::theme() const
{
    if (!m_bus.isConnected())
        return QtSystemTheme::Unknown;
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.portal.Desktop"), QStringLiteral("/org/freedesktop/portal/desktop"),
        QStringLiteral("org.freedesktop.portal.Settings"), QStringLiteral("Read"));
    call << QStringLiteral("org.freedesktop.appearance") << QStringLiteral("color-scheme");
    const QDBusMessage reply = m_bus.call(call, QDBus::Block, m_timeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() != 1)
        return QtSystemTheme::Unknown;
    const QVariant value = unwrapVariant(reply.arguments().first());
    if (value.metaType().id() != QMetaType::UInt)
        return QtSystemTheme::Unknown;
    // The portal's numbers are crossed with the enum's: 1 means Dark, which is 2 in the enum, so a
    // plain cast would swap the two.
    switch (value.toUInt()) {
    case 1:
        return QtSystemTheme::Dark;
    case 2:
        return QtSystemTheme::Light;
    default:
        return QtSystemTheme::Unknown;
    }
}
