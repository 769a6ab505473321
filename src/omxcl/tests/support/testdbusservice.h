#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QHash>
#include <QList>
#include <QVariant>
#include <functional>

// A stand-in for a system service on a private session bus: owns a name on a
// connection of its own, records every call to its object path, answers from
// a table (values, errors, or no answer at all, for a service that hangs)
// and emits signals. Unknown calls get an UnknownMethod error.
class TestDBusService : public QDBusVirtualObject
{
    Q_OBJECT
public:
    struct Call
    {
        QString interface;
        QString member;
        QVariantList arguments;
    };
    using Answer = std::function<QDBusMessage(const QDBusMessage& call)>;

    // Connects to the session bus and registers `service` with an object at `path`.
    TestDBusService(const QString& service, const QString& path, QObject* parent = nullptr);
    ~TestDBusService() override;

    bool isRegistered() const { return m_registered; }
    QDBusConnection connection() const { return m_connection; }

    // A call of interface.member answered with these values.
    void setReply(const QString& interface, const QString& member, const QVariantList& values);
    void setError(const QString& interface, const QString& member, const QString& errorName,
                  const QString& text = QString());
    // Never answered: the caller runs into its timeout.
    void setSilent(const QString& interface, const QString& member);
    void setAnswer(const QString& interface, const QString& member, Answer answer);
    // org.freedesktop.DBus.Properties.Get of interface.name gives the value, as a variant.
    void setDBusProperty(const QString& interface, const QString& name, const QVariant& value);
    void removeDBusProperty(const QString& interface, const QString& name);

    void emitSignal(const QString& interface, const QString& name, const QVariantList& arguments);

    QList<Call> calls() const { return m_calls; }
    QList<Call> calls(const QString& member) const;
    void clearCalls() { m_calls.clear(); }

    QString introspect(const QString& path) const override;
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override;

private:
    QString m_service;
    QString m_path;
    QString m_connectionName;
    QDBusConnection m_connection;
    bool m_registered = false;
    QHash<QString, Answer> m_answers;
    QHash<QString, QVariant> m_properties;
    QList<Call> m_calls;
};
