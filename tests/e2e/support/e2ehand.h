#pragma once

#include <QString>
#include <functional>

class E2eAccessibility;
class E2eDesktop;

// The user's hand on a running program's window: what the accessibility tree
// names is pressed as a screen reader presses it, or clicked with the mouse
// once it rests; screenshots go to one folder.
class E2eHand
{
public:
    // `pid` names the program's process as it is now (it may be started again).
    E2eHand(const E2eDesktop& desktop, const E2eAccessibility& a11y, std::function<qint64()> pid, QString artifacts,
            int waitMs);

    // Both wait up to the hand's bound for the object to appear.
    bool press(const QString& name, const QString& role = {}) const;
    bool clickOn(const QString& name, const QString& role) const;
    // The screenshot's path, or empty when it could not be taken.
    QString shot(const QString& name) const;

private:
    const E2eDesktop& m_desktop;
    const E2eAccessibility& m_a11y;
    std::function<qint64()> m_pid;
    QString m_artifacts;
    int m_waitMs;
};
