/*
 * Makes the run objects for script requests out of the settings stored here. For a sandboxed run
 * it also works out, from the request's context, which browsers' data folders may be read. No list
 * of runs is kept: abort emits a signal, and each run picks out its own request id.
 */
#include "qtmsjspythonmanager.h"

#include "app/qt/qtqobjectstracker.h"
#include "qtmsjspythoninstancemanager.h"
#include "qtmsparserequestscontextsmanager.h"

QtMsJsPythonManager::QtMsJsPythonManager(QWeakPointer<QtPythonManager> python, QWeakPointer<QtDenoManager> deno,
                                         QWeakPointer<AbstractNetworkAccessChief> chief, const QString& pluginRootPath,
                                         const QString& tmpFolder, const QStringList& allowedPaths,
                                         bool mergeErrorOutput, bool sandbox,
                                         QWeakPointer<QtMsParseRequestsContextsManager> contexts, QObject* parent)
    : QObject(parent), m_python(std::move(python)), m_deno(std::move(deno)), m_chief(std::move(chief)),
      m_pluginRootPath(pluginRootPath), m_tmpFolder(tmpFolder), m_allowedPaths(allowedPaths),
      m_mergeErrorOutput(mergeErrorOutput), m_sandbox(sandbox), m_contexts(std::move(contexts))
{
}

QObject* QtMsJsPythonManager::newInstance(int requestId)
{
    QList<int> browsers;
    // Without a sandbox the run never looks at the list.
    if (m_sandbox) {
        if (const auto contexts = m_contexts.toStrongRef()) {
            const ParseRequestContext context = contexts->context(requestId);
            if (context.allowWebBrowserCookies) {
                if (context.webBrowser != -1)
                    browsers << context.webBrowser;
                // Browser 1 is added whenever cookies are allowed: webBrowser 4 gives 4 and 1,
                // while 1 or -1 gives just 1.
                if (!browsers.contains(1))
                    browsers << 1;
            }
        }
    }
    // Created without a parent, so a JavaScript engine that calls this method takes ownership.
    auto* run = trackQObject(new QtMsJsPythonInstanceManager(m_python, m_deno, m_chief, m_pluginRootPath, m_tmpFolder,
                                                             m_allowedPaths, m_mergeErrorOutput, m_sandbox, browsers));
    // run is also the context object, so the connection ends with it and the captured pointer is
    // not used after that.
    connect(this, &QtMsJsPythonManager::abortRequested, run, [requestId, run](int id) {
        if (id == requestId)
            run->abort();
    });
    return run;
}

void QtMsJsPythonManager::abort(int requestId)
{
    emit abortRequested(requestId);
}
