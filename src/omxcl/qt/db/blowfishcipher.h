#pragma once

#include <QByteArray>
#include <QString>
#include <array>
#include <cstdint>
#include <vector>

// Blowfish in ECB mode with the stored values' framing: UTF-8 text, padding
// of N bytes of value N (1..8), little-endian halves in each block. Stored
// passwords depend on this exact format. Read-only after construction, so
// threads may share one object.
class BlowfishCipher
{
public:
    using Bytes = std::vector<std::uint8_t>;

    explicit BlowfishCipher(const Bytes& key);
    explicit BlowfishCipher(const QByteArray& key);

    void encryptBlock(std::uint32_t& left, std::uint32_t& right) const;
    void decryptBlock(std::uint32_t& left, std::uint32_t& right) const;

    Bytes encrypt(Bytes bytes) const;
    Bytes decrypt(Bytes bytes) const;

    QByteArray encryptString(const QString& text) const;
    QString decryptToString(const QByteArray& value) const;
    // False when the value was not written by this cipher as far as can be
    // told: no whole blocks, bad padding or no valid UTF-8 (another key,
    // damaged bytes).
    bool tryDecryptToString(const QByteArray& value, QString* text) const;

private:
    std::uint32_t f(std::uint32_t x) const;
    void keySchedule(const Bytes& key);

    std::array<std::uint32_t, 18> m_p{};
    std::array<std::array<std::uint32_t, 256>, 4> m_s{};
};
