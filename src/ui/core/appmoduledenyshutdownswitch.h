#pragma once

#include <QSharedPointer>

#include "qt/misc/qttoggleswitchcompositeobject.h"

class AppModuleDenyShutdownIfAppActiveSwitch;

// Keeps automatic shutdowns and restarts from disturbing the user: on while
// any member is on; the active-window switch is its first member.
class AppModuleDenyShutdownSwitch : public QtToggleSwitchCompositeObject
{
    Q_OBJECT
public:
    explicit AppModuleDenyShutdownSwitch(QObject* parent = nullptr);
    ~AppModuleDenyShutdownSwitch() override;

    QSharedPointer<AppModuleDenyShutdownIfAppActiveSwitch> ifAppActiveSwitch() const { return m_ifAppActiveSwitch; }

private:
    QSharedPointer<AppModuleDenyShutdownIfAppActiveSwitch> m_ifAppActiveSwitch;
};
