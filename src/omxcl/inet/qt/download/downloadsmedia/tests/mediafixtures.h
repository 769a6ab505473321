#pragma once

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

#include "format2_tools.h"

namespace mediafixtures {

inline QByteArray read(const QString& name)
{
    QFile f(qEnvironmentVariable("VLT_MEDIA_FIXTURES") + QLatin1Char('/') + name);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// As the page parsers read a result text: its top-level object, or an empty one.
inline QJsonObject documentOf(const QByteArray& text)
{
    return QJsonDocument::fromJson(text).object();
}

inline MsFormat2::ParseResult parse(const QString& name, AbstractError& error, bool unwrap = true)
{
    return MsFormat2::parseResultFromJson(documentOf(read(name)), error, unwrap);
}

} // namespace mediafixtures
