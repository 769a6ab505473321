/*
 * Shows the core's questions as modal message boxes, or hands them to the log-based base class
 * when no window can appear. A question's icon, button set and default button are translated to
 * Qt's values on the way in, and the clicked button is translated back on the way out. A new
 * button has to be added to all three button mappings.
 */
#include "appqmessageboxdialogs.h"

#include <QApplication>
#include <QMessageBox>

namespace {

QMessageBox::StandardButtons toStandardButtons(int buttons)
{
    // Bits are carried over one by one, so Ok and Abort together give a box with both. Bits
    // without a counterpart are dropped.
    QMessageBox::StandardButtons result;
    if (buttons & AppMessageDialogs::Ok)
        result |= QMessageBox::Ok;
    if (buttons & AppMessageDialogs::Yes)
        result |= QMessageBox::Yes;
    if (buttons & AppMessageDialogs::Abort)
        result |= QMessageBox::Abort;
    if (buttons & AppMessageDialogs::Retry)
        result |= QMessageBox::Retry;
    if (buttons & AppMessageDialogs::No)
        result |= QMessageBox::No;
    return result;
}

QMessageBox::StandardButton toStandardButton(AppMessageDialogs::Button button)
{
    switch (button) {
    case AppMessageDialogs::Ok:
        return QMessageBox::Ok;
    case AppMessageDialogs::Yes:
        return QMessageBox::Yes;
    case AppMessageDialogs::Abort:
        return QMessageBox::Abort;
    case AppMessageDialogs::Retry:
        return QMessageBox::Retry;
    case AppMessageDialogs::No:
        return QMessageBox::No;
    default:
        return QMessageBox::NoButton;
    }
}

AppMessageDialogs::Button fromStandardButton(int button)
{
    switch (button) {
    case QMessageBox::Ok:
        return AppMessageDialogs::Ok;
    case QMessageBox::Yes:
        return AppMessageDialogs::Yes;
    case QMessageBox::Abort:
        return AppMessageDialogs::Abort;
    case QMessageBox::Retry:
        return AppMessageDialogs::Retry;
    case QMessageBox::No:
        return AppMessageDialogs::No;
    default:
        return AppMessageDialogs::NoButton;
    }
}

QMessageBox::Icon toMessageBoxIcon(AppMessageDialogs::Icon icon)
{
    switch (icon) {
    case AppMessageDialogs::Information:
        return QMessageBox::Information;
    case AppMessageDialogs::Warning:
        return QMessageBox::Warning;
    case AppMessageDialogs::Critical:
        return QMessageBox::Critical;
    }
    // Reached only by a value outside the three cases above, which then shows no icon.
    return QMessageBox::NoIcon;
}

} // namespace

bool AppQMessageBoxDialogs::canShowWindows()
{
    // The cast gives null both without an application object and with one that is not a
    // QApplication; message boxes are widgets and need the latter.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return false;
    const QString platform = QGuiApplication::platformName();
    return platform != QLatin1String("offscreen") && platform != QLatin1String("minimal");
}

AppMessageDialogs::Button AppQMessageBoxDialogs::ask(Icon icon, const QString& title, const QString& text, int buttons,
                                                      Button defaultButton)
{
    if (!canShowWindows())
        return AppLogMessageDialogs::ask(icon, title, text, buttons, defaultButton);
    QMessageBox box(toMessageBoxIcon(icon), title, text, toStandardButtons(buttons));
    // With NoButton the choice of a default is left to QMessageBox.
    if (defaultButton != NoButton)
        box.setDefaultButton(toStandardButton(defaultButton));
    // exec() runs its own event loop, so other events are handled while the caller waits here.
    return fromStandardButton(box.exec());
}
