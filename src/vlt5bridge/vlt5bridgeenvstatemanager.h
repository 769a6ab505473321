/*
 * Declares the snapshot that one helper run takes of itself and its surroundings. Role and parent
 * data are fixed by the constructor, while the two running flags hold until refresh() is called
 * again. The object owns the parent's wait handle and borrows the process service.
 */
#pragma once

#include <QSharedPointer>
#include <QString>

class AbstractBridgeProcesses;
class Vlt5InstallationManager;
class Vlt6InstallationManager;

enum class ExecutableRole { PreviousMainProgram = 1, PreviousBrowserHost = 2, Other = 3 };

// Under which name this run goes, who started it and which main programs run.
class Vlt5BridgeEnvStateManager
{
public:
    Vlt5BridgeEnvStateManager(QSharedPointer<Vlt5InstallationManager> previous,
                              QSharedPointer<Vlt6InstallationManager> current, AbstractBridgeProcesses& processes);
    ~Vlt5BridgeEnvStateManager();
    // Not copyable, since two objects would close the same parent handle.
    Vlt5BridgeEnvStateManager(const Vlt5BridgeEnvStateManager&) = delete;
    Vlt5BridgeEnvStateManager& operator=(const Vlt5BridgeEnvStateManager&) = delete;

    // "/vlt" and "/tabrelay" at the end of a longer path; anything else is Other.
    static ExecutableRole roleOf(const QString& ownPath);

    ExecutableRole role() const { return m_role; }
    bool startedByPreviousHost() const { return m_startedByPreviousHost; }
    bool hasParent() const { return m_hasParent; }
    // A wait handle, not a process id; -1 when no parent was found. It is closed with this object.
    int parentProcess() const { return m_parentHandle; }
    QString parentPath() const { return m_parentPath; }
    bool previousMainRunning() const { return m_previousMainRunning; }
    bool currentMainRunning() const { return m_currentMainRunning; }

    void refresh();

private:
    void computeFlags(const class omxProcessList& list);

    QSharedPointer<Vlt5InstallationManager> m_previous;
    QSharedPointer<Vlt6InstallationManager> m_current;
    // Must outlive this object, because the destructor still closes the handle through it.
    AbstractBridgeProcesses& m_processes;
    ExecutableRole m_role = ExecutableRole::Other;
    bool m_hasParent = false;
    int m_parentHandle = -1;
    QString m_parentPath;
    bool m_startedByPreviousHost = false;
    bool m_previousMainRunning = false;
    bool m_currentMainRunning = false;
};
