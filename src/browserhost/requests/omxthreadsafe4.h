#pragma once

#include <mutex>

#include "omxlockable2.h"

// Mix-in owning one mutex for the tables of the class that derives from it.
class omxThreadSafe4 : public omxLockable2<std::mutex, std::unique_lock<std::mutex>>
{
public:
    std::unique_lock<std::mutex> lock() override { return std::unique_lock<std::mutex>(m_mutex); }

private:
    std::mutex m_mutex;
};
