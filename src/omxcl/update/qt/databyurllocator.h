#pragma once

#include <string>

// Where a provider fetches from.
class DataByUrlLocator
{
public:
    virtual bool setUrl(const std::string& url) = 0;
    virtual std::string url() const = 0;
    virtual ~DataByUrlLocator() = default;
};
