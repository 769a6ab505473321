#pragma once

#include <QByteArray>
#include <QIODevice>
#include <QVector>

// Finds the version resource of a Windows executable (PE) without Windows:
// the headers, the section table, the resource directory down to RT_VERSION,
// and the bytes of that resource. Every offset and length is checked against
// its parent and the file before it is followed.
class WinPeVersionResourceReader
{
public:
    // A version resource measures itself in 16 bits.
    static constexpr quint32 maxResourceSize = 0xFFFF;

    explicit WinPeVersionResourceReader(QIODevice* device) : m_device(device) {}

    // The resource's bytes; false when there is none or the file is damaged.
    bool read(QByteArray* resource);

private:
    struct Section
    {
        quint32 virtualAddress = 0;
        quint32 rawSize = 0;
        quint32 rawOffset = 0;
    };

    bool readAt(qint64 offset, qint64 size, QByteArray* bytes) const;
    // The file offset of size bytes at the virtual address, all in one section.
    bool fileOffset(quint32 rva, quint32 size, qint64* offset) const;
    // The entry of a directory of the resource tree with the id (or the first
    // one when id is negative): its target, with the subdirectory bit.
    bool findEntry(quint32 directory, qint64 id, quint32* target) const;

    QIODevice* m_device;
    QVector<Section> m_sections;
    qint64 m_resourceOffset = 0;
    quint32 m_resourceSize = 0;
};
