#pragma once

#include <memory>

#include "abstractappautorunmanager.h"

// The autorun manager the program creates: forwards to its platform
// implementation, and without one supports nothing. The desktop shell
// brings the implementation.
class AppAutorunManager : public AbstractAppAutorunManager
{
public:
    explicit AppAutorunManager(std::unique_ptr<AbstractAppAutorunManager> implementation = {});
    ~AppAutorunManager() override;

    bool isSupported() override;
    bool setEnabled(bool on) override;
    bool isEnabled() override;

private:
    std::unique_ptr<AbstractAppAutorunManager> m_implementation;
};
