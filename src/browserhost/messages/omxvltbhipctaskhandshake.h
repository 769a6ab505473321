/*
 * Groups the framing flags, kept apart for receiving and sending, with the browser's name and the
 * API version.
 */
#pragma once

#include <cstdint>
#include <string>

#include "update/qt/omxserializable.h"

// The handshake's payload: how the extension wants both directions framed.
class omxVltBhIpcTaskHandshake : public omxSerializable
{
public:
    bool serialize(omxSerializationIoStream& io, unsigned flags) override;

    // With the defaults, no encoding, line end or textual length is asked for.
    bool response_add_crlf = false;
    bool response_send_data_len_as_string = false;
    bool uri_encoding_for_rcv = false;
    bool uri_encoding_for_send = false;
    bool base64_encoding_for_rcv = false;
    bool base64_encoding_for_send = false;
    std::string browser = "Firefox";
    uint32_t api_version = 0;
};
