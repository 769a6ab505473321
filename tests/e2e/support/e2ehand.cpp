/*
 * Turns an object's name and role in the accessibility tree into a press, a mouse click or a
 * screenshot. The process id is asked for again on each try, so a program restarted during the
 * wait is still found. The desktop and the accessibility object are held by reference and must
 * outlive the hand.
 */
#include "e2ehand.h"

#include <QRect>
#include <QTest>

#include "e2eaccessibility.h"
#include "e2edesktop.h"

E2eHand::E2eHand(const E2eDesktop& desktop, const E2eAccessibility& a11y, std::function<qint64()> pid,
                 QString artifacts, int waitMs)
    : m_desktop(desktop), m_a11y(a11y), m_pid(std::move(pid)), m_artifacts(std::move(artifacts)), m_waitMs(waitMs)
{
}

bool E2eHand::press(const QString& name, const QString& role) const
{
    return QTest::qWaitFor([&] { return m_a11y.press(m_pid(), name, role); }, m_waitMs);
}

bool E2eHand::clickOn(const QString& name, const QString& role) const
{
    // Where it rests: a popup still opening moves under the pointer.
    QRect extents;
    const bool found = QTest::qWaitFor(
        [&] {
            // Two readings 200 ms apart must agree and not be empty; otherwise the wait tries
            // again until its time is up.
            const QRect before = m_a11y.extentsOf(m_pid(), name, role);
            QTest::qWait(200);
            extents = m_a11y.extentsOf(m_pid(), name, role);
            return !extents.isEmpty() && extents == before;
        },
        m_waitMs);
    if (!found)
        return false;
    const bool clicked = m_desktop.click(extents.center());
    QTest::qWait(400);
    return clicked;
}

QString E2eHand::shot(const QString& name) const
{
    const QString path = m_artifacts + QLatin1Char('/') + name + QStringLiteral(".png");
    return m_desktop.screenshot(path) ? path : QString();
}
