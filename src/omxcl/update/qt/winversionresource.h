#pragma once

#include <QByteArray>
#include <QString>

// The look-ups that Windows offers on a version resource (VS_VERSIONINFO),
// done on the bytes themselves: each block is a 16-bit length, a 16-bit value
// length, a type, a UTF-16 key, then its value and its child blocks, every
// part on a 4-byte boundary. Nothing is read outside the buffer or past the
// length of the block that holds it.
class WinVersionResource
{
public:
    explicit WinVersionResource(QByteArray block) : m_block(std::move(block)) {}

    const QByteArray& block() const { return m_block; }

    // The value of a sub-block such as "\\StringFileInfo\\040904b0\\ProductName"
    // ("\\" is the root): its offset and size in bytes. false when the path is
    // absent, damaged or its value is empty.
    bool queryValue(const QString& subBlock, int* offset, int* size) const;
    // A text value, up to its terminator.
    bool queryText(const QString& subBlock, QString* text) const;

    quint16 word(int offset) const;
    quint32 dword(int offset) const;

private:
    struct Block
    {
        int start = 0;
        int end = 0;
        int valueStart = 0;
        int valueSize = 0;
        int childrenStart = 0;
        QString key;
        bool text = false;
    };
    // The block at start, inside [start, limit); false when it is damaged.
    bool readBlock(int start, int limit, Block* block) const;

    QByteArray m_block;
};
