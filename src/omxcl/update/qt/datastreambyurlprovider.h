#pragma once

#include "update/qt/databyurllocator.h"
#include "update/qt/datastreamprovider.h"

// A stream acquisition from a URL.
template <typename Stream>
class DataStreamByUrlProvider : public DataStreamProvider<Stream>, public DataByUrlLocator
{
};

using DataIstreamByUrlProvider = DataStreamByUrlProvider<std::istream>;
