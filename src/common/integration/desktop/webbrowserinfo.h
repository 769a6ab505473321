#pragma once

// A question about one browser on this computer.
class WebBrowserInfo
{
public:
    virtual ~WebBrowserInfo();
    virtual bool isInstalled() const = 0;
};
