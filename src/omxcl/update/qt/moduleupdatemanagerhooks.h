#pragma once

#include "update/qt/basemoduleupdatemanager.h"

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

// Functions told of every change of a manager, in the order added. The list
// may grow after attach; the callback always walks the current list.
class ModuleUpdateManagerHooks
{
public:
    using Hook = std::function<void(BaseModuleUpdateManager*)>;

    void add(Hook hook);
    void attach(BaseModuleUpdateManager* manager, bool on);

private:
    // Hooks run on the stage's thread while another thread may add one.
    std::shared_ptr<std::mutex> m_mutex = std::make_shared<std::mutex>();
    std::shared_ptr<std::vector<Hook>> m_hooks = std::make_shared<std::vector<Hook>>();
};
