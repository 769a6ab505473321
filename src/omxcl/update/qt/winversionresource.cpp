/*
 * Navigates a version resource as a tree of nested blocks, each with a length, a value length, a
 * type, a key, a value and children. queryValue starts at the root block and goes down one path
 * component at a time, with readBlock decoding each candidate within its parent's end; queryText
 * decodes the value it finds as UTF-16.
 */
#include "update/qt/winversionresource.h"

#include <QStringList>
#include <algorithm>

namespace {

// Rounds up to a multiple of four: 13 becomes 16, and 16 stays.
int alignToDword(int offset)
{
    return (offset + 3) & ~3;
}

} // namespace

// Reads outside the block give 0, which callers scanning for text see as a terminator.
quint16 WinVersionResource::word(int offset) const
{
    if (offset < 0 || offset + 2 > m_block.size())
        return 0;
    const auto* p = reinterpret_cast<const uchar*>(m_block.constData()) + offset;
    return quint16(p[0] | (p[1] << 8));
}

quint32 WinVersionResource::dword(int offset) const
{
    return quint32(word(offset)) | (quint32(word(offset + 2)) << 16);
}

bool WinVersionResource::readBlock(int start, int limit, Block* block) const
{
    limit = std::min(limit, int(m_block.size()));
    if (start < 0 || start + 6 > limit)
        return false;
    const int length = word(start);
    // A length of at least 6 also guarantees that the sibling loop in queryValue moves forward.
    if (length < 6 || start + length > limit)
        return false;
    block->start = start;
    block->end = start + length;
    const int valueLength = word(start + 2);
    block->text = word(start + 4) == 1;
    block->key.clear();
    int at = start + 6;
    for (;; at += 2) {
        if (at + 2 > block->end)
            return false; // no terminator inside the block
        const quint16 c = word(at);
        if (c == 0)
            break;
        block->key.append(QChar(c));
    }
    block->valueStart = std::min(alignToDword(at + 2), block->end);
    // Text values count characters, binary ones bytes.
    const qint64 valueBytes = block->text ? qint64(valueLength) * 2 : valueLength;
    block->valueSize = int(std::min<qint64>(valueBytes, block->end - block->valueStart));
    // A value that claims more than the block holds is marked unusable, but the block is still
    // accepted so that its children can be searched.
    if (valueBytes > block->end - block->valueStart)
        block->valueSize = -1;
    block->childrenStart = alignToDword(block->valueStart + std::max(block->valueSize, 0));
    return true;
}

bool WinVersionResource::queryValue(const QString& subBlock, int* offset, int* size) const
{
    Block current;
    if (!readBlock(0, int(m_block.size()), &current))
        return false;
    const QStringList path = subBlock.split(QLatin1Char('\\'), Qt::SkipEmptyParts);
    for (const QString& name : path) {
        bool found = false;
        Block child;
        for (int at = current.childrenStart; at + 6 <= current.end; at = alignToDword(child.end)) {
            // A damaged sibling ends the search at this level, as its length is needed to find the
            // next one.
            if (!readBlock(at, current.end, &child))
                break;
            if (child.key.compare(name, Qt::CaseInsensitive) == 0) {
                found = true;
                break;
            }
        }
        if (!found)
            return false;
        current = child;
    }
    // An empty value counts as not found, so queryText also returns false for it and leaves its
    // output untouched.
    if (current.valueSize <= 0)
        return false;
    *offset = current.valueStart;
    *size = current.valueSize;
    return true;
}

bool WinVersionResource::queryText(const QString& subBlock, QString* text) const
{
    int offset = 0;
    int size = 0;
    if (!queryValue(subBlock, &offset, &size))
        return false;
    text->clear();
    for (int at = offset; at + 2 <= offset + size; at += 2) {
        const quint16 c = word(at);
        if (c == 0)
            break;
        text->append(QChar(c));
    }
    return true;
}
