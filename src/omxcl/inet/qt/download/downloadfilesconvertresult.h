#pragma once

#include "app/qt/abstracterror.h"

#include <QHash>
#include <QList>
#include <QMetaType>
#include <QString>

// What one conversion task of the files converter made of each file: per
// download id, the per-file outcomes.
struct DownloadFileConvertResult
{
    int fileIndex = -1; // of the source file in its download
    QString sourcePath;
    QString outputPath;
    AbstractError error;
};

using DownloadFilesConvertResults = QHash<qint64, QList<DownloadFileConvertResult>>;

Q_DECLARE_METATYPE(DownloadFilesConvertResults)
