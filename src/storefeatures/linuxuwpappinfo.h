#pragma once

#include "windows/uwp/abstractuwpappinfo.h"

// A packaged application here runs in a Flatpak or Snap sandbox; its data
// folders are then the XDG ones the sandbox points into its own space
// (0 data, 1 config, 2 cache). Nothing is cached: every call reads anew.
class LinuxUwpAppInfo : public AbstractUwpAppInfo
{
public:
    bool isPackaged() override;
    std::wstring folderPath(int folder) override;
};
