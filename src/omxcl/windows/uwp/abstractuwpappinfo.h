#pragma once

#include <string>

// Whether the process runs as a packaged application, and its package's
// data folders (0 local, 1 roaming, 2 temporary); empty when unknown.
class AbstractUwpAppInfo
{
public:
    virtual ~AbstractUwpAppInfo() = default;
    virtual bool isPackaged() = 0;
    virtual std::wstring folderPath(int folder) = 0;
};
