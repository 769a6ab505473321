#pragma once

#include "update/qt/dataprovider.h"

// Gives the acquired data as a file.
class DataFileProvider : public DataProvider
{
public:
    // UTF-8.
    virtual std::string filePath() const = 0;
};
