/*
 * Starts a prepared QProcess in the strongest sandbox that the settings and the platform layer
 * permit. startInSandbox() tries the container, then the restricted mode, and last, if the caller
 * agrees, a plain start. Both sandboxed ways first give the process an environment whose temporary
 * folder lies in the sandbox's profile folder, then leave the actual start to m_platform. Settings
 * that concern the container, such as loopback access, are kept under the single name from
 * appContainerName(). The allowed-paths manager is created on first use and shared by later
 * container starts.
 */
#include "qt/process/qtprocesssandboxmanager.h"

#include "qt/process/abstractallowedpathsbackend.h"
#include "qt/process/abstractprocesssandboxplatform.h"
#include "qt/process/qtlinuxappcontainerprocessallowedpathsmgr.h"
#include "qt/process/qtlinuxprocesssandboxplatform.h"
#include "qt/process/qtuserumaskprocess.h"
#include "qtapplogstream.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>

QtProcessSandboxManager::QtProcessSandboxManager(const QString& appContainerBaseName, QObject* parent)
    : QtProcessSandboxManager(appContainerBaseName, std::make_unique<QtLinuxProcessSandboxPlatform>(), parent)
{
}

QtProcessSandboxManager::QtProcessSandboxManager(const QString& appContainerBaseName,
                                                 std::unique_ptr<AbstractProcessSandboxPlatform> platform,
                                                 QObject* parent)
    : QObject(parent)
    , m_appContainerBaseName(appContainerBaseName)
    , m_platform(std::move(platform))
{
}

QtProcessSandboxManager::~QtProcessSandboxManager() = default;

QString QtProcessSandboxManager::appContainerName() const
{
    // The container start and the loopback methods must use this same name, or an exemption would
    // be stored for a different container than the one started.
    return m_appContainerBaseName + QStringLiteral("AppContainerSandbox");
}

bool QtProcessSandboxManager::hasSandboxSupport()
{
    return true;
}

bool QtProcessSandboxManager::startInSandbox(const SandboxSettings& settings, bool allowUnsandboxedStart,
                                             QProcess* process, QIODevice::OpenMode mode)
{
    if (!process)
        return false;
    // Without a base name or a platform no sandbox is tried, and allowUnsandboxedStart alone
    // decides what happens.
    if (!m_appContainerBaseName.isEmpty() && m_platform && doStartInSandbox(settings, process, mode))
        return true;
    if (!allowUnsandboxedStart) {
        OMX_LOG_DEFAULT << "[QtProcessSandboxManager]: no sandbox available, and an unsandboxed start is not allowed: "
                        << process->program();
        return false;
    }
    OMX_LOG_DEFAULT << "[QtProcessSandboxManager]: no sandbox available, starting without one: " << process->program();
    // A sandbox attempt may have left the process already starting, and it must not be started
    // twice. The umask is given again because an attempt may have put its own child process
    // modifier in place.
    if (process->state() == QProcess::NotRunning) {
        QtUserUmaskProcess::giveUserUmask(*process);
        process->start(mode);
    }
    return true;
}

bool QtProcessSandboxManager::doStartInSandbox(const SandboxSettings& settings, QProcess* process,
                                               QIODevice::OpenMode mode)
{
    // Kind 2 tries the container and falls through to the restricted start if that returns false;
    // kind 1 goes straight to the restricted start.
    if ((settings.kind == 0 || settings.kind == 2) && startInAppContainer(settings, process, mode))
        return true;
    return startInLowIntegrity(settings, process, mode);
}

QtLinuxAppContainerProcessAllowedPathsMgr* QtProcessSandboxManager::allowedPathsMgr()
{
    // Launch managers in several threads share this manager.
    QMutexLocker lock(&m_allowedPathsMutex);
    // The lock covers creation only. The returned pointer stays valid after it is released,
    // because the object is not replaced while this manager lives.
    if (!m_allowedPathsMgr)
        m_allowedPathsMgr = std::make_unique<QtLinuxAppContainerProcessAllowedPathsMgr>(m_platform->allowedPathsBackend());
    return m_allowedPathsMgr.get();
}

bool QtProcessSandboxManager::startInAppContainer(const SandboxSettings& settings, QProcess* process,
                                                  QIODevice::OpenMode mode)
{
    const QString name = appContainerName();
    // Both conditions are tested before the process or the path registrations are touched, so
    // returning false here leaves nothing to undo.
    if (!m_platform->containerAvailable())
        return false;
    if (settings.requireLoopbackExemption && !m_platform->isLoopbackExempt(name))
        return false;

    auto* paths = allowedPathsMgr();
    const QString profileFolder = m_platform->containerProfileFolder(name);
    linuxBuildEnv(process, settings, profileFolder);

    AbstractProcessSandboxPlatform::ContainedStart start;
    start.profileFolder = profileFolder;
    for (const AllowedPath& allowed : settings.allowedPaths) {
        // The mask combines the access bits: read and write together give 0x80000000 | 0x40000000
        // = 0xC0000000. The same mask goes into the registration and the bind, so the two agree.
        if (paths->registerProcessObject(process, allowed.path, allowed.accessMask())) {
            start.binds.append({allowed.path, allowed.accessMask()});
            continue;
        }
        // A path that does not exist is left out and the container still starts. One that exists
        // but cannot be registered gives up the container, since the program would lack a path it
        // was promised; connections and registrations are dropped first because the same process
        // is tried in restricted mode next.
        if (QFile::exists(allowed.path)) {
            disconnect(process, nullptr, paths, nullptr);
            paths->unregisterProcessObject(process);
            return false;
        }
    }
    // A container that must reach local services needs the host's network.
    start.shareNetwork = settings.internetClient || settings.requireLoopbackExemption;

    if (!m_platform->startContained(process, start, mode))
        return false;
    OMX_LOG_DEFAULT << "[QtProcessSandboxManager]: using bubblewrap sandbox";
    return true;
}

bool QtProcessSandboxManager::startInLowIntegrity(const SandboxSettings& settings, QProcess* process,
                                                  QIODevice::OpenMode mode)
{
    // This folder is found by the plain base name, not by appContainerName() as for the container.
    const QString profileFolder = m_platform->restrictedProfileFolder(m_appContainerBaseName);
    if (profileFolder.isEmpty()) {
        OMX_LOG_DEFAULT << "[QtProcessSandboxManager]: no folder for the restricted sandbox";
        return false;
    }
    linuxBuildEnv(process, settings, profileFolder);
    if (!m_platform->startRestricted(process, profileFolder, mode))
        return false;
    OMX_LOG_DEFAULT << "[QtProcessSandboxManager]: using restricted (no-new-privileges) sandbox";
    return true;
}

QString QtProcessSandboxManager::linuxBuildEnv(QProcess* process, const SandboxSettings& settings,
                                               const QString& profileFolder)
{
    // For a profile folder P the temporary folder is P/AppData/Local/Temp. The layout is fixed,
    // while the settings only decide which variables point into it.
    const QString appData = profileFolder + QStringLiteral("/AppData");
    const QString local = appData + QStringLiteral("/Local");
    const QString temp = local + QStringLiteral("/Temp");

    QList<QPair<QString, QString>> extra;
    if (settings.setUserProfile)
        extra.append({QStringLiteral("USERPROFILE"), profileFolder});
    if (settings.setAppData)
        extra.append({QStringLiteral("APPDATA"), appData + QStringLiteral("/Roaming")});
    if (settings.setLocalAppData)
        extra.append({QStringLiteral("LOCALAPPDATA"), local});
    buildEnv(process, settings, temp, extra);
    return temp;
}

void QtProcessSandboxManager::buildEnv(QProcess* process, const SandboxSettings& settings, const QString& tempFolder,
                                       const QList<QPair<QString, QString>>& extraVariables)
{
    // mkpath creates missing parents too, so the AppData and Local folders exist afterwards.
    QDir().mkpath(tempFolder);
    // Built afresh from this program's own environment, so a restricted start after a failed
    // container attempt does not keep variables that pointed into the container's folder.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Programs differ in which of these three names they read, so all get the same folder.
    env.insert(QStringLiteral("TMPDIR"), tempFolder);
    env.insert(QStringLiteral("TEMP"), tempFolder);
    env.insert(QStringLiteral("TMP"), tempFolder);
    if (settings.setXdgCacheHome)
        env.insert(QStringLiteral("XDG_CACHE_HOME"), tempFolder + QStringLiteral("/.cache"));
    if (settings.setPythonPycachePrefix)
        env.insert(QStringLiteral("PYTHONPYCACHEPREFIX"), tempFolder + QStringLiteral("/Python"));
    // Inserted last, so an extra variable replaces an inherited one of the same name.
    for (const auto& v : extraVariables)
        env.insert(v.first, v.second);
    process->setProcessEnvironment(env);
    // This overrides a working directory the caller set on the process earlier. A launch that
    // depends on its own directory must turn workInTempFolder off, as it is on by default.
    if (settings.workInTempFolder)
        process->setWorkingDirectory(tempFolder);
}

bool QtProcessSandboxManager::enableGlobalLoopbackAccess(bool enable)
{
    // Returns false without a platform, otherwise the platform's result. Container starts with
    // requireLoopbackExemption check this same setting and fail without it.
    return m_platform && m_platform->setLoopbackExempt(appContainerName(), enable);
}

bool QtProcessSandboxManager::isGlobalLoopbackAccessEnabled() const
{
    return m_platform && m_platform->isLoopbackExempt(appContainerName());
}
