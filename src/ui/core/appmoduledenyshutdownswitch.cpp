/*
 * Builds the composite switch with the active-application switch as a member, keeping a typed
 * pointer so that callers can reach it directly.
 */
#include "appmoduledenyshutdownswitch.h"

#include "app/qt/qtqobjectstracker.h"
#include "appmoduledenyshutdownifappactiveswitch.h"

AppModuleDenyShutdownSwitch::AppModuleDenyShutdownSwitch(QObject* parent)
    : QtToggleSwitchCompositeObject(parent),
      m_ifAppActiveSwitch(makeTrackedQObject<AppModuleDenyShutdownIfAppActiveSwitch>())
{
    addObject(m_ifAppActiveSwitch);
}

AppModuleDenyShutdownSwitch::~AppModuleDenyShutdownSwitch() = default;
