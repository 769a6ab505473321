#pragma once

#include <cstdint>
#include <utility>

// What an admin task asks the service to do; the names are the JSON form.
enum AdminTaskType : uint32_t
{
    AdminTaskCreateProcess = 0,
    AdminTaskUpdateApp = 1,
};

inline constexpr std::pair<AdminTaskType, const char*> adminTaskTypeNames[] = {
    {AdminTaskCreateProcess, "create_process"},
    {AdminTaskUpdateApp, "update_app"},
};
