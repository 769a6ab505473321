#pragma once

#include <QDir>
#include <QFile>
#include <QString>

#include "app/qt/abstracterror.h"
#include "extendedm3u.h"

namespace hlsfixtures {

inline QString dir()
{
    return qEnvironmentVariable("VLT_HLS_FIXTURES");
}

inline QString read(const QString& name)
{
    QFile f(dir() + QLatin1Char('/') + name);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

inline ExtendedM3U parse(const QString& text, AbstractError* error = nullptr)
{
    return ExtendedM3U::parse(M3U::parse(text, nullptr), nullptr, error);
}

} // namespace hlsfixtures
