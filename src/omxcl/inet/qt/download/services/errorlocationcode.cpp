/*
 * Packs an error into one 64-bit number, with its own code in the low half and its category,
 * source file and line in the high half. sourceFileIdAndLine takes a "path,line" tag apart and
 * looks the file up, and errorLocationCode joins the pieces. A separate function maps file system
 * names to fixed ids.
 */
#include "errorlocationcode.h"

#include "app/qt/abstracterror.h"
#include "errorcodenamesmap.h"

#include <QHash>
#include <algorithm>
#include <climits>

std::pair<int, int> sourceFileIdAndLine(const QByteArray& sourceTag)
{
    // No tag at all gives file 0, kept apart from 1, which is returned for a file the table does
    // not list.
    if (sourceTag.isEmpty())
        return {0, 0};
    qsizetype digitsStart = sourceTag.size();
    while (digitsStart > 0 && sourceTag.at(digitsStart - 1) >= '0' && sourceTag.at(digitsStart - 1) <= '9')
        --digitsStart;
    int line = -1;
    QByteArray filePart = sourceTag;
    if (digitsStart < sourceTag.size() && digitsStart >= 2 && sourceTag.at(digitsStart - 1) == ',') {
        // A line too long for an int saturates: it is past every stored line anyway.
        qint64 value = 0;
        // Stopping once the value passes INT_MAX also keeps a long run of digits from overflowing
        // the qint64.
        for (qsizetype i = digitsStart; i < sourceTag.size() && value <= INT_MAX; ++i)
            value = value * 10 + (sourceTag.at(i) - '0');
        line = value > INT_MAX ? INT_MAX : int(value);
        filePart = sourceTag.left(digitsStart - 1);
    }
    const qsizetype separator = std::max(filePart.lastIndexOf('/'), filePart.lastIndexOf('\\'));
    QByteArray fileName = filePart.mid(separator + 1);
    if (fileName.isEmpty())
        return {1, line};
    // Tags carry __FILE__; the table names files without their extension.
    const qsizetype dot = fileName.lastIndexOf('.');
    // A dot in first place is left, so a name such as ".cpp" is not cut to nothing.
    if (dot > 0)
        fileName.truncate(dot);
    const int id = ErrorCodeNamesMap::sourceFiles().id(fileName);
    return {id == 0 ? 1 : id, line};
}

qint64 errorLocationCode(const AbstractError& error)
{
    if (error.code == 0)
        return 0;
    quint32 category = 0;
    if (!error.category.empty()) {
        const int id = ErrorCodeNamesMap::categories().id(QByteArray::fromStdString(error.category));
        category = (id <= 0 || id > 256) ? 1 : quint32(id);
    }
    const auto [fileId, line] = sourceFileIdAndLine(QByteArray::fromStdString(error.source));
    const quint32 file = fileId > 2048 ? 1 : quint32(fileId);
    const quint32 storedLine = (line < 0 || line > 8192) ? 8192 : quint32(line);
    const quint32 upper = category * (1u << 24) + (file % 2048) * (1u << 13) + storedLine % 8192;
    // The code goes through quint32 first: a negative one widened directly would fill the upper
    // half with ones.
    return qint64((quint64(upper) << 32) | quint64(quint32(error.code)));
}

int fileSystemTypeId(const QByteArray& name)
{
    // Built once, on the first call. The keys must be lower case, as the name is lowered before
    // the lookup; some names share an id, such as cdfs and joliet.
    static const QHash<QByteArray, int> ids = [] {
        const std::pair<const char*, int> table[] = {
            {"level-d", 3},   {"apfs", 4},       {"v6fs", 5},      {"v7fs", 6},        {"exfat", 7},
            {"fat12", 8},     {"fat16", 9},      {"fat16b", 10},   {"fat16x", 11},     {"fat32", 12},
            {"fat32x", 13},   {"gfs", 14},       {"hpfs", 15},     {"ntfs", 16},       {"hfs plus", 17},
            {"ffs", 18},      {"ufs1", 19},      {"ufs2", 20},     {"lfs", 21},        {"ext", 22},
            {"xiafs", 23},    {"ext2", 24},      {"ext3", 25},     {"ext4", 26},       {"nova", 27},
            {"f2fs", 28},     {"lustre", 29},    {"nilfs", 30},    {"reiserfs", 31},   {"reiser4", 32},
            {"ocfs", 33},     {"ocfs2", 34},     {"xfs", 35},      {"jfs", 36},        {"qfs", 37},
            {"bfs", 38},      {"nss", 39},       {"nwfs", 40},     {"ods-5", 41},      {"vxfs", 42},
            {"udf", 43},      {"fossil", 44},    {"zfs", 45},      {"btrfs", 46},      {"vmfs2", 47},
            {"vmfs3", 48},    {"refs", 49},      {"iso 9660", 50}, {"rock ridge", 51}, {"cdfs", 52},
            {"joliet", 52},   {"squashfs", 53},  {"cephfs", 54},   {"bluestore", 54},  {"beegfs", 2},
            {"dectape", 1},
        };
        QHash<QByteArray, int> h;
        for (const auto& [n, id] : table)
            h.insert(QByteArray(n), id);
        return h;
    }();
    QByteArray lower = name;
    for (char& c : lower) {
        // Only ASCII letters are lowered, whatever the locale: "NTFS" becomes "ntfs" and gives 16.
        // An unlisted name gives 0.
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    }
    return ids.value(lower, 0);
}
