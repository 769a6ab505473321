/*
 * Plays a D-Bus service whose replies a test scripts in advance. The setters fill two tables, one
 * of answer functions and one of property values, both keyed by interface and member.
 * handleMessage() logs each method call, then tries the answers, then the properties for a
 * Properties.Get, and last falls back to an error. Replies go out on the connection the call came
 * in on, signals on the service's own.
 */
#include "testdbusservice.h"

#include <QAtomicInt>
#include <QDBusVariant>

namespace {
// Setters and lookups must build keys the same way: "org.a.B" and "Ping" give "org.a.B.Ping".
QString key(const QString& interface, const QString& member)
{
    return interface + QLatin1Char('.') + member;
}

// connectToBus() returns the existing connection for a name already in use, so each service needs
// a new name to get a connection of its own.
QString nextConnectionName()
{
    static QAtomicInt counter;
    return QStringLiteral("TestDBusService%1").arg(counter.fetchAndAddRelaxed(1));
}
}

TestDBusService::TestDBusService(const QString& service, const QString& path, QObject* parent)
    : QDBusVirtualObject(parent), m_service(service), m_path(path), m_connectionName(nextConnectionName()),
      m_connection(QDBusConnection::connectToBus(QDBusConnection::SessionBus, m_connectionName))
{
    // The object is registered before the service name, so a client that sees the name appear
    // already finds the object. A failed step skips the ones after it.
    m_registered = m_connection.isConnected() && m_connection.registerVirtualObject(m_path, this) &&
                   m_connection.registerService(m_service);
}

TestDBusService::~TestDBusService()
{
    if (m_connection.isConnected()) {
        m_connection.unregisterService(m_service);
        m_connection.unregisterObject(m_path);
    }
    QDBusConnection::disconnectFromBus(m_connectionName);
}

void TestDBusService::setAnswer(const QString& interface, const QString& member, Answer answer)
{
    m_answers.insert(key(interface, member), std::move(answer));
}

void TestDBusService::setReply(const QString& interface, const QString& member, const QVariantList& values)
{
    // The reply is built per call because createReply() takes the sender and serial from the call
    // it answers.
    setAnswer(interface, member, [values](const QDBusMessage& call) { return call.createReply(values); });
}

void TestDBusService::setError(const QString& interface, const QString& member, const QString& errorName,
                               const QString& text)
{
    setAnswer(interface, member,
              [errorName, text](const QDBusMessage& call) { return call.createErrorReply(errorName, text); });
}

void TestDBusService::setSilent(const QString& interface, const QString& member)
{
    // A default-constructed message has the type InvalidMessage, which handleMessage() takes as
    // the sign to send nothing.
    setAnswer(interface, member, [](const QDBusMessage&) { return QDBusMessage(); });
}

// Changes just what Get returns. No PropertiesChanged goes out; a test that needs one sends it
// with emitSignal().
void TestDBusService::setDBusProperty(const QString& interface, const QString& name, const QVariant& value)
{
    m_properties.insert(key(interface, name), value);
}

void TestDBusService::removeDBusProperty(const QString& interface, const QString& name)
{
    m_properties.remove(key(interface, name));
}

void TestDBusService::emitSignal(const QString& interface, const QString& name, const QVariantList& arguments)
{
    QDBusMessage signal = QDBusMessage::createSignal(m_path, interface, name);
    signal.setArguments(arguments);
    m_connection.send(signal);
}

QList<TestDBusService::Call> TestDBusService::calls(const QString& member) const
{
    QList<Call> matching;
    for (const Call& call : m_calls) {
        if (call.member == member)
            matching.append(call);
    }
    return matching;
}

QString TestDBusService::introspect(const QString&) const
{
    return QString();
}

bool TestDBusService::handleMessage(const QDBusMessage& message, const QDBusConnection& connection)
{
    if (message.type() != QDBusMessage::MethodCallMessage)
        return false;
    // Logged before an answer is looked up, so silent and unknown calls show up in calls() too.
    m_calls.append({message.interface(), message.member(), message.arguments()});
    QDBusMessage reply;
    // Scripted answers win over properties: one set for Properties.Get itself takes over the Get
    // calls for all properties.
    const auto answer = m_answers.constFind(key(message.interface(), message.member()));
    if (answer != m_answers.cend()) {
        reply = answer.value()(message);
        // Returning true marks the call as handled; false would give it back to Qt as unhandled
        // instead of leaving the caller waiting.
        if (reply.type() == QDBusMessage::InvalidMessage)
            return true;  // silent
    } else if (message.interface() == QLatin1String("org.freedesktop.DBus.Properties") &&
               message.member() == QLatin1String("Get") && message.arguments().size() == 2) {
        // The key comes from the arguments, not from the message's own interface: Get("org.a.B",
        // "State") looks up "org.a.B.State".
        const QString property = key(message.arguments()[0].toString(), message.arguments()[1].toString());
        // Get is declared to return a variant, hence the QDBusVariant around the value.
        reply = m_properties.contains(property)
                    ? message.createReply(QVariant::fromValue(QDBusVariant(m_properties.value(property))))
                    : message.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.UnknownProperty"),
                                               property);
    } else {
        // GetAll and Set of the Properties interface end up here as well unless a test gave them
        // an answer.
        reply = message.createErrorReply(QDBusError::UnknownMethod, key(message.interface(), message.member()));
    }
    connection.send(reply);
    return true;
}
