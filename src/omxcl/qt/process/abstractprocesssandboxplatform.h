#pragma once

#include "qt/process/qtprocesssandboxmanager.h"

#include <QSharedPointer>

class AbstractAllowedPathsBackend;

// What the sandbox manager needs of the operating system.
class AbstractProcessSandboxPlatform
{
public:
    struct Bind
    {
        QString path;
        quint32 accessMask = 0;
    };

    struct ContainedStart
    {
        QString profileFolder;
        QList<Bind> binds;
        bool shareNetwork = true;
    };

    virtual ~AbstractProcessSandboxPlatform() = default;

    // False when no container can run here.
    virtual bool containerAvailable() = 0;
    virtual QString containerProfileFolder(const QString& containerName) = 0;
    virtual QSharedPointer<AbstractAllowedPathsBackend> allowedPathsBackend() = 0;
    virtual bool isLoopbackExempt(const QString& containerName) const = 0;
    virtual bool setLoopbackExempt(const QString& containerName, bool exempt) = 0;
    // Starts the process inside the container; false leaves it not running and unchanged.
    virtual bool startContained(QProcess* process, const ContainedStart& start, QIODevice::OpenMode mode) = 0;

    virtual QString restrictedProfileFolder(const QString& baseName) = 0;
    // Starts the process restricted in place, able to write only below writableFolder;
    // false leaves it not running and unchanged.
    virtual bool startRestricted(QProcess* process, const QString& writableFolder, QIODevice::OpenMode mode) = 0;
};
