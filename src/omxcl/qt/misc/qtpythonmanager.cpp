/*
 * Finds a Python interpreter by running the candidates, works out which folders a sandbox has to
 * open for it, and starts it through launch(). The search result is cached, with m_state 0 for not
 * searched, 1 for found and 2 for not found. buildSandboxSettings() relies on that search and,
 * through sandboxFolders(), also learns the real interpreter path that launchPython() prefers for
 * sandboxed runs. m_mutex guards the cached paths, version and folders and is not held while a
 * probe process runs.
 */
#include "qt/misc/qtpythonmanager.h"

#include "fs/qt/utils.h"
#include "qt/misc/qtruntimeprobe.h"
#include "update/qt/appversion.h"
#include "qtapplogstream.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>

QtPythonManager::QtPythonManager(const QString& folder, const QStringList& exeNames,
                                 QSharedPointer<QtProcessSandboxManager> sandboxManager, QObject* parent)
    : QtProcessLaunchManager(std::move(sandboxManager), parent)
    , m_folder(folder)
    , m_exeNames(exeNames)
{
}

bool QtPythonManager::isPythonInstalled(const QString& path, QString& version)
{
    // "Python 3.12.3" gives "3.12.3" and "Python 3.13.0rc1" gives "3.13.0". Text printed before
    // the word Python means no match, so the candidate is rejected.
    static const QRegularExpression pattern(QStringLiteral("^Python\\s+(\\d+(\\.\\d+){0,3})"));
    version = QtRuntimeProbe::version(path, QStringLiteral("QtPythonManager"), QStringLiteral("Python"), pattern);
    return !version.isEmpty();
}

bool QtPythonManager::isPythonInstalled(bool recheck)
{
    if (!recheck && m_state.load() != 0)
        return m_state.load() == 1;

    // The first name that answers wins, so the order of m_exeNames is the order of preference.
    for (const QString& name : m_exeNames) {
        // A bare name is found by the program search of QProcess.
        const QString candidate = m_folder.isEmpty()
            ? name
            : m_folder + (m_folder.endsWith(QLatin1Char('/')) ? QString() : QStringLiteral("/")) + name;
        QString version;
        if (isPythonInstalled(candidate, version)) {
            QMutexLocker lock(&m_mutex);
            m_pythonPath = candidate;
            m_pythonVersion = version;
            // Stored after the path and version, under the same lock, so a thread that sees 1
            // without locking finds both set when it asks for them.
            m_state.store(1);
            return true;
        }
    }
    QMutexLocker lock(&m_mutex);
    m_pythonPath.clear();
    m_pythonVersion.clear();
    m_state.store(2);
    return false;
}

QString QtPythonManager::pythonPath() const
{
    QMutexLocker lock(&m_mutex);
    return m_pythonPath;
}

QString QtPythonManager::pythonVersion() const
{
    QMutexLocker lock(&m_mutex);
    return m_pythonVersion;
}

namespace {

// A Unix interpreter keeps its library beside bin/, under the same prefix
// (/opt/python3.12/bin/python3 reads /opt/python3.12/lib/python3.12): the
// sandbox must show the whole prefix, or the interpreter cannot start.
QString installationFolder(const QString& executable)
{
    const QString folder = parentFolderPath(executable);
    const QString prefix = parentFolderPath(folder);
    // An interpreter outside a bin folder gets just its own folder: /opt/tool/python3 gives
    // /opt/tool.
    return fileNamePart(folder) == QLatin1String("bin") && !prefix.isEmpty() ? prefix : folder;
}

} // namespace

QStringList QtPythonManager::sandboxFolders()
{
    QString pythonPath;
    {
        QMutexLocker lock(&m_mutex);
        if (!m_sandboxFolders.isEmpty())
            return m_sandboxFolders;
        // Copied so that the lock is free during the probe below, which can take up to the probe's
        // timeout of 30 seconds.
        pythonPath = m_pythonPath;
    }

    QSet<QString> folders;
    if (pythonPath.contains(QLatin1Char('/')) && QFileInfo(pythonPath).isFile()) {
        folders.insert(installationFolder(pythonPath));
    } else {
        const QString found = QStandardPaths::findExecutable(pythonPath);
        if (!found.isEmpty() && QFileInfo(found).isFile())
            folders.insert(installationFolder(found));
    }
    // The interpreter itself may live elsewhere than what PATH points at (a
    // launcher or shim); only its own folder is needed then.
    const QString real = QtRuntimeProbe::output(pythonPath, {QStringLiteral("-c"),
                                                             QStringLiteral("import sys; print(sys.executable)")});
    QString realPath;
    // The probe merges both output channels, so an error text or an extra warning does not name a
    // file and the folder found above stays.
    if (!real.isEmpty() && QFileInfo(real).isFile()) {
        realPath = real;
        folders = {installationFolder(real)};
    }

    QMutexLocker lock(&m_mutex);
    if (!realPath.isEmpty())
        m_realPythonPath = realPath;
    m_sandboxFolders = QStringList(folders.cbegin(), folders.cend());
    m_sandboxFolders.sort();
    return m_sandboxFolders;
}

QtProcessLaunchManager::Sandbox QtPythonManager::buildSandboxSettings(bool sandboxed)
{
    Sandbox sandbox;
    sandbox.enabled = sandboxed;
    if (!isPythonInstalled(false))
        return sandbox;

    if (sandboxed) {
        AppVersion have, last;
        have.fromString(pythonVersion().toStdString());
        last.fromString(kLastContainerPythonVersion);
        // 3.12.3 itself keeps the default kind; 3.12.4 or 3.13 gets kind 1.
        if (AppVersion::compare(have, last) > 0)
            sandbox.kind = 1;

        QMutexLocker lock(&m_mutex);
        // The real interpreter has gone since the last probe. With the folder list emptied,
        // sandboxFolders() below probes again; the lock ends with this block because that call
        // takes it too.
        if (!m_realPythonPath.isEmpty() && !QFileInfo::exists(m_realPythonPath)) {
            m_realPythonPath.clear();
            m_sandboxFolders.clear();
        }
    }

    for (const QString& folder : sandboxFolders()) {
        QtProcessSandboxManager::AllowedPath allowed;
        allowed.path = folder;
        allowed.execute = true;
        allowed.read = true;
        sandbox.allowedPaths.append(allowed);
    }
    return sandbox;
}

void QtPythonManager::launchPython(int id, QStringList args, QString workingDir, bool mergeChannels, bool useQueue,
                                   QtProcessLaunchManager::Sandbox sandbox, int maxRunningProcessesInQueue)
{
    QString executable;
    {
        QMutexLocker lock(&m_mutex);
        if (m_pythonPath.isEmpty()) {
            // Released before the signal, so a directly connected slot can call pythonPath()
            // without a deadlock.
            lock.unlock();
            emit finished(id, genericError(2, OMX_SOURCE), 0);
            return;
        }
        // The allowed folders belong to the real interpreter, so a launcher or shim elsewhere
        // could not be started from inside the sandbox.
        executable = sandbox.enabled && !m_realPythonPath.isEmpty() ? m_realPythonPath : m_pythonPath;
    }

    QStringList arguments = args;
    const bool isLauncher = executable == QLatin1String("py") || executable.endsWith(QLatin1String("/py"));
    // For the launcher, "script.py" becomes "-q script.py", while arguments that begin with an
    // option, such as "-3 script.py", stay as they are.
    if (isLauncher && (args.isEmpty() || args.first().isEmpty() || !args.first().startsWith(QLatin1Char('-'))))
        arguments.prepend(QStringLiteral("-q"));

    launch(id, executable, arguments, workingDir, mergeChannels, useQueue, sandbox, maxRunningProcessesInQueue);
}
