/*
 * Turns text into padded, encrypted bytes and back. Both constructors end in keySchedule, which
 * fills the P-array and S-boxes that f and the two block functions read afterwards. encryptString
 * goes through encrypt to encryptBlock; decryptToString and tryDecryptToString go through decrypt
 * to decryptBlock and differ in how they treat a value that does not decode.
 */
#include "qt/db/blowfishcipher.h"

#include <QStringDecoder>

#include <utility>
#include "qt/db/blowfishinitialstate.h"

namespace {

std::uint32_t readLittleEndian(const std::uint8_t* p)
{
    return std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) | (std::uint32_t(p[3]) << 24);
}

void writeLittleEndian(std::uint8_t* p, std::uint32_t v)
{
    p[0] = std::uint8_t(v);
    p[1] = std::uint8_t(v >> 8);
    p[2] = std::uint8_t(v >> 16);
    p[3] = std::uint8_t(v >> 24);
}

} // namespace

BlowfishCipher::BlowfishCipher(const Bytes& key)
{
    keySchedule(key);
}

BlowfishCipher::BlowfishCipher(const QByteArray& key)
    : BlowfishCipher(Bytes(reinterpret_cast<const std::uint8_t*>(key.constData()),
                           reinterpret_cast<const std::uint8_t*>(key.constData()) + key.size()))
{
}

void BlowfishCipher::keySchedule(const Bytes& key)
{
    const std::uint32_t* init = BlowfishInitialState::words;
    for (int i = 0; i < 18; ++i)
        m_p[i] = init[i];
    for (int box = 0; box < 4; ++box) {
        // The boxes follow the 18 P words in one flat table: box 3, entry 255 reads index 18 + 768
        // + 255 = 1041, the last of 1042 words.
        for (int i = 0; i < 256; ++i)
            m_s[box][i] = init[18 + box * 256 + i];
    }
    // An empty key leaves the starting tables unkeyed; without this test the loop would index an
    // empty vector and take a remainder by zero.
    if (!key.empty()) {
        size_t at = 0;
        for (int i = 0; i < 18; ++i) {
            std::uint32_t word = 0;
            for (int b = 0; b < 4; ++b) {
                // Key bytes enter high byte first, unlike the little-endian data halves, and the
                // key repeats: 01 02 03 gives 0x01020301, then 0x02030102.
                word = (word << 8) | key[at];
                at = (at + 1) % key.size();
            }
            m_p[i] ^= word;
        }
    }
    std::uint32_t left = 0;
    std::uint32_t right = 0;
    for (int i = 0; i < 18; i += 2) {
        // Each result is stored before the next encryption reads the tables, and left and right
        // carry over through all 9 + 512 steps. Changing this order gives other tables, and stored
        // values would no longer decrypt.
        encryptBlock(left, right);
        m_p[i] = left;
        m_p[i + 1] = right;
    }
    for (int box = 0; box < 4; ++box) {
        for (int i = 0; i < 256; i += 2) {
            encryptBlock(left, right);
            m_s[box][i] = left;
            m_s[box][i + 1] = right;
        }
    }
}

std::uint32_t BlowfishCipher::f(std::uint32_t x) const
{
    return ((m_s[0][x >> 24] + m_s[1][(x >> 16) & 0xFF]) ^ m_s[2][(x >> 8) & 0xFF]) + m_s[3][x & 0xFF];
}

void BlowfishCipher::encryptBlock(std::uint32_t& left, std::uint32_t& right) const
{
    std::uint32_t l = left;
    std::uint32_t r = right;
    for (int i = 0; i < 16; ++i) {
        l ^= m_p[i];
        r ^= f(l);
        std::swap(l, r);
    }
    // Undoes the swap of the sixteenth round before the last two P words are applied.
    std::swap(l, r);
    r ^= m_p[16];
    l ^= m_p[17];
    left = l;
    right = r;
}

void BlowfishCipher::decryptBlock(std::uint32_t& left, std::uint32_t& right) const
{
    std::uint32_t l = left;
    std::uint32_t r = right;
    // The rounds of encryptBlock with the P words reversed: 17 down to 2 here, then 1 and 0 after
    // the loop.
    for (int i = 17; i > 1; --i) {
        l ^= m_p[i];
        r ^= f(l);
        std::swap(l, r);
    }
    std::swap(l, r);
    r ^= m_p[1];
    l ^= m_p[0];
    left = l;
    right = r;
}

BlowfishCipher::Bytes BlowfishCipher::encrypt(Bytes bytes) const
{
    // Five bytes get three of value 3; eight bytes get eight more of value 8. Padding is added
    // even to whole blocks, so decrypt can always find a count in the last byte.
    const std::uint8_t pad = std::uint8_t(8 - bytes.size() % 8);
    bytes.insert(bytes.end(), pad, pad);
    for (size_t at = 0; at + 8 <= bytes.size(); at += 8) {
        std::uint32_t left = readLittleEndian(&bytes[at]);
        std::uint32_t right = readLittleEndian(&bytes[at + 4]);
        encryptBlock(left, right);
        writeLittleEndian(&bytes[at], left);
        writeLittleEndian(&bytes[at + 4], right);
    }
    return bytes;
}

BlowfishCipher::Bytes BlowfishCipher::decrypt(Bytes bytes) const
{
    for (size_t at = 0; at + 8 <= bytes.size(); at += 8) {
        std::uint32_t left = readLittleEndian(&bytes[at]);
        std::uint32_t right = readLittleEndian(&bytes[at + 4]);
        decryptBlock(left, right);
        writeLittleEndian(&bytes[at], left);
        writeLittleEndian(&bytes[at + 4], right);
    }
    if (bytes.empty())
        return bytes;
    const std::uint8_t pad = bytes.back();
    // Bad padding returns the decrypted bytes at full length; tryDecryptToString relies on that
    // unchanged size.
    if (pad < 1 || pad > 8 || pad > bytes.size())
        return bytes;
    for (size_t i = bytes.size() - pad; i < bytes.size(); ++i) {
        if (bytes[i] != pad)
            return bytes;
    }
    bytes.resize(bytes.size() - pad);
    return bytes;
}

QByteArray BlowfishCipher::encryptString(const QString& text) const
{
    const QByteArray utf8 = text.toUtf8();
    const Bytes out = encrypt(Bytes(utf8.begin(), utf8.end()));
    return QByteArray(reinterpret_cast<const char*>(out.data()), qsizetype(out.size()));
}

QString BlowfishCipher::decryptToString(const QByteArray& value) const
{
    const Bytes out = decrypt(Bytes(value.begin(), value.end()));
    // fromUtf8 substitutes replacement characters for invalid sequences, so a wrong key yields
    // garbled text, not an error.
    return QString::fromUtf8(reinterpret_cast<const char*>(out.data()), qsizetype(out.size()));
}

bool BlowfishCipher::tryDecryptToString(const QByteArray& value, QString* text) const
{
    // Even an empty text encrypts to 8 bytes, so an empty value cannot come from encryptString.
    if (value.isEmpty() || value.size() % 8 != 0)
        return false;
    Bytes out = decrypt(Bytes(value.begin(), value.end()));
    // A 16-byte value that shrinks to 13 had 3 bytes of padding; equal sizes mean that decrypt
    // rejected the padding.
    const std::uint8_t pad = out.size() == size_t(value.size()) ? 0 : std::uint8_t(value.size() - out.size());
    if (pad == 0)
        return false;
    // Stateless makes a UTF-8 sequence cut off at the end count as an error instead of being held
    // for a next call.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString decoded = decoder(QByteArrayView(reinterpret_cast<const char*>(out.data()), qsizetype(out.size())));
    if (decoder.hasError())
        return false;
    *text = decoded;
    return true;
}
