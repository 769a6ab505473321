/*
 * Converts message bytes to and from percent and base64 form, keeping no state between calls. The
 * two decoders treat bad input differently: uriDecode() copies a malformed escape through
 * unchanged, while base64Decode() gives up the whole text when a group is broken inside.
 */
#include "consolemessagecodec.h"

namespace {

int hexDigitValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

int base64DigitValue(char c)
{
    if (c >= 'A' && c <= 'Z')
        return c - 'A';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 26;
    if (c >= '0' && c <= '9')
        return c - '0' + 52;
    if (c == '+')
        return 62;
    if (c == '/')
        return 63;
    return -1;
}

} // namespace

QByteArray ConsoleMessageCodec::uriDecode(const QByteArray& bytes)
{
    QByteArray out;
    out.reserve(bytes.size());
    const qsizetype n = bytes.size();
    qsizetype i = 0;
    // The bound keeps i + 2 inside the array; n is signed, so for inputs under two bytes n - 2 is
    // negative and the loop is skipped. "a%41" gives "aA", while "%4" never enters the loop.
    while (i < n - 2) {
        const int hi = hexDigitValue(bytes[i + 1]);
        const int lo = hexDigitValue(bytes[i + 2]);
        if (bytes[i] == '%' && hi >= 0 && lo >= 0) {
            out.append(char(hi * 16 + lo));
            i += 3;
        } else {
            out.append(bytes[i]);
            ++i;
        }
    }
    // Copies the rest, at most two bytes, which is too short for an escape.
    out.append(bytes.mid(i));
    return out;
}

QByteArray ConsoleMessageCodec::uriEncode(const QByteArray& bytes)
{
    static const char hex[] = "0123456789ABCDEF";
    QByteArray out;
    out.reserve(bytes.size() * 3);
    for (const char c : bytes) {
        // Unsigned, so that bytes above 0x7F shift to a table index of 0 to 15: 0xE9 becomes
        // "%E9".
        const unsigned char u = static_cast<unsigned char>(c);
        if ((u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9')) {
            out.append(c);
        } else {
            out.append('%');
            out.append(hex[u >> 4]);
            out.append(hex[u & 0xf]);
        }
    }
    return out;
}

QByteArray ConsoleMessageCodec::base64Decode(const QByteArray& input)
{
    // A zero byte ends the text, and whatever follows it is ignored.
    const qsizetype zero = input.indexOf('\0');
    const QByteArray text = zero >= 0 ? input.left(zero) : input;
    const qsizetype n = text.size();
    QByteArray out;
    out.reserve(n / 4 * 3);
    for (qsizetype i = 0;; i += 4) {
        if (i >= n || base64DigitValue(text[i]) < 0)
            return out;
        // A last group with fewer than four characters voids everything decoded so far: "QUJDRA"
        // gives an empty result.
        if (i + 3 >= n)
            return QByteArray();
        const int a = base64DigitValue(text[i]);
        const int b = base64DigitValue(text[i + 1]);
        const char third = text[i + 2];
        const char fourth = text[i + 3];
        const int c = base64DigitValue(third);
        const int d = base64DigitValue(fourth);
        if (b < 0 || (c < 0 && third != '=') || (d < 0 && fourth != '=') || (third == '=' && fourth != '='))
            return QByteArray();
        // Four 6-bit values make three bytes. For "QUI=" they start 16, 20, 8: 16 << 2 | 20 >> 4
        // is 65, then 4 << 4 | 8 >> 2 is 66, so the result is "AB".
        out.append(char((a << 2) | (b >> 4)));
        if (third == '=')
            return out;
        out.append(char(((b & 0xf) << 4) | (c >> 2)));
        if (fourth == '=')
            return out;
        out.append(char(((c & 0x3) << 6) | d));
    }
}

QByteArray ConsoleMessageCodec::base64Encode(const QByteArray& bytes)
{
    return bytes.toBase64();
}
