/*
 * Decides whether a quit needs a question, and carries the question and its answer as signals.
 * requestConfirmation either answers yes at once or emits confirmationRequested with the list of
 * operations; the receiver's reply comes back through reportConfirmationRequestResult, and
 * confirmationResult tells the outcome.
 */
#include "core/appquitconfirmationuimanager.h"

#include <QMetaMethod>

#include "core/appdenyshutdownifhasopswithnoresumesupportswitch.h"

AppQuitConfirmationUiManager::AppQuitConfirmationUiManager(
    QSharedPointer<AppDenyShutdownIfHasOpsWithNoResumeSupportSwitch> guard, QObject* parent)
    : QObject(parent)
    , m_guard(std::move(guard))
{
}

bool AppQuitConfirmationUiManager::needsConfirmation() const
{
    return !m_confirmed && m_guard && m_guard->isSwitchedOn();
}

void AppQuitConfirmationUiManager::requestConfirmation(bool forceSync)
{
    // Nobody to ask, or nothing to lose: the quit goes on.
    if (m_confirmed || !isSignalConnected(QMetaMethod::fromSignal(&AppQuitConfirmationUiManager::confirmationRequested))) {
        emit confirmationResult(true);
        return;
    }
    const QStringList lines = m_guard ? m_guard->operationsDescriptions() : QStringList();
    if (lines.isEmpty()) {
        emit confirmationResult(true);
        return;
    }
    const QString message =
        tr("There are operations with no resume capability in progress") + QLatin1String(":\n\n") + lines.join('\n');
    emit confirmationRequested(forceSync, message);
}

void AppQuitConfirmationUiManager::reportConfirmationRequestResult(bool confirmed)
{
    // A no leaves an earlier yes in force: the kept flag is reported, not the argument.
    if (confirmed)
        m_confirmed = true;
    emit confirmationResult(m_confirmed);
}
