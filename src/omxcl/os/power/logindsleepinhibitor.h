#pragma once

#include "os/power/ossleepinhibitor.h"

#include <QDBusConnection>
#include <QDBusUnixFileDescriptor>
#include <QObject>

class QDBusPendingCallWatcher;

// Holds the descriptor of logind's Inhibit("sleep:idle", ..., "block"); closing
// it ends the inhibition. Lives in the thread that calls it.
class LogindSleepInhibitor : public QObject, public OsSleepInhibitor
{
    Q_OBJECT
public:
    explicit LogindSleepInhibitor(QObject* parent = nullptr);
    LogindSleepInhibitor(const QDBusConnection& bus, int timeoutMs, QObject* parent = nullptr);
    ~LogindSleepInhibitor() override;

    // What is inhibited: "sleep:idle" unless set ("shutdown" for the shutdown guard).
    void setWhat(const QString& what) { m_what = what; }

    void acquire(const QString& appName, const QString& reason) override;
    void release() override;

    bool isHeld() const { return m_descriptor.isValid(); }

private:
    void onInhibitReply(QDBusPendingCallWatcher* watcher);

    QDBusConnection m_bus;
    int m_timeoutMs;
    QDBusPendingCallWatcher* m_pending = nullptr;
    QDBusUnixFileDescriptor m_descriptor;
    bool m_absenceLogged = false;
    QString m_what = QStringLiteral("sleep:idle");
};
