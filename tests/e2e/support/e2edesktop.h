#pragma once

#include <QPoint>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

// A user's desktop for the programs under test: an X display of its own
// (Xvfb picks a free one) and a private session bus. Each runs in a process
// group of its own, so that what the bus starts on demand (the accessibility
// bus) ends with it.
class E2eDesktop
{
public:
    E2eDesktop();
    ~E2eDesktop();
    E2eDesktop(const E2eDesktop&) = delete;
    E2eDesktop& operator=(const E2eDesktop&) = delete;

    bool isReady() const { return !m_display.isEmpty() && !m_busAddress.isEmpty(); }
    QString display() const { return m_display; }
    QString busAddress() const { return m_busAddress; }

    // The whole screen as an image file (the type is the file's suffix).
    bool screenshot(const QString& path) const;
    // A left click at a point of the screen, as the user's mouse gives it.
    bool click(const QPoint& point) const;

private:
    // The bus's own HOME and runtime folder: what it starts (the accessibility
    // bus puts its socket there) stays apart from other desktops of the machine.
    QTemporaryDir m_runtime;
    QProcess m_x;
    QProcess m_bus;
    QString m_display;
    QString m_busAddress;
};
