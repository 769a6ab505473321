#pragma once

#include "qt/misc/omxraisesvaevents.h"

#include <string>

// What the update library knows of the application hosting it. Raises event 0,
// without arguments, when the application is about to quit.
class ModuleManager : public omxRaisesVaEvents
{
public:
    ~ModuleManager() override = default;

    virtual bool isAppShuttingDown() const = 0;
    // mode 1 asks for a restart.
    virtual bool requestShutdown(int mode, bool byUser) = 0;
    // The update library's own query; hosts answer false.
    virtual bool isUpdateInstallDeferred() const = 0;
    // UTF-8 texts.
    virtual std::string version() const = 0;
    virtual std::string name() const = 0;

    // 0 while the application runs, 1 once it is about to quit.
    int state() const { return isAppShuttingDown() ? 1 : 0; }
};
