/*
 * Finds a process on the accessibility bus by its pid and searches its object tree with blocking
 * D-Bus calls. The constructor asks the session bus for the accessibility bus's address and
 * connects there. Each query first turns the pid into a bus name, then runs a visitor over the
 * tree through walk(), which stops at the first object the visitor accepts. Nothing is cached
 * between queries, so each one sees the tree as it is at that time, and an absent process or
 * object gives an empty or false result.
 */
#include "e2eaccessibility.h"

#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusReply>
#include <QDBusVariant>

#include <atomic>

namespace {

constexpr char AtspiAccessible[] = "org.a11y.atspi.Accessible";
constexpr char AtspiRoot[] = "/org/a11y/atspi/accessible/root";
// Limits one call, not a whole walk, which makes at least one call per object visited.
constexpr int AtspiCallMs = 5000;
// A bound for a tree gone wrong (a cycle or an endless model).
constexpr int AtspiMaxObjects = 20000;

// An object's address as AT-SPI sends it: the bus name of its owner and its path there.
struct AtspiRef
{
    QString service;
    QDBusObjectPath path;
};

// The fields have to be read in the order they travel, service before path, inside one structure.
const QDBusArgument& operator>>(const QDBusArgument& argument, AtspiRef& ref)
{
    argument.beginStructure();
    argument >> ref.service >> ref.path;
    argument.endStructure();
    return argument;
}

// Type registration needs this writer beside the reader, though the calls here only receive
// references.
QDBusArgument& operator<<(QDBusArgument& argument, const AtspiRef& ref)
{
    argument.beginStructure();
    argument << ref.service << ref.path;
    argument.endStructure();
    return argument;
}

// Qt keeps connections by name for the whole process, and reusing a name would return the existing
// connection. The first object gets e2e-session-1 and e2e-a11y-2.
int nextConnectionNumber()
{
    static std::atomic<int> number{0};
    return ++number;
}

QString accessibilityBusAddress(const QDBusConnection& session)
{
    const QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"), QStringLiteral("org.a11y.Bus"),
        QStringLiteral("GetAddress"));
    // Waits longer than the tree calls do, as the accessibility bus may have to be started first.
    const QDBusReply<QString> reply = session.call(call, QDBus::Block, 20000);
    return reply.isValid() ? reply.value() : QString();
}

} // namespace

// Stands outside the unnamed namespace because the macro specializes a Qt template, which has to
// happen at global scope.
Q_DECLARE_METATYPE(AtspiRef)

E2eAccessibility::E2eAccessibility(const QString& sessionBusAddress)
    : m_sessionName(QStringLiteral("e2e-session-%1").arg(nextConnectionNumber())),
      m_busName(QStringLiteral("e2e-a11y-%1").arg(nextConnectionNumber())),
      m_bus(QDBusConnection::connectToBus(
          accessibilityBusAddress(QDBusConnection::connectToBus(sessionBusAddress, m_sessionName)), m_busName))
{
    // Both the single reference and its list must be registered before a GetChildren reply can be
    // read as a list of references.
    qDBusRegisterMetaType<AtspiRef>();
    qDBusRegisterMetaType<QList<AtspiRef>>();
}

E2eAccessibility::~E2eAccessibility()
{
    // Named connections stay open until closed by name, and the session one is remembered here
    // only by its name.
    QDBusConnection::disconnectFromBus(m_busName);
    QDBusConnection::disconnectFromBus(m_sessionName);
}

QString E2eAccessibility::serviceOf(qint64 pid) const
{
    if (!m_bus.isConnected())
        return {};
    const QStringList names = m_bus.interface()->registeredServiceNames().value();
    for (const QString& name : names) {
        // Only unique names such as ":1.7" are considered; well-known names are aliases of them.
        // walk() later compares the owners of children with this name.
        if (name.startsWith(QLatin1Char(':')) && m_bus.interface()->servicePid(name).value() == uint(pid))
            return name;
    }
    return {};
}

E2eAccessibility::Found E2eAccessibility::walk(const QString& service, const Visit& visit) const
{
    QList<QString> pending{QString::fromLatin1(AtspiRoot)};
    int visited = 0;
    // The counter is raised before the comparison, so at most 19999 objects are visited.
    while (!pending.isEmpty() && ++visited < AtspiMaxObjects) {
        const QString path = pending.takeFirst();
        QDBusMessage nameCall = QDBusMessage::createMethodCall(
            service, path, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
        nameCall << QString::fromLatin1(AtspiAccessible) << QStringLiteral("Name");
        const QDBusReply<QDBusVariant> name = m_bus.call(nameCall, QDBus::Block, AtspiCallMs);
        // An object whose name can't be read is still visited, with an empty name, and its
        // children are still looked at.
        if (visit(path, name.isValid() ? name.value().variant().toString() : QString()))
            return {service, path};
        const QDBusMessage childrenCall = QDBusMessage::createMethodCall(
            service, path, QString::fromLatin1(AtspiAccessible), QStringLiteral("GetChildren"));
        const QDBusReply<QList<AtspiRef>> children = m_bus.call(childrenCall, QDBus::Block, AtspiCallMs);
        // An object that gives no children list, perhaps because it has just gone, ends its own
        // branch but not the walk.
        if (!children.isValid())
            continue;
        // Depth first: a child's subtree before its next sibling.
        QList<QString> next;
        for (const AtspiRef& child : children.value())
            if (child.service == service)
                next.append(child.path.path());
        // With B and C pending, A's children A1 and A2 go in front: A1, A2, B, C.
        pending = next + pending;
    }
    return {};
}

QStringList E2eAccessibility::namesOf(qint64 pid) const
{
    const QString service = serviceOf(pid);
    if (service.isEmpty())
        return {};
    QStringList found;
    walk(service, [&](const QString&, const QString& name) {
        if (!name.isEmpty())
            found.append(name);
        // Never stops the walk, so the whole tree is collected, repeated names included.
        return false;
    });
    return found;
}

E2eAccessibility::Found E2eAccessibility::find(qint64 pid, const QString& name, const QString& role) const
{
    const QString service = serviceOf(pid);
    if (service.isEmpty())
        return {};
    return walk(service, [&](const QString& path, const QString& objectName) {
        if (objectName != name)
            return false;
        // The role costs another call, so it is asked only of objects whose name matches, and not
        // at all when any role will do.
        if (role.isEmpty())
            return true;
        const QDBusMessage roleCall = QDBusMessage::createMethodCall(
            service, path, QString::fromLatin1(AtspiAccessible), QStringLiteral("GetRoleName"));
        const QDBusReply<QString> roleName = m_bus.call(roleCall, QDBus::Block, AtspiCallMs);
        return roleName.isValid() && roleName.value() == role;
    });
}

bool E2eAccessibility::press(qint64 pid, const QString& name, const QString& role) const
{
    const Found found = find(pid, name, role);
    if (found.path.isEmpty())
        return false;
    QDBusMessage call = QDBusMessage::createMethodCall(
        found.service, found.path, QStringLiteral("org.a11y.atspi.Action"), QStringLiteral("DoAction"));
    // The index of the action; actions are counted from 0.
    call << 0;
    const QDBusReply<bool> done = m_bus.call(call, QDBus::Block, AtspiCallMs);
    return done.isValid() && done.value();
}

QRect E2eAccessibility::extentsOf(qint64 pid, const QString& name, const QString& role) const
{
    const Found found = find(pid, name, role);
    if (found.path.isEmpty())
        return {};
    QDBusMessage call = QDBusMessage::createMethodCall(found.service, found.path,
                                                       QStringLiteral("org.a11y.atspi.Component"),
                                                       QStringLiteral("GetExtents"));
    // Must be unsigned: the method's signature takes a uint32, and a plain 0 would be sent as an
    // int32.
    call << uint(0); // screen coordinates
    const QDBusMessage reply = m_bus.call(call, QDBus::Block, AtspiCallMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return {};
    // The four numbers arrive wrapped in one structure, which has to be opened before they can be
    // read.
    const QDBusArgument argument = reply.arguments().constFirst().value<QDBusArgument>();
    int x = 0, y = 0, width = 0, height = 0;
    argument.beginStructure();
    argument >> x >> y >> width >> height;
    argument.endStructure();
    return QRect(x, y, width, height);
}

// Does its own matching instead of using find(), which would stop at the first match even if it is
// hidden. A rejected candidate returns false, so the walk goes on to the next. Unlike in find(),
// an empty role is no wildcard here.
QRect E2eAccessibility::extentsOfShowing(qint64 pid, const QString& name, const QString& role) const
{
    const QString service = serviceOf(pid);
    if (service.isEmpty())
        return {};
    QRect extents;
    walk(service, [&](const QString& path, const QString& objectName) {
        if (objectName != name)
            return false;
        const QDBusReply<QString> roleName = m_bus.call(
            QDBusMessage::createMethodCall(service, path, QString::fromLatin1(AtspiAccessible),
                                           QStringLiteral("GetRoleName")),
            QDBus::Block, AtspiCallMs);
        if (!roleName.isValid() || roleName.value() != role)
            return false;
        // AT-SPI's state set: two words of bits, "showing" is bit 25.
        const QDBusMessage state = m_bus.call(
            QDBusMessage::createMethodCall(service, path, QString::fromLatin1(AtspiAccessible),
                                           QStringLiteral("GetState")),
            QDBus::Block, AtspiCallMs);
        if (state.type() != QDBusMessage::ReplyMessage || state.arguments().isEmpty())
            return false;
        QList<uint> words;
        state.arguments().constFirst().value<QDBusArgument>() >> words;
        // Bit 25 lies in the first 32-bit word, so the second is not needed.
        if (words.isEmpty() || !(words.constFirst() & (1u << 25)))
            return false;
        QDBusMessage call = QDBusMessage::createMethodCall(service, path, QStringLiteral("org.a11y.atspi.Component"),
                                                           QStringLiteral("GetExtents"));
        call << uint(0); // screen coordinates
        const QDBusMessage reply = m_bus.call(call, QDBus::Block, AtspiCallMs);
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
            return false;
        const QDBusArgument argument = reply.arguments().constFirst().value<QDBusArgument>();
        int x = 0, y = 0, width = 0, height = 0;
        argument.beginStructure();
        argument >> x >> y >> width >> height;
        argument.endStructure();
        extents = QRect(x, y, width, height);
        // A showing object without area does not end the search; a later match overwrites its
        // rectangle.
        return !extents.isEmpty();
    });
    return extents;
}
