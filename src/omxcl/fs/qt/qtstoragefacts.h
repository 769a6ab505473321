#pragma once

#include <QByteArray>
#include <QString>

// What QStorageInfo says of a path, read once per path and file system:
// QStorageInfo reads the whole mount table at each call, and each download
// asks for the storage of its folder several times.
struct QtStorageFacts
{
    bool valid = false;
    QString rootPath;
    QByteArray fileSystemType;

    // Any thread. A path that does not exist is read afresh at each call.
    static QtStorageFacts of(const QString& path);
};
