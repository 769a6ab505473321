#pragma once

#include "os/power/oscomputershutdown.h"

#include <QDBusConnection>

// logind's PowerOff, Suspend or Hibernate, not interactive. PowerOff honours
// other programs' block inhibitors, so nothing is closed without asking; a
// refusal is logged.
class LinuxOsComputerShutdown : public OsComputerShutdown
{
public:
    LinuxOsComputerShutdown();
    LinuxOsComputerShutdown(const QDBusConnection& bus, int timeoutMs);

    bool perform(int kind) override;
    void queryAvailable(std::function<void(QList<int>)> answer) override;

private:
    QDBusConnection m_bus;
    int m_timeoutMs;
};
