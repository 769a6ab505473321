/*
 * Finds out which program name the executable carries, which process started it, and whether the
 * previous and current main programs are running. One process listing in the constructor serves
 * both the parent search and the first flags. refresh() takes a new listing but renews the running
 * flags alone, so role and parent stay as they were at construction. The parent's wait handle is
 * opened here and closed by the destructor.
 */
#include "vlt5bridgeenvstatemanager.h"

#include "abstractbridgeprocesses.h"
#include "omxprocesslist.h"
#include "vlt5bridgeconstants.h"
#include "vlt5installationmanager.h"
#include "vlt6installationmanager.h"

namespace {
bool endsWithProgram(const QString& path, const QString& name)
{
    // The slash belongs to the suffix, so "/a/myvlt" does not match "vlt"; the size test also
    // refuses a bare "/vlt".
    const QString suffix = QLatin1Char('/') + name;
    return path.size() > suffix.size() && path.endsWith(suffix);
}
} // namespace

Vlt5BridgeEnvStateManager::Vlt5BridgeEnvStateManager(QSharedPointer<Vlt5InstallationManager> previous,
                                                     QSharedPointer<Vlt6InstallationManager> current,
                                                     AbstractBridgeProcesses& processes)
    : m_previous(std::move(previous))
    , m_current(std::move(current))
    , m_processes(processes)
{
    // Must be set before computeFlags(), which reads it.
    m_role = roleOf(m_processes.ownExecutable());
    omxProcessList list(m_processes);
    list.update(omxProcessList::ExecutablePaths);
    const QList<omxProcessInfo> all = list.processes();
    const quint32 own = m_processes.ownPid();
    // Finds this process, then its parent, in the same listing. If either is absent, m_hasParent
    // stays false and the handle stays -1.
    for (const omxProcessInfo& self : all) {
        if (self.processId != own)
            continue;
        for (const omxProcessInfo& parent : all) {
            if (parent.processId != self.parentProcessId)
                continue;
            m_hasParent = true;
            m_parentHandle = m_processes.openForWaiting(parent.processId);
            m_parentPath = parent.commandLine.executable();
            if (m_parentPath.isEmpty())
                m_parentPath = parent.fileName;
            const QString host = QString::fromLatin1(Vlt5Bridge::BrowserHostName);
            // The fallback file name may lack a folder, and endsWithProgram() refuses such a name,
            // hence the plain comparison as well.
            m_startedByPreviousHost = m_parentPath == host || endsWithProgram(m_parentPath, host);
            break;
        }
        break;
    }
    computeFlags(list);
}

Vlt5BridgeEnvStateManager::~Vlt5BridgeEnvStateManager()
{
    // Also runs with -1 when no parent was found, so closeHandle() has to accept that value.
    m_processes.closeHandle(m_parentHandle);
}

ExecutableRole Vlt5BridgeEnvStateManager::roleOf(const QString& ownPath)
{
    if (endsWithProgram(ownPath, QString::fromLatin1(Vlt5Bridge::MainProgramName)))
        return ExecutableRole::PreviousMainProgram;
    if (endsWithProgram(ownPath, QString::fromLatin1(Vlt5Bridge::BrowserHostName)))
        return ExecutableRole::PreviousBrowserHost;
    return ExecutableRole::Other;
}

void Vlt5BridgeEnvStateManager::refresh()
{
    omxProcessList list(m_processes);
    list.update(omxProcessList::ExecutablePaths);
    computeFlags(list);
}

void Vlt5BridgeEnvStateManager::computeFlags(const omxProcessList& list)
{
    // Cleared first because the branches below may be skipped; otherwise a program that has ended
    // would still count as running.
    m_previousMainRunning = false;
    m_currentMainRunning = false;
    // A copy running under the previous name must not count itself.
    if (m_previous->isInstalled() && m_role != ExecutableRole::PreviousMainProgram)
        m_previousMainRunning = list.indexOfExecutable(m_previous->mainProgramPath()) >= 0;
    // Counts whether or not the previous version is registered, and even when this run carries its
    // program name.
    if (m_processes.isMutexHeld(QString::fromLatin1(Vlt5Bridge::PreviousMutexName)))
        m_previousMainRunning = true;
    if (m_current->isInstalled())
        m_currentMainRunning = list.indexOfExecutable(m_current->mainProgramPath()) >= 0;
}
