#pragma once

#include "inet/qt/download/abstractdownloadpersistentinfo.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

// The record of a download into `folder` with these files, each written there
// empty (a shared helper of the tests of outside programs on downloads).
inline AbstractDownloadPersistentInfo folderDownloadRecord(const QString& folder, const QStringList& names,
                                                           int destinationType = DdtFolder)
{
    AbstractDownloadPersistentInfo info;
    info.createdBy = 1;
    info.destination.type = destinationType;
    info.destination.path = folder;
    for (const QString& name : names) {
        AbstractDownloadFileInfo file;
        file.path = name;
        info.files << file;
        const QString path = folder + QLatin1Char('/') + name;
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile(path).open(QIODevice::WriteOnly | QIODevice::Append);
    }
    QDir().mkpath(folder);
    return info;
}
