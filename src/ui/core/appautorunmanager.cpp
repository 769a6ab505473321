/*
 * Passes setEnabled() and isEnabled() on to the implementation it owns; without one both return
 * false, so even switching autorun off reports that no change was made.
 */
#include "appautorunmanager.h"

AppAutorunManager::AppAutorunManager(std::unique_ptr<AbstractAppAutorunManager> implementation)
    : m_implementation(std::move(implementation))
{
}

AppAutorunManager::~AppAutorunManager() = default;

bool AppAutorunManager::isSupported()
{
    return m_implementation != nullptr;
}

bool AppAutorunManager::setEnabled(bool on)
{
    return m_implementation && m_implementation->setEnabled(on);
}

bool AppAutorunManager::isEnabled()
{
    return m_implementation && m_implementation->isEnabled();
}
