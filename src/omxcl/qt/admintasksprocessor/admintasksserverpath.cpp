#include "qt/admintasksprocessor/admintasksserverpath.h"

#include <QDir>

QString AdminTasksServerPath::folder()
{
    const QString fromEnvironment = qEnvironmentVariable(folderVariable);
    return QDir::isAbsolutePath(fromEnvironment) ? QDir::cleanPath(fromEnvironment) : QString::fromLatin1(defaultFolder);
}

QString AdminTasksServerPath::path()
{
    return resolve(QString::fromLatin1(serverName));
}

QString AdminTasksServerPath::resolve(const QString& name)
{
    if (QDir::isAbsolutePath(name))
        return name;
    return folder() + QLatin1Char('/') + name;
}
