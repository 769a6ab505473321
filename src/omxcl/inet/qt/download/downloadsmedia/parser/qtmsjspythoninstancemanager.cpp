/*
 * Starts a plug-in's Python script through the shared runtime, gathers what it prints and reports
 * exit code, error text and both outputs. launchEx checks the script path, takes a process id from
 * the runtime, connects to its signals and passes on the settings from buildSandbox. The data
 * slots then fill two buffers until onFinished hands them over and makes the object ready for
 * another run. The runtime's signals carry a process id, so m_processId, which is -1 while idle,
 * decides what belongs to this object.
 */
#include "qtmsjspythoninstancemanager.h"

#include "qt/js/qtjsnetworkproxymanager.h"

#include "app/qt/abstracterrorserializedtext.h"
#include "inet/qt/download/abstractnetworkaccesschief.h"
#include "qt/js/webbrowserdatafolder.h"
#include "qt/misc/qtabstracterrortostring.h"
#include "qt/misc/qtdenomanager.h"
#include "qt/misc/qtpythonmanager.h"
#include "qt/network/hasloopbackproxy.h"

#include <QDir>
#include <QFileInfo>
#include <QNetworkProxyFactory>
#include <QNetworkProxyQuery>
#include <QRegularExpression>

namespace {
// "~" and $NAME / ${NAME} from the environment; a path that is still not
// absolute is never granted.
QString expandedAllowedPath(const QString& path)
{
    QString expanded = path;
    // Only a leading "~" or "~/" stands for the home folder. "~other/data" stays as it is and
    // later fails the absolute-path test in buildSandbox.
    if (expanded == QLatin1String("~") || expanded.startsWith(QLatin1String("~/")))
        expanded = QDir::homePath() + expanded.mid(1);
    static const QRegularExpression var(QStringLiteral("\\$\\{([A-Za-z_][A-Za-z0-9_]*)\\}|\\$([A-Za-z_][A-Za-z0-9_]*)"));
    QString result;
    qsizetype last = 0;
    // Copies the text between matches and puts the variable's value in place of each. With
    // DATA=/srv, "$DATA/in" gives "/srv" here and "/in" from the tail after the loop. An unset
    // variable becomes empty text, and a "$" inside a value is not expanded again, because the
    // matches run over the string as it was before.
    for (auto it = var.globalMatch(expanded); it.hasNext();) {
        const auto m = it.next();
        // Group 1 is filled by the form with braces, group 2 by the one without.
        const QString name = m.captured(1).isEmpty() ? m.captured(2) : m.captured(1);
        result += expanded.mid(last, m.capturedStart() - last) + qEnvironmentVariable(name.toLocal8Bit().constData());
        last = m.capturedEnd();
    }
    result += expanded.mid(last);
    return result;
}

QtProcessSandboxManager::AllowedPath allowedPath(const QString& path, bool execute, bool read, bool write)
{
    QtProcessSandboxManager::AllowedPath p;
    p.path = path;
    p.execute = execute;
    p.read = read;
    p.write = write;
    return p;
}
}

QtMsJsPythonInstanceManager::QtMsJsPythonInstanceManager(QWeakPointer<QtPythonManager> python,
                                                         QWeakPointer<QtDenoManager> deno,
                                                         QWeakPointer<AbstractNetworkAccessChief> chief,
                                                         const QString& pluginRootPath, const QString& tmpFolder,
                                                         const QStringList& allowedPaths, bool mergeErrorOutput,
                                                         bool sandbox, const QList<int>& browsers, QObject* parent)
    : QObject(parent), m_python(std::move(python)), m_deno(std::move(deno)), m_chief(std::move(chief)),
      m_pluginRootPath(pluginRootPath), m_tmpFolder(tmpFolder), m_allowedPaths(allowedPaths),
      m_mergeErrorOutput(mergeErrorOutput), m_sandbox(sandbox), m_browsers(browsers)
{
}

QtMsJsPythonInstanceManager::~QtMsJsPythonInstanceManager() = default;

void QtMsJsPythonInstanceManager::launch(const QString& scriptPath, const QStringList& args, bool interactive)
{
    // Always queued, with a limit of 7 running processes for an interactive run and 3 for others;
    // launchEx leaves both choices to the caller.
    launchEx(scriptPath, args, true, interactive ? 7 : 3);
}

QtProcessLaunchManager::Sandbox QtMsJsPythonInstanceManager::buildSandbox() const
{
    const auto python = m_python.toStrongRef();
    QtProcessLaunchManager::Sandbox sandbox = python ? python->buildSandboxSettings(m_sandbox)
                                                     : QtProcessLaunchManager::Sandbox();
    // With the sandbox off, the runtime's own settings go out without the grants below.
    if (!m_sandbox)
        return sandbox;
    // The flags are execute, read and write, in that order. The temporary folder is the only one
    // this method itself makes writable.
    sandbox.allowedPaths << allowedPath(m_pluginRootPath, true, true, false);
    // mkpath also succeeds for a folder that exists; if it fails, the grant is left out.
    if (!m_tmpFolder.isEmpty() && QDir().mkpath(m_tmpFolder))
        sandbox.allowedPaths << allowedPath(m_tmpFolder, false, true, true);
    for (const QString& path : m_allowedPaths) {
        const QString expanded = expandedAllowedPath(path);
        // A path that does not exist yet is skipped too. The settings are built again for each
        // launch, so it is granted once it is there.
        if (QDir::isAbsolutePath(expanded) && QFileInfo::exists(expanded))
            sandbox.allowedPaths << allowedPath(expanded, false, true, false);
    }
    for (const int browser : m_browsers) {
        const QString folder = QString::fromUtf8(webBrowserDataFolder(browser));
        if (!folder.isEmpty() && QFileInfo(folder).isDir())
            sandbox.allowedPaths << allowedPath(folder, false, true, false);
    }
    // Only the paths are taken over from Deno's settings; the rest of them is dropped.
    if (const auto deno = m_deno.toStrongRef())
        sandbox.allowedPaths << deno->buildSandboxSettings(true).allowedPaths;
    const QNetworkProxyQuery query;
    // The loopback exemption is asked for only when a proxy on this machine is in use. The
    // system's proxies are looked at first, and the chief's only if none of those is a loopback
    // one.
    bool loopback = hasLoopbackProxy(QNetworkProxyFactory::systemProxyForQuery(query));
    if (!loopback) {
        if (const auto chief = m_chief.toStrongRef())
            loopback = hasLoopbackProxy(qtJsChiefProxies(*chief, query, false));
    }
    sandbox.requireLoopbackExemption = loopback;
    return sandbox;
}

void QtMsJsPythonInstanceManager::launchEx(const QString& scriptPath, const QStringList& args, bool useQueue,
                                           int maxRunningProcessesInQueue)
{
    // One run at a time: a launch during a run is ignored and emits nothing.
    if (m_processId != -1)
        return;
    // The refusals below emit finished with exit code -1 during this very call, so a caller has to
    // be connected before it launches.
    if (m_pluginRootPath.isEmpty() || scriptPath.isEmpty() ||
        !scriptPath.endsWith(QLatin1String(".py"), Qt::CaseInsensitive)) {
        emit finished(-1, QStringLiteral("Invalid argument"), QString(), QString());
        return;
    }
    QString fullPath = m_pluginRootPath;
    if (!fullPath.endsWith(QLatin1Char('/')) && !fullPath.endsWith(QLatin1Char('\\')))
        fullPath += QLatin1Char('/');
    fullPath += scriptPath;
    if (!QFileInfo::exists(fullPath)) {
        emit finished(-1, QStringLiteral("Script not found: %1").arg(fullPath), QString(), QString());
        return;
    }
    // Links and ".." resolved: a script that lands outside the plug-in's
    // folder is refused before anything starts, and the resolved path runs.
    const QString root = QFileInfo(m_pluginRootPath).canonicalFilePath();
    fullPath = QFileInfo(fullPath).canonicalFilePath();
    // canonicalFilePath is empty for a path that cannot be resolved, hence the first two tests.
    // The added "/" keeps neighbours out: with the root /p/site, the file /p/site2/a.py starts
    // with the root's text but not with "/p/site/".
    if (root.isEmpty() || fullPath.isEmpty() || !fullPath.startsWith(root + QLatin1Char('/'))) {
        emit finished(-1, QStringLiteral("Access denied: the script is outside the add-on's folder"), QString(),
                      QString());
        return;
    }
    const auto python = m_python.toStrongRef();
    if (!python)
        return;
    // The id comes first because the slots compare with it, and the connections come before
    // launchPython so that no early output is missed.
    m_processId = python->nextId();
    connect(python.data(), &QtProcessLaunchManager::dataFromProcess, this,
            &QtMsJsPythonInstanceManager::onDataFromProcess);
    connect(python.data(), &QtProcessLaunchManager::errorDataFromProcess, this,
            &QtMsJsPythonInstanceManager::onErrorDataFromProcess);
    connect(python.data(), &QtProcessLaunchManager::finished, this, &QtMsJsPythonInstanceManager::onFinished);
    const QtProcessLaunchManager::Sandbox sandbox = buildSandbox();
    QStringList arguments{QDir::toNativeSeparators(fullPath)};
    arguments << args;
    // The working directory is the script's own folder, which can lie below the plug-in's root.
    python->launchPython(m_processId, arguments, QFileInfo(fullPath).absolutePath(), m_mergeErrorOutput, useQueue,
                         sandbox, maxRunningProcessesInQueue);
}

void QtMsJsPythonInstanceManager::abort()
{
    const auto python = m_python.toStrongRef();
    if (m_processId != -1 && python) {
        // The runtime lives in its own thread in the program.
        const int id = m_processId;
        QtPythonManager* manager = python.data();
        QMetaObject::invokeMethod(manager, [manager, id] { manager->abort(id); });
    }
}

void QtMsJsPythonInstanceManager::onDataFromProcess(int id, QByteArray data)
{
    // Chunks are kept as raw bytes, since one may end in the middle of a UTF-8 character; decoding
    // waits for the whole output.
    if (id == m_processId)
        m_output += data;
}

void QtMsJsPythonInstanceManager::onErrorDataFromProcess(int id, QByteArray data)
{
    if (id == m_processId)
        m_errorOutput += data;
}

void QtMsJsPythonInstanceManager::onFinished(int id, AbstractError error, int exitCode)
{
    // The second test is for a signal with id -1, which would match the idle value.
    if (id != m_processId || m_processId == -1)
        return;
    // launchEx connects again for each run, so connections left in place would append every chunk
    // twice in the next one.
    if (const auto python = m_python.toStrongRef())
        disconnect(python.data(), nullptr, this, nullptr);
    // The id and both buffers are reset before any signal goes out, so a slot of finished can
    // launch the next run at once.
    m_processId = -1;
    const QByteArray output = std::exchange(m_output, {});
    const QByteArray errorOutput = std::exchange(m_errorOutput, {});
    // Set before finished is emitted, so that its slots already read this run's error from the
    // property.
    m_serializedError = serializedErrorText(error);
    emit errorChanged();
    const QString text = error.isError() ? QtAbstractErrorToString().toString(error, false) : QString();
    // Linux tools write UTF-8.
    emit finished(exitCode, text, QString::fromUtf8(output), QString::fromUtf8(errorOutput));
}
