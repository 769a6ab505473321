/*
 * Creates executable shell scripts and reads text files back as UTF-8; both helpers return an
 * empty string when the file cannot be opened.
 */
#pragma once

#include <QDir>
#include <QFile>
#include <QString>

// Writes an executable shell script and returns its path.
inline QString writeScript(const QString& folder, const QString& name, const QString& body)
{
    const QString path = folder + QLatin1Char('/') + name;
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return {};
    f.write("#!/bin/sh\n");
    f.write(body.toUtf8());
    f.write("\n");
    f.close();
    // Newly created files have no execute bit, so without this the script could not be started by
    // its path.
    f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup);
    return path;
}

inline QString readAllText(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}
