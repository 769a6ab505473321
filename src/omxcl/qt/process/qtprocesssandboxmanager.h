#pragma once

#include <QIODevice>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QPair>
#include <QString>
#include <memory>

class AbstractProcessSandboxPlatform;
class QProcess;
class QtLinuxAppContainerProcessAllowedPathsMgr;

// Starts a prepared QProcess with reduced rights: in a container (preferred)
// or restricted in place; gives it a private temporary folder.
class QtProcessSandboxManager : public QObject
{
    Q_OBJECT
public:
    struct AllowedPath
    {
        QString path;
        bool execute = false;
        bool read = false;
        bool write = false;

        static constexpr quint32 kRead = 0x80000000u;
        static constexpr quint32 kWrite = 0x40000000u;
        static constexpr quint32 kExecute = 0x20000000u;
        quint32 accessMask() const { return (read ? kRead : 0) | (write ? kWrite : 0) | (execute ? kExecute : 0); }
    };

    struct SandboxSettings
    {
        QList<AllowedPath> allowedPaths;
        bool internetClient = true;
        bool requireLoopbackExemption = false;
        bool setXdgCacheHome = true;
        bool setPythonPycachePrefix = true;
        bool workInTempFolder = true;
        int kind = 2; // 2 (or 0): container first, then restricted; otherwise restricted only
        bool setUserProfile = false;
        bool setAppData = false;
        bool setLocalAppData = true;
    };

    explicit QtProcessSandboxManager(const QString& appContainerBaseName, QObject* parent = nullptr);
    // For another platform layer (tests use a fake one).
    QtProcessSandboxManager(const QString& appContainerBaseName, std::unique_ptr<AbstractProcessSandboxPlatform> platform,
                            QObject* parent = nullptr);
    ~QtProcessSandboxManager() override;

    // False only when the process was not started; the caller then ends the launch itself.
    bool startInSandbox(const SandboxSettings& settings, bool allowUnsandboxedStart, QProcess* process,
                        QIODevice::OpenMode mode);

    static bool hasSandboxSupport();

    bool enableGlobalLoopbackAccess(bool enable);
    bool isGlobalLoopbackAccessEnabled() const;

    QString appContainerName() const;

private:
    bool doStartInSandbox(const SandboxSettings& settings, QProcess* process, QIODevice::OpenMode mode);
    bool startInAppContainer(const SandboxSettings& settings, QProcess* process, QIODevice::OpenMode mode);
    bool startInLowIntegrity(const SandboxSettings& settings, QProcess* process, QIODevice::OpenMode mode);
    // Returns the sandbox's temporary folder.
    static QString linuxBuildEnv(QProcess* process, const SandboxSettings& settings, const QString& profileFolder);
    static void buildEnv(QProcess* process, const SandboxSettings& settings, const QString& tempFolder,
                         const QList<QPair<QString, QString>>& extraVariables);
    QtLinuxAppContainerProcessAllowedPathsMgr* allowedPathsMgr();

    QString m_appContainerBaseName;
    std::unique_ptr<AbstractProcessSandboxPlatform> m_platform;
    QMutex m_allowedPathsMutex;
    std::unique_ptr<QtLinuxAppContainerProcessAllowedPathsMgr> m_allowedPathsMgr;
};
