/*
 * Clicks through the add-ons page by accessible names, in the order open(), pickPackage(),
 * clickInstall(). A step that fails stores its message and the window's names for why(). The hand
 * is held by reference and must outlive this object.
 */
#include "e2eaddonspage.h"

#include <QTest>

#include "e2ehand.h"

E2eAddonsPage::E2eAddonsPage(const E2eHand& hand, std::function<QStringList()> names)
    : m_hand(hand), m_names(std::move(names))
{
}

bool E2eAddonsPage::failed(const QString& step)
{
    // For example "no main menu: File | Help"; returning false lets callers return this call
    // directly.
    m_why = step + QStringLiteral(": ") + m_names().join(QStringLiteral(" | "));
    return false;
}

bool E2eAddonsPage::open()
{
    // A busy machine may drop a click into a menu still opening: the user clicks again.
    for (int attempt = 0; attempt < 3; ++attempt) {
        // A menu still open from an earlier attempt is used as it stands.
        if (!m_names().contains(QStringLiteral("Add-ons...")) &&
            !m_hand.press(QStringLiteral("Main menu"), QStringLiteral("push button")))
            return failed(QStringLiteral("no main menu"));
        if (!m_hand.clickOn(QStringLiteral("Add-ons..."), QStringLiteral("menu item")))
            return failed(QStringLiteral("no \"Add-ons...\""));
        // Each attempt waits up to 10 seconds before the menu is tried again.
        if (QTest::qWaitFor([&] { return m_names().contains(QStringLiteral("Install from file")); }, 10000))
            return true;
    }
    return failed(QStringLiteral("the add-ons page did not open"));
}

bool E2eAddonsPage::pickPackage(const QString& fileName)
{
    if (!m_hand.clickOn(QStringLiteral("Install from file"), QStringLiteral("push button")))
        return failed(QStringLiteral("no \"Install from file\""));
    if (!m_hand.clickOn(fileName, QString()))
        return failed(QStringLiteral("the file dialog shows no ") + fileName);
    return true;
}

bool E2eAddonsPage::clickInstall()
{
    return m_hand.clickOn(QStringLiteral("Install"), QStringLiteral("push button"))
               ? true
               : failed(QStringLiteral("no \"Install\""));
}
