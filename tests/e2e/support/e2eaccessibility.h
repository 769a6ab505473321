#pragma once

#include <QDBusConnection>
#include <QRect>
#include <QString>
#include <QStringList>
#include <functional>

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
    // The first object of that name (and role, as AT-SPI names roles: "push
    // button", "check box", "combo box", "list item"...) gets its first
    // action, as a screen reader's user triggers it; false when none is there.
    bool press(qint64 pid, const QString& name, const QString& role = {}) const;
    // Where that object is on the screen; empty when it is not there.
    QRect extentsOf(qint64 pid, const QString& name, const QString& role = {}) const;
    // The same for the first such object that shows: a closed popup's hidden
    // elements keep their names and places.
    QRect extentsOfShowing(qint64 pid, const QString& name, const QString& role) const;

private:
    struct Found
    {
        QString service;
        QString path;
    };
    QString serviceOf(qint64 pid) const;
    // Walks the tree depth first; `visit` returns true to stop there.
    using Visit = std::function<bool(const QString& path, const QString& name)>;
    Found walk(const QString& service, const Visit& visit) const;
    Found find(qint64 pid, const QString& name, const QString& role) const;

    QString m_sessionName;
    QString m_busName;
    QDBusConnection m_bus;
};
