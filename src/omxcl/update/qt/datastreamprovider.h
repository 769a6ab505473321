#pragma once

#include "update/qt/dataprovider.h"

#include <istream>

// Gives the data of the last successful acquisition as a stream.
template <typename Stream>
class DataStreamProvider : public DataProvider
{
public:
    // Null before the first successful acquisition.
    virtual Stream* stream() = 0;
};
