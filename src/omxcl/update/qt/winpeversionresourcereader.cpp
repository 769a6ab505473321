/*
 * Walks a PE file from its DOS header to the bytes of its version resource. read() collects the
 * section table first, because fileOffset needs it to turn virtual addresses into file positions;
 * then findEntry descends the resource tree by type, name and language to a data entry. File
 * access goes through readAt, which treats a short read as failure. The members hold the state of
 * one read.
 */
#include "update/qt/winpeversionresourcereader.h"

#include "qtapplogstream.h"

namespace {

// Does no bounds check: callers pass offsets inside a buffer whose size has been checked before.
quint16 peWord(const QByteArray& b, int at)
{
    const auto* p = reinterpret_cast<const uchar*>(b.constData()) + at;
    return quint16(p[0] | (p[1] << 8));
}

quint32 peDword(const QByteArray& b, int at)
{
    return quint32(peWord(b, at)) | (quint32(peWord(b, at + 2)) << 16);
}

constexpr quint32 peSubdirectoryBit = 0x80000000u;
constexpr quint32 peRtVersion = 16;
// The loader refuses more sections than this.
constexpr int peMaxSections = 96;

} // namespace

bool WinPeVersionResourceReader::readAt(qint64 offset, qint64 size, QByteArray* bytes) const
{
    if (offset < 0 || size < 0 || !m_device || offset + size > m_device->size() || !m_device->seek(offset))
        return false;
    *bytes = m_device->read(size);
    return bytes->size() == size;
}

bool WinPeVersionResourceReader::fileOffset(quint32 rva, quint32 size, qint64* offset) const
{
    for (const Section& s : m_sections) {
        // The stored size is what counts, since bytes beyond it are not in the file. With a
        // section at 0x3000, stored size 0x400 and file offset 0x1200, address 0x3100 and size
        // 0x200 need 0x300 bytes, which fit, and map to 0x1300.
        if (rva >= s.virtualAddress && qint64(rva) - s.virtualAddress + size <= s.rawSize) {
            *offset = qint64(s.rawOffset) + (rva - s.virtualAddress);
            return true;
        }
    }
    return false;
}

bool WinPeVersionResourceReader::findEntry(quint32 directory, qint64 id, quint32* target) const
{
    QByteArray header;
    if (qint64(directory) + 16 > m_resourceSize || !readAt(m_resourceOffset + directory, 16, &header))
        return false;
    const qint64 count = qint64(peWord(header, 12)) + peWord(header, 14);
    if (qint64(directory) + 16 + count * 8 > m_resourceSize)
        return false;
    QByteArray entries;
    if (!readAt(m_resourceOffset + directory + 16, count * 8, &entries))
        return false;
    for (int i = 0; i < count; ++i) {
        const quint32 name = peDword(entries, i * 8);
        // Entries with the high bit set are identified by a string, so they can match only a
        // negative id, which takes the first entry of either kind.
        if (id < 0 || (!(name & peSubdirectoryBit) && name == quint32(id))) {
            *target = peDword(entries, i * 8 + 4);
            return true;
        }
    }
    return false;
}

bool WinPeVersionResourceReader::read(QByteArray* resource)
{
    resource->clear();
    m_sections.clear();
    QByteArray dos;
    if (!readAt(0, 64, &dos) || dos.left(2) != "MZ")
        return false;
    const quint32 peOffset = peDword(dos, 0x3C);
    QByteArray nt;
    if (!readAt(peOffset, 24, &nt) || nt.left(4) != QByteArray("PE\0\0", 4))
        return false;
    const int sectionCount = peWord(nt, 6);
    const int optionalSize = peWord(nt, 20);
    if (sectionCount > peMaxSections)
        return false;
    QByteArray optional;
    if (!readAt(qint64(peOffset) + 24, optionalSize, &optional) || optionalSize < 2)
        return false;
    // PE32 and PE32+ differ in where the data directories start.
    const quint16 magic = peWord(optional, 0);
    const int countAt = magic == 0x10b ? 92 : magic == 0x20b ? 108 : -1;
    if (countAt < 0 || countAt + 4 > optionalSize)
        return false;
    // The directory count is followed by entries of 8 bytes, and the resource directory is the
    // third, hence two are skipped: 92 + 4 + 16 = 112 for PE32 and 128 for PE32+. The count must
    // therefore exceed 2.
    const int resourceDirectoryAt = countAt + 4 + 2 * 8;
    if (peDword(optional, countAt) <= 2 || resourceDirectoryAt + 8 > optionalSize)
        return false;
    const quint32 resourceRva = peDword(optional, resourceDirectoryAt);
    m_resourceSize = peDword(optional, resourceDirectoryAt + 4);

    QByteArray table;
    if (!readAt(qint64(peOffset) + 24 + optionalSize, qint64(sectionCount) * 40, &table))
        return false;
    for (int i = 0; i < sectionCount; ++i)
        m_sections.append({peDword(table, i * 40 + 12), peDword(table, i * 40 + 16), peDword(table, i * 40 + 20)});
    // The whole resource tree has to lie in one section, so that an offset below m_resourceSize
    // can simply be added to m_resourceOffset.
    if (m_resourceSize < 16 || !fileOffset(resourceRva, m_resourceSize, &m_resourceOffset))
        return false;

    // Type, then name (VS_VERSION_INFO is 1), then language: three levels, so
    // an entry that points back up can never make a loop.
    quint32 target = 0;
    if (!findEntry(0, peRtVersion, &target) || !(target & peSubdirectoryBit))
        return false;
    const quint32 names = target & ~peSubdirectoryBit;
    // Falls back to the first name when none has the id 1; a failed search leaves target
    // unchanged.
    if (!findEntry(names, 1, &target) && !findEntry(names, -1, &target))
        return false;
    if (!(target & peSubdirectoryBit) || !findEntry(target & ~peSubdirectoryBit, -1, &target) ||
        (target & peSubdirectoryBit))
        return false;
    QByteArray dataEntry;
    if (qint64(target) + 16 > m_resourceSize || !readAt(m_resourceOffset + target, 16, &dataEntry))
        return false;
    // Unlike the offsets inside the tree, this is a virtual address, so it goes through the
    // section table again.
    const quint32 dataRva = peDword(dataEntry, 0);
    const quint32 dataSize = peDword(dataEntry, 4);
    if (dataSize == 0)
        return false;
    if (dataSize > maxResourceSize) {
        OMX_LOG_DEFAULT << "[WinPeVersionResourceReader]: refused a version resource of " << dataSize << " bytes";
        return false;
    }
    qint64 dataOffset = 0;
    return fileOffset(dataRva, dataSize, &dataOffset) && readAt(dataOffset, dataSize, resource);
}
