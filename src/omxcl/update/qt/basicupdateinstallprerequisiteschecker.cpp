/*
 * Decides from the last reported application state whether an installation may start: state 2
 * passes, state 1 only when allowed on exit.
 */
#include "update/qt/basicupdateinstallprerequisiteschecker.h"

BasicUpdateInstallPrerequisitesChecker::BasicUpdateInstallPrerequisitesChecker(bool checkAppState, bool allowOnAppExit)
    : m_checkAppState(checkAppState), m_allowOnAppExit(allowOnAppExit)
{
}

bool BasicUpdateInstallPrerequisitesChecker::check()
{
    if (!m_checkAppState)
        return true;
    // Read once, so both comparisons see the same value even if setAppState() runs meanwhile.
    const int appState = m_appState;
    if (appState == 2 || (appState == 1 && m_allowOnAppExit))
        return true;
    // Never set back: it tells why the last refusal happened.
    m_blockingReason = 1;
    return false;
}
