/*
 * Turns any number of shutdown requests into one shutdownRequested() signal. A request held back
 * by the switch stays pending until the switch changes and checkAutomaticShutdown() runs, or until
 * ignoreDenyShutdownSwitch() is called. Once m_shutdownSignalled is set, further requests change
 * nothing.
 */
#include "appmodulerestartmanager.h"

#include "app/qt/qttoggleswitchobject.h"

AppModuleRestartManager::AppModuleRestartManager(QSharedPointer<QtToggleSwitchObject> denyShutdownSwitch,
                                                 QObject* parent)
    : QObject(parent), m_denyShutdownSwitch(std::move(denyShutdownSwitch))
{
    if (m_denyShutdownSwitch)
        connect(m_denyShutdownSwitch.data(), &QtToggleSwitchObject::switchedOnChanged, this,
                &AppModuleRestartManager::checkAutomaticShutdown);
}

AppModuleRestartManager::~AppModuleRestartManager() = default;

void AppModuleRestartManager::requestShutdown(bool restart, bool byUser)
{
    if (m_shutdownSignalled)
        return;
    m_shutdownPending = true;
    // Only ever set: a later request without restart does not cancel an earlier one with it.
    if (restart)
        m_restartRequested = true;
    if (byUser) {
        signalShutdown(true);
        return;
    }
    if (isDenied())
        return;
    signalShutdown(false);
}

void AppModuleRestartManager::ignoreDenyShutdownSwitch()
{
    m_ignoreSwitch = true;
    if (m_shutdownPending && !m_shutdownSignalled)
        signalShutdown(false);
}

void AppModuleRestartManager::checkAutomaticShutdown()
{
    if (!m_shutdownPending || m_shutdownSignalled || isDenied())
        return;
    signalShutdown(false);
}

bool AppModuleRestartManager::isDenied() const
{
    // Without a switch nothing is denied.
    return !m_ignoreSwitch && m_denyShutdownSwitch && m_denyShutdownSwitch->isSwitchedOn();
}

void AppModuleRestartManager::signalShutdown(bool byUser)
{
    // Set before the signal, so that a slot requesting shutdown again is turned away.
    m_shutdownSignalled = true;
    emit shutdownRequested(byUser);
}
