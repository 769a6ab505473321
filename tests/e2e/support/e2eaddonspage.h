#pragma once

#include <QString>
#include <QStringList>
#include <functional>

class E2eHand;

// The add-ons page of a running vlt as its user reaches it: the main menu's
// "Add-ons...", and with no add-on installed yet the page's "Install from
// file" button, whose file dialog opens in "pluginsDistribsPath".
class E2eAddonsPage
{
public:
    // `names` reads the accessible names of the program's window.
    E2eAddonsPage(const E2eHand& hand, std::function<QStringList()> names);

    // Each false, with what the window showed in `why()`, when a step did not come.
    bool open();
    // The page's button, then the package's file in the dialog; "Install" is left to click.
    bool pickPackage(const QString& fileName);
    bool clickInstall();
    QString why() const { return m_why; }

private:
    bool failed(const QString& step);

    const E2eHand& m_hand;
    std::function<QStringList()> m_names;
    QString m_why;
};
