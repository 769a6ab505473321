#pragma once

#include "qt/process/abstractprocesssandboxplatform.h"

class QtBindListAllowedPathsBackend;

// Containers are bubblewrap sandboxes; the restricted kind sets
// no-new-privileges in the child and, where the kernel has Landlock, denies
// writes outside the sandbox's own folder.
class QtLinuxProcessSandboxPlatform : public AbstractProcessSandboxPlatform
{
public:
    QtLinuxProcessSandboxPlatform();
    ~QtLinuxProcessSandboxPlatform() override;

    bool containerAvailable() override;
    QString containerProfileFolder(const QString& containerName) override;
    QSharedPointer<AbstractAllowedPathsBackend> allowedPathsBackend() override;
    bool isLoopbackExempt(const QString& containerName) const override;
    bool setLoopbackExempt(const QString& containerName, bool exempt) override;
    bool startContained(QProcess* process, const ContainedStart& start, QIODevice::OpenMode mode) override;

    QString restrictedProfileFolder(const QString& baseName) override;
    bool startRestricted(QProcess* process, const QString& writableFolder, QIODevice::OpenMode mode) override;

    // bubblewrap on PATH that can create its namespaces here; empty otherwise.
    static QString usableBubblewrap();
    // The bubblewrap arguments that run program inside the container.
    static QStringList bubblewrapArguments(const ContainedStart& start, const QString& workingDir,
                                           const QString& program, const QStringList& arguments);
    // The Landlock ABI version of the kernel, 0 without Landlock.
    static int landlockAbi();

private:
    static QString loopbackStorePath(const QString& containerName);

    QSharedPointer<QtBindListAllowedPathsBackend> m_binds;
};
