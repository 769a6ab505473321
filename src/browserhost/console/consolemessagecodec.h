#pragma once

#include <QByteArray>

// The encodings that the handshake can switch on for either direction.
class ConsoleMessageCodec
{
public:
    // "%" and two hex digits become one byte; a "%" in the last two places stays.
    static QByteArray uriDecode(const QByteArray& bytes);
    // Every byte but ASCII letters and digits as "%" and two upper-case hex digits.
    static QByteArray uriEncode(const QByteArray& bytes);
    // Decodes groups of four up to the first group that starts outside the
    // alphabet or after padding; a group broken inside makes the whole text
    // undecodable, which gives an empty result.
    static QByteArray base64Decode(const QByteArray& text);
    static QByteArray base64Encode(const QByteArray& bytes);
};
