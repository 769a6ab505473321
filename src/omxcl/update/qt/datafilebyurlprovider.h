#pragma once

#include "update/qt/databyurllocator.h"
#include "update/qt/datafileprovider.h"

// A file acquisition from a URL into a folder. The file name is kept for
// callers; the download names the file itself.
class DataFileByUrlProvider : public DataFileProvider, public DataByUrlLocator
{
public:
    virtual bool setFileName(const std::string& name) = 0;
    virtual bool setFolder(const std::string& folder) = 0;
};
