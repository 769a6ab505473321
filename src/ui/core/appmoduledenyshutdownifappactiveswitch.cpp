/*
 * Combines two atomic flags into one switch state; exchange() returns the old value, so repeating
 * a call with the same value emits no signal, and the flag is already stored when listeners read
 * isSwitchedOn().
 */
#include "appmoduledenyshutdownifappactiveswitch.h"

AppModuleDenyShutdownIfAppActiveSwitch::AppModuleDenyShutdownIfAppActiveSwitch(QObject* parent)
    : QtToggleSwitchObject(parent)
{
}

bool AppModuleDenyShutdownIfAppActiveSwitch::isSwitchedOn() const
{
    return m_appActive && !m_shutdownAllowedForActiveApp;
}

void AppModuleDenyShutdownIfAppActiveSwitch::onAppActiveStateChanged(bool isActive)
{
    if (m_appActive.exchange(isActive) != isActive)
        emit switchedOnChanged();
}

void AppModuleDenyShutdownIfAppActiveSwitch::allowShutdownForActiveApp()
{
    if (!m_shutdownAllowedForActiveApp.exchange(true))
        emit switchedOnChanged();
}
