/*
 * Assembles the bytes of a version resource and wraps them in a minimal PE32 file, so that tests
 * have known input to read and to damage. The little-endian writers sit at the bottom. block()
 * uses them to nest length-prefixed blocks from the inside out, since a parent's length is known
 * once its children are appended. versionInfo() joins the parts into one root block, and peFile()
 * puts that behind a resource tree of fixed size, which lets tests patch bytes at constant
 * offsets.
 */
#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

// Builds small Windows executables in memory: a PE32 file with one ".rsrc"
// section holding a version resource, and that resource's blocks.
namespace TestPeFile {

// Grows the array when the word lies past its end and fills any gap with zeros, so writing at
// size() appends two bytes.
inline void putWord(QByteArray& b, int at, quint16 v)
{
    if (b.size() < at + 2)
        b.resize(at + 2, '\0');
    b[at] = char(v & 0xFF);
    b[at + 1] = char(v >> 8);
}

inline void putDword(QByteArray& b, int at, quint32 v)
{
    putWord(b, at, quint16(v & 0xFFFF));
    putWord(b, at + 2, quint16(v >> 16));
}

inline void padToDword(QByteArray& b)
{
    while (b.size() % 4)
        b.append('\0');
}

inline QByteArray utf16z(const QString& s)
{
    QByteArray b;
    for (const QChar c : s) {
        b.append(char(c.unicode() & 0xFF));
        b.append(char(c.unicode() >> 8));
    }
    b.append(2, '\0');
    return b;
}

// One block: length, value length, type, key, value, children.
inline QByteArray block(const QString& key, const QByteArray& value, bool text, const QList<QByteArray>& children = {})
{
    QByteArray b(6, '\0');
    b.append(utf16z(key));
    padToDword(b);
    b.append(value);
    for (const QByteArray& c : children) {
        // Padding counts from this block's own start. That stays right in the whole resource
        // because each child begins on a multiple of four.
        padToDword(b);
        b.append(c);
    }
    // The length covers the padding inside the block but none after its last part. The value
    // length counts UTF-16 units for text and bytes otherwise. Key ProductName with value "P"
    // takes 6 + 24 + 2 of padding + 4 = 36 bytes, with value length 2 and type 1.
    putWord(b, 0, quint16(b.size()));
    putWord(b, 2, quint16(text ? value.size() / 2 : value.size()));
    putWord(b, 4, text ? 1 : 0);
    return b;
}

inline QByteArray fixedInfo(quint16 a, quint16 b, quint16 c, quint16 d)
{
    QByteArray f(52, '\0');
    putDword(f, 0, 0xFEEF04BD);
    putDword(f, 4, 0x10000);
    // Version 5, 1, 0, 3 becomes 0x00050001 and 0x00000003. Offsets 16 and 20 repeat the pair, so
    // file and product version agree.
    putDword(f, 8, (quint32(a) << 16) | b);
    putDword(f, 12, (quint32(c) << 16) | d);
    putDword(f, 16, (quint32(a) << 16) | b);
    putDword(f, 20, (quint32(c) << 16) | d);
    return f;
}

using Strings = QList<QPair<QString, QString>>;

inline QByteArray stringTable(const QString& key, const Strings& strings)
{
    QList<QByteArray> children;
    for (const auto& [name, value] : strings)
        children.append(block(name, utf16z(value), true));
    return block(key, QByteArray(), true, children);
}

inline QByteArray translation(const QList<QPair<quint16, quint16>>& pairs)
{
    QByteArray value;
    for (const auto& [language, codePage] : pairs) {
        // Taken once per pair, because the first putWord() grows the value. The pair 0x409, 0x4b0
        // gives the bytes 09 04 B0 04.
        const int at = int(value.size());
        putWord(value, at, language);
        putWord(value, at + 2, codePage);
    }
    return block(QStringLiteral("VarFileInfo"), QByteArray(), true,
                 {block(QStringLiteral("Translation"), value, false)});
}

// The whole resource: the fixed part (empty for none), the string tables,
// then VarFileInfo when translations are given.
inline QByteArray versionInfo(const QByteArray& fixed, const QList<QByteArray>& tables,
                              const QList<QPair<quint16, quint16>>& translations)
{
    QList<QByteArray> children;
    if (!tables.isEmpty())
        children.append(block(QStringLiteral("StringFileInfo"), QByteArray(), true, tables));
    if (!translations.isEmpty())
        children.append(translation(translations));
    return block(QStringLiteral("VS_VERSION_INFO"), fixed, false, children);
}

// A PE32 file whose resource directory leads type 16, name 1, language
// 0x409 to the resource; an empty resource gives a file without resources.
inline QByteArray peFile(const QByteArray& resource)
{
    QByteArray f(0x200, '\0');
    f[0] = 'M';
    f[1] = 'Z';
    putDword(f, 0x3C, 0x40);
    // The explicit length keeps both zero bytes; a plain literal would end at the first one and
    // shift everything behind it by two.
    f.replace(0x40, 4, QByteArray("PE\0\0", 4));
    putWord(f, 0x44, 0x14C);
    putWord(f, 0x46, 1);
    putWord(f, 0x54, 224);
    const int opt = 0x58;
    putWord(f, opt, 0x10B);
    putDword(f, opt + 92, 16);
    QByteArray rsrc;
    if (!resource.isEmpty()) {
        rsrc = QByteArray(0x58, '\0');
        // Three directories with one entry each lie at 0x00, 0x18 and 0x30. The high bit of an
        // entry's target marks a subdirectory: 0x80000018 leads to 0x18, while the plain 0x48
        // leads to the data entry.
        putWord(rsrc, 0x0E, 1);
        putDword(rsrc, 0x10, 16);
        putDword(rsrc, 0x14, 0x80000018);
        putWord(rsrc, 0x18 + 0x0E, 1);
        putDword(rsrc, 0x28, 1);
        putDword(rsrc, 0x2C, 0x80000030);
        putWord(rsrc, 0x30 + 0x0E, 1);
        putDword(rsrc, 0x40, 0x409);
        putDword(rsrc, 0x44, 0x48);
        // An address in the loaded image, not a file offset: the section's 0x1000 plus the 0x58
        // bytes of tree before the resource.
        putDword(rsrc, 0x48, 0x1000 + 0x58);
        putDword(rsrc, 0x4C, quint32(resource.size()));
        rsrc.append(resource);
        putDword(f, opt + 96 + 16, 0x1000);
        putDword(f, opt + 96 + 20, quint32(rsrc.size()));
    }
    const int section = opt + 224;
    f.replace(section, 5, ".rsrc");
    putDword(f, section + 8, quint32(rsrc.size()));
    putDword(f, section + 12, 0x1000);
    putDword(f, section + 16, quint32(rsrc.size()));
    putDword(f, section + 20, 0x200);
    f.append(rsrc);
    return f;
}

// Offsets inside peFile() that the damage tests change.
constexpr int resourceStart = 0x200;
constexpr int dataEntrySize = resourceStart + 0x4C;
constexpr int nameEntryTarget = resourceStart + 0x2C;

} // namespace TestPeFile
