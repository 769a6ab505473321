#pragma once

#include <QFile>
#include <QTemporaryDir>
#include "testlogcapture.h"

// Bytes written over a file at an offset.
inline bool overwriteFile(const QString& path, qint64 offset, const QByteArray& bytes)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadWrite))
        return false;
    f.seek(offset);
    return f.write(bytes) == bytes.size();
}
