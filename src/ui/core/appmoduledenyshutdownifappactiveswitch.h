#pragma once

#include <atomic>

#include "app/qt/qttoggleswitchobject.h"

// On while the application is active, until shutdown is allowed for the
// active application (a one-way latch).
class AppModuleDenyShutdownIfAppActiveSwitch : public QtToggleSwitchObject
{
    Q_OBJECT
public:
    explicit AppModuleDenyShutdownIfAppActiveSwitch(QObject* parent = nullptr);

    bool isSwitchedOn() const override;

public slots:
    void onAppActiveStateChanged(bool isActive);
    void allowShutdownForActiveApp();

private:
    std::atomic<bool> m_shutdownAllowedForActiveApp{false};
    std::atomic<bool> m_appActive{false};
};
