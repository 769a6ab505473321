/*
 * Fans a manager's single callback out to a hook list that the callback co-owns.
 */
#include "update/qt/moduleupdatemanagerhooks.h"

void ModuleUpdateManagerHooks::add(Hook hook)
{
    // Calling an empty std::function would throw.
    if (!hook)
        return;
    std::lock_guard lock(*m_mutex);
    m_hooks->push_back(std::move(hook));
}

void ModuleUpdateManagerHooks::attach(BaseModuleUpdateManager* manager, bool on)
{
    if (!on) {
        manager->setStateChangedCallback({});
        return;
    }
    auto mutex = m_mutex;
    auto hooks = m_hooks;
    manager->setStateChangedCallback([mutex, hooks](BaseModuleUpdateManager* who) {
        // Walking a copy without the lock lets a hook call add(); the newcomer is first called at
        // the next change.
        std::vector<Hook> copy;
        {
            std::lock_guard lock(*mutex);
            copy = *hooks;
        }
        for (const auto& hook : copy)
            hook(who);
    });
}
