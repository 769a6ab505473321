/*
 * Locates the current user's runtime folder, resolves relative names into it and builds names that
 * end in the uid, which keeps those of different users apart.
 */
#include "qtruntimefolder.h"

#include <QDir>
#include <QStandardPaths>

#include <unistd.h>

QString QtRuntimeFolder::path()
{
    const QString env = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!env.isEmpty())
        return env;
    // Qt creates this one with user-only access when it is missing.
    return QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
}

QString QtRuntimeFolder::resolve(const QString& name)
{
    // An empty name stays empty instead of turning into the folder itself.
    if (name.isEmpty() || QDir::isAbsolutePath(name))
        return name;
    return QDir(path()).filePath(name);
}

QString nameWithUserSid(const QString& name)
{
    return name + QString::number(qulonglong(::getuid()));
}

QString globalObjectName(const QString& name)
{
    // For uid 1000, "app" becomes "Global\app1000".
    return QStringLiteral("Global\\") + nameWithUserSid(name);
}
