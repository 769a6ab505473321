/*
 * Takes the framing wishes and the browser name as optional members and "api_version" as the
 * required one.
 */
#include "omxvltbhipctaskhandshake.h"

#include "update/qt/omxserializationiostream.h"

bool omxVltBhIpcTaskHandshake::serialize(omxSerializationIoStream& io, unsigned)
{
    io.serializeValue("response_add_crlf", response_add_crlf);
    io.serializeValue("response_send_data_len_as_string", response_send_data_len_as_string);
    io.serializeValue("uri_encoding_for_rcv", uri_encoding_for_rcv);
    io.serializeValue("uri_encoding_for_send", uri_encoding_for_send);
    io.serializeValue("base64_encoding_for_rcv", base64_encoding_for_rcv);
    io.serializeValue("base64_encoding_for_send", base64_encoding_for_send);
    io.serializeValue("browser", browser);
    // This result alone decides, so a handshake that lacks the members above still succeeds when
    // the version is there.
    return io.serializeValue("api_version", api_version);
}
