/*
 * Looks for deno in the PATH folders, takes the first one that reports a version, and remembers
 * its folder, path and version under m_mutex. m_state sums up the search: 0 not made yet, 1 found,
 * 2 not found. buildSandboxSettings() starts the search if none was made and grants access to the
 * remembered folder.
 */
#include "qt/misc/qtdenomanager.h"

#include "qt/misc/qtpathenv.h"
#include "qt/misc/qtruntimeprobe.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>

QtDenoManager::QtDenoManager(QSharedPointer<QtProcessSandboxManager> sandboxManager, QObject* parent)
    : QtProcessLaunchManager(std::move(sandboxManager), parent)
{
}

bool QtDenoManager::isDenoInstalled(const QString& path, QString& version)
{
    // For "deno 1.40.2 (stable)" group 1 holds "1.40.2"; one to four numeric parts are accepted.
    static const QRegularExpression pattern(QStringLiteral("^deno\\s+(\\d+(\\.\\d+){0,3})"));
    version = QtRuntimeProbe::version(path, QStringLiteral("QtDenoManager"), QStringLiteral("Deno"), pattern);
    return !version.isEmpty();
}

bool QtDenoManager::isDenoInstalled(bool recheck)
{
    // A failure is remembered too: state 2 returns false without a new search until recheck is
    // true.
    if (!recheck && m_state.load() != 0)
        return m_state.load() == 1;

    for (const QString& folder : QtPathEnv::pathEnvFolders()) {
        const QString candidate = folder + (folder.endsWith(QLatin1Char('/')) ? QString() : QStringLiteral("/"))
            + QStringLiteral("deno");
        if (QStandardPaths::findExecutable(QStringLiteral("deno"), {folder}).isEmpty() || !QFileInfo(candidate).isFile())
            continue;
        QString version;
        if (isDenoInstalled(candidate, version)) {
            // Locked only after the probe, so a slow child process does not hold up denoPath().
            // The state is set last, so a thread that sees 1 finds the strings filled.
            QMutexLocker lock(&m_mutex);
            m_denoFolder = folder;
            m_denoPath = candidate;
            m_denoVersion = version;
            m_state.store(1);
            return true;
        }
    }
    // A failed recheck also wipes an earlier result, so the getters return empty strings instead
    // of a runtime that is gone.
    QMutexLocker lock(&m_mutex);
    m_denoFolder.clear();
    m_denoPath.clear();
    m_denoVersion.clear();
    m_state.store(2);
    return false;
}

QString QtDenoManager::denoPath() const
{
    QMutexLocker lock(&m_mutex);
    return m_denoPath;
}

QString QtDenoManager::denoVersion() const
{
    QMutexLocker lock(&m_mutex);
    return m_denoVersion;
}

QtProcessLaunchManager::Sandbox QtDenoManager::buildSandboxSettings(bool sandboxed)
{
    Sandbox sandbox;
    sandbox.enabled = sandboxed;
    if (isDenoInstalled(false)) {
        QtProcessSandboxManager::AllowedPath allowed;
        {
            // The mutex is not recursive and isDenoInstalled() takes it too, so the lock covers
            // only this copy.
            QMutexLocker lock(&m_mutex);
            allowed.path = m_denoFolder;
        }
        allowed.execute = true;
        allowed.read = true;
        sandbox.allowedPaths.append(allowed);
    }
    return sandbox;
}
