#pragma once

#include <QDBusConnection>
#include <QString>
#include <QStringList>

// A program's accessibility tree read over AT-SPI, as a screen reader reads
// it: the session bus names the accessibility bus (starting it on demand),
// and each application there serves its objects from a root path.
class E2eAccessibility
{
public:
    explicit E2eAccessibility(const QString& sessionBusAddress);
    ~E2eAccessibility();
    E2eAccessibility(const E2eAccessibility&) = delete;
    E2eAccessibility& operator=(const E2eAccessibility&) = delete;

    bool isConnected() const { return m_bus.isConnected(); }
    // The accessible names in the tree of the process `pid`, depth first;
    // empty while it has not joined the accessibility bus.
    QStringList namesOf(qint64 pid) const;

private:
    QString m_sessionName;
    QString m_busName;
    QDBusConnection m_bus;
};
