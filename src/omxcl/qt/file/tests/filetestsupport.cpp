/*
 * Supplies the file tests with repeatable file contents, a comparable listing of a folder tree and
 * a place on a second file system.
 */
#include "filetestsupport.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QStorageInfo>
#include <QTest>

namespace filetest {

QByteArray patternBytes(qint64 size, int seed)
{
    QByteArray data(size, Qt::Uninitialized);
    // Xorshift stays at zero once its state is zero, so the start value is large and the seed is
    // added to it.
    quint32 x = 2463534242u + quint32(seed);
    for (qint64 i = 0; i < size; ++i) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        data[i] = char(x & 0xff);
    }
    return data;
}

QStringList listTree(const QString& root)
{
    QStringList result;
    QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    const QDir base(root);
    while (it.hasNext()) {
        it.next();
        result.append(base.relativeFilePath(it.filePath()));
    }
    // The iterator promises no order, and tests compare whole lists.
    result.sort();
    return result;
}

QString otherFileSystemFolder()
{
    const QString work = QStorageInfo(QDir::tempPath()).rootPath();
    for (const QString& candidate : {QStringLiteral("/dev/shm"), QStringLiteral("/run/user")}) {
        const QStorageInfo info(candidate);
        // Being mounted is not enough: the test must also be able to write there.
        if (info.isValid() && info.rootPath() != work && QFileInfo(candidate).isWritable())
            return candidate;
    }
    return {};
}

} // namespace filetest
