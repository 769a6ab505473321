#pragma once

#include "qt/process/qtprocesslaunchmanager.h"

#include <QMutex>

// Finds a Python interpreter, builds the sandbox it runs in and starts it
// through the launch queue.
class QtPythonManager : public QtProcessLaunchManager
{
    Q_OBJECT
public:
    QtPythonManager(const QString& folder, const QStringList& exeNames,
                    QSharedPointer<QtProcessSandboxManager> sandboxManager, QObject* parent = nullptr);

    // Searches unless a result is known and recheck is false; blocks while it runs "--version".
    bool isPythonInstalled(bool recheck);
    QString pythonPath() const;
    QString pythonVersion() const;
    QtProcessLaunchManager::Sandbox buildSandboxSettings(bool sandboxed);

    // May be called from any thread.
    Q_INVOKABLE void launchPython(int id, QStringList args, QString workingDir, bool mergeChannels, bool useQueue,
                                  QtProcessLaunchManager::Sandbox sandbox, int maxRunningProcessesInQueue = 1);

    // Newer interpreters than this fail inside the container and run restricted instead.
    static constexpr const char* kLastContainerPythonVersion = "3.12.3";

private:
    static bool isPythonInstalled(const QString& path, QString& version);
    QStringList sandboxFolders();

    const QString m_folder;
    const QStringList m_exeNames;
    std::atomic<int> m_state{0};
    mutable QMutex m_mutex;
    QString m_pythonPath;
    QString m_pythonVersion;
    QStringList m_sandboxFolders;
    QString m_realPythonPath;
};
