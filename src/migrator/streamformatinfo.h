#pragma once

#include <QHash>
#include <QList>
#include <QString>

// One built-in stream format code: the file extension of its container and,
// for video, its frame size (width 0 where only the height is known).
struct StreamFormatInfo
{
    QString extension;
    QString code;
    qint32 kind = 0;
    quint16 width = 0;
    quint16 height = 0;
};

const QList<StreamFormatInfo>& streamFormatTable();
QHash<QString, StreamFormatInfo> streamFormatInfoByCode();
// An empty row for a code the table does not hold.
StreamFormatInfo streamFormatInfo(const QHash<QString, StreamFormatInfo>& byCode, const QString& code);
