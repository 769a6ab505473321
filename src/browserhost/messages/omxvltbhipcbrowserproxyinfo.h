/*
 * Describes one proxy as plain values; both numbers are zero and both texts empty until filled.
 */
#pragma once

#include <cstdint>
#include <string>

#include "update/qt/omxserializable.h"

// The browser_proxy payload: the browser's proxy.
class omxVltBhIpcBrowserProxyInfo : public omxSerializable
{
public:
    bool serialize(omxSerializationIoStream& io, unsigned flags) override;

    uint32_t type = 0;
    std::string protocol;
    std::string addr;
    uint32_t port = 0;
};
