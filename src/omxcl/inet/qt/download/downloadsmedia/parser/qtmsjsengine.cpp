/*
 * Runs a plug-in's script inside a QJSEngine and keeps it from holding the thread. Setup in
 * initialize installs the host objects, then runs the utility script, the plug-in's files and the
 * parser library, in that order. Calls into the script run under a watchdog scope and end in
 * noteCallEnd, which switches the plug-in off after repeated overruns of one kind. A parse starts
 * in parseMsPage and is answered by request id, either at once when the call fails or through the
 * results receiver when the script reports.
 */
#include "qtmsjsengine.h"

#include "abstractdownloadmoduleapphelper.h"
#include "app/qt/abstracterrorserializedtext.h"
#include "app/qt/qtappsystemdefaultuseragentmanager.h"
#include "app/qt/qtappsystemdefaultwebbrowsermanager.h"
#include "app/qt/qtcloneableobject.h"
#include "app/qt/qtqobjectstracker.h"
#include "inet/qt/download/abstractnetworkaccesschief.h"
#include "inet/qt/download/abstractdownloadssimplefactory.h"
#include "inet/qt/download/requestslog/abstractdownloadsnetworkrequestslogger.h"
#include "qt/js/qtjsabstractdownloadfactory.h"
#include "qt/js/qtjsconsole.h"
#include "qt/js/qtjsnetworkcookie.h"
#include "qt/js/qtjsnetworkproxymanager.h"
#include "qt/js/qtjssignalhandlers.h"
#include "qt/js/qtjssystem.h"
#include "qt/js/qtjstimers.h"
#include "qt/js/qtjstools.h"
#include "qt/js/webbrowsername.h"
#include "qt/misc/qtdenomanager.h"
#include "qt/misc/qtpythonmanager.h"
#include "qtapplogstream.h"
#include "qtmsjsparsercodeprovider.h"
#include "qtmsjspythonmanager.h"
#include "qtmsjsparserresultsreceiver.h"
#include "qtmsjsscriptwatchdog.h"
#include "qtmsparserequestscontextsmanager.h"

#include <QDir>
#include <QFile>

namespace {
// A thrown value of any type, told apart from a returned one.
const char kCallTrampoline[] =
    "(function(f, args) { try { return { ok: true, v: f.apply(undefined, args) }; }"
    " catch (e) { return { ok: false, e: e }; } })";
}

QtMsJsEngine::QtMsJsEngine(int parserApiVersion, int pluginApiVersion, QWeakPointer<AbstractNetworkAccessChief> chief,
                           QWeakPointer<AbstractDownloadsSimpleFactory> factory,
                           QWeakPointer<AbstractDownloadsNetworkRequestsLogger> requestsLogger,
                           QSharedPointer<QtMsJsParserCodeProvider> codeProvider, QWeakPointer<QtPythonManager> python,
                           QWeakPointer<QtDenoManager> deno,
                           QWeakPointer<QtAppSystemDefaultUserAgentManager> userAgentManager,
                           QWeakPointer<QtAppSystemDefaultWebBrowserManager> webBrowserManager,
                           QWeakPointer<QtCloneableObject> app, const QString& pluginRootPath,
                           const QStringList& allowedPaths, const QString& consolePrefix, const QString& tmpFolder,
                           QObject* parent)
    : QJSEngine(parent), m_parserApiVersion(parserApiVersion), m_pluginApiVersion(pluginApiVersion),
      m_chief(std::move(chief)), m_factory(std::move(factory)), m_requestsLogger(std::move(requestsLogger)),
      m_codeProvider(std::move(codeProvider)), m_python(std::move(python)), m_deno(std::move(deno)),
      m_userAgentManager(std::move(userAgentManager)), m_webBrowserManager(std::move(webBrowserManager)),
      m_app(std::move(app)), m_pluginRootPath(pluginRootPath), m_allowedPaths(allowedPaths),
      m_consolePrefix(consolePrefix), m_tmpFolder(tmpFolder),
      m_contexts(QSharedPointer<QtMsParseRequestsContextsManager>::create()),
      m_watchdog(std::make_unique<QtMsJsScriptWatchdog>(this))
{
    // A property of 2500 gives a limit of 2500 ms; 0, a negative value or a missing application
    // gives the default of 1000 ms.
    const int bound = AbstractDownloadModuleAppHelper(m_app.toStrongRef()).pluginsCallBoundMs();
    m_watchdog->setLimit(bound > 0 ? std::chrono::milliseconds(bound) : kDefaultScriptCallLimit);
}

QtMsJsEngine::~QtMsJsEngine()
{
    // The watchdog was built with a pointer to this engine, so it goes while the engine's other
    // members and base are still whole.
    m_watchdog.reset();
}

// Must come before initialize, which is where the items are read. Once set, even an empty list
// replaces the provider's.
void QtMsJsEngine::setCodeItems(const QList<QtMsJsParserCodeProviderItem>& items)
{
    m_codeItems = items;
}

void QtMsJsEngine::setScriptCallLimit(std::chrono::milliseconds limit)
{
    m_watchdog->setLimit(limit);
}

QJSValue QtMsJsEngine::wrap(QObject* object)
{
    // By Qt's rules a wrapped object without a parent belongs to the engine, whose garbage
    // collector may delete it when the script no longer refers to it.
    return newQObject(object);
}

AbstractError QtMsJsEngine::initialize()
{
    // The order below matters: a script file's top-level code sees only the globals set before it
    // runs.
    QJSValue global = globalObject();
    global.setProperty("console", wrap(trackQObject(new QtJsConsole(m_consolePrefix))));
    global.setProperty("qtJsDownloadsFactory",
                       wrap(trackQObject(new QtJsAbstractDownloadFactory(m_factory, m_requestsLogger,
                                                                         QStringLiteral("downloadsweb"), true))));
    auto* timers = trackQObject(new QtJsTimers);
    // Timer callbacks are script calls too: an endless one is interrupted.
    timers->setCallGuard([this](const std::function<void()>& call) { runGuarded(call, QStringLiteral("a timer callback")); });
    global.setProperty("qtJsTimers", wrap(timers));
    global.setProperty("qtJsTools", wrap(trackQObject(new QtJsTools(m_tmpFolder))));
    // Version 2 gets no qtJsSystem, version 3 does.
    if (m_parserApiVersion > 2)
        global.setProperty("qtJsSystem", wrap(trackQObject(new QtJsSystem(m_userAgentManager.toStrongRef(),
                                                                         m_webBrowserManager.toStrongRef()))));
    if (const auto chief = m_chief.toStrongRef()) {
        // Stored proxy passwords reach only plug-ins that may start tools needing them.
        const bool withCredentials = m_python.toStrongRef() || m_deno.toStrongRef();
        global.setProperty("qtJsNetworkProxyMgr", wrap(trackQObject(new QtJsNetworkProxyManager(chief, withCredentials))));
    }
    if (const auto app = m_app.toStrongRef()) {
        // The script sees a clone, not the application object itself; when clone gives null, App
        // stays undefined.
        if (QtCloneableObject* copy = app->clone())
            global.setProperty("App", wrap(copy));
    }

    // So are functions that signals call.
    auto* handlers = trackQObject(new QtJsSignalHandlers);
    handlers->setCallGuard(
        [this](const std::function<void()>& call) { runGuarded(call, QStringLiteral("a signal handler")); });
    // The install script evaluates to a function, which is called at once with the handlers
    // object. This happens before any of the plug-in's own files run.
    evaluate(QString::fromLatin1(QtJsSignalHandlers::installScript())).call({wrap(handlers)});

    if (AbstractError error = evaluateResource(QStringLiteral(":/qtJsUtils.js"), "qtmsjsengine,144",
                                               "qtmsjsengine,151", "qtmsjsengine,154");
        error.isError())
        return error;

    // Without a Python manager the global does not exist at all. The version test passes true for
    // plug-in API 5 and false for 6.
    if (m_python.toStrongRef()) {
        auto* python = trackQObject(new QtMsJsPythonManager(m_python, m_deno, m_chief, m_pluginRootPath, m_tmpFolder,
                                                            m_allowedPaths, m_pluginApiVersion < 6, true,
                                                            m_contexts.toWeakRef()));
        // Abort requests reach running Python work through this connection; abortParseMsPage only
        // emits the signal.
        connect(this, &QtMsJsEngine::abortRequested, python, &QtMsJsPythonManager::abort);
        global.setProperty("qtJsPython", wrap(python));
    }

    global.setProperty("qtJsPluginApiVersion", m_pluginApiVersion);
    global.setProperty("qtJsPluginRootPath", QDir::toNativeSeparators(m_pluginRootPath));

    if (m_codeProvider || m_codeItems) {
        // Items given through setCodeItems win over the provider's. The first file that fails ends
        // the setup, and the files after it do not run.
        for (const QtMsJsParserCodeProvider::JsCodeItem& item : m_codeItems ? *m_codeItems : m_codeProvider->codeItems()) {
            const QJSValue outcome = guardedEvaluate(item.code, item.name);
            if (!outcome.property("ok").toBool())
                return scriptError(outcome.property("e"), "qtmsjsengine,207");
        }
    }

    // The receiver becomes a global after the plug-in's files and before the parser library, so
    // the library's top-level code can already use it.
    auto* receiver = trackQObject(new QtMsJsParserResultsReceiver);
    connect(receiver, &QtMsJsParserResultsReceiver::msParseFinished, this, &QtMsJsEngine::onMsPageJsParseFinished);
    global.setProperty("qtMsJsParserResultsReceiver", wrap(receiver));

    return evaluateResource(QStringLiteral(":/parser/qtJsMsParserLib.js"), "qtmsjsengine,225", "qtmsjsengine,232",
                            "qtmsjsengine,235");
}

// The three tags tell the failures apart in the error: the file did not open, it was empty, or its
// code failed.
AbstractError QtMsJsEngine::evaluateResource(const QString& path, const char* openTag, const char* emptyTag,
                                             const char* exceptionTag)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return qtFileError(file, openTag);
    const QByteArray code = file.readAll();
    if (code.isEmpty())
        return genericError(1, emptyTag);
    const QJSValue outcome = guardedEvaluate(QString::fromUtf8(code), path);
    if (!outcome.property("ok").toBool())
        return scriptError(outcome.property("e"), exceptionTag);
    return {};
}

// Returns an object of the same shape as guardedCall: ok, with the value in v or the failure in e.
QJSValue QtMsJsEngine::guardedEvaluate(const QString& code, const QString& fileName)
{
    QJSValue result;
    QStringList trace;
    ++m_callDepth;
    {
        QtMsJsScriptWatchdog::Scope scope(*m_watchdog);
        // A non-empty trace tells a thrown value from a result.
        result = evaluate(code, fileName, 1, &trace);
        // Read inside the block, because the scope that knows the answer ends with it.
        m_lastCallInterrupted = scope.interrupted();
    }
    --m_callDepth;
    // Kept in a local because noteCallEnd may emit disabled, and a slot that calls back into the
    // script would make guardedCall clear the member. The value is put back for scriptError, which
    // reads it next.
    const bool interrupted = m_lastCallInterrupted;
    noteCallEnd(interrupted, QStringLiteral("the file ") + fileName);
    m_lastCallInterrupted = interrupted;
    QJSValue outcome = newObject();
    // An error object as the file's final value counts as a failure too, even when nothing was
    // thrown.
    const bool failed = result.isError() || !trace.isEmpty() || interrupted;
    outcome.setProperty("ok", !failed);
    outcome.setProperty(failed ? "e" : "v", result);
    return outcome;
}

// Calls a script function under the watchdog and always returns an object with ok. When the
// plug-in is disabled the script is not entered and the object has no e.
QJSValue QtMsJsEngine::guardedCall(QJSValue fn, const QJSValueList& args, const char* name)
{
    if (m_disabled) {
        // Cleared so that an earlier call's overrun is not taken for the reason of this failure.
        m_lastCallInterrupted = false;
        QJSValue failed = newObject();
        failed.setProperty("ok", false);
        return failed;
    }
    QJSValue outcome;
    ++m_callDepth;
    {
        QtMsJsScriptWatchdog::Scope scope(*m_watchdog);
        // The wrapper catches throws inside the script: a returned 5 arrives as ok true with v 5,
        // a thrown 5 as ok false with e 5.
        QJSValue trampoline = evaluate(QString::fromLatin1(kCallTrampoline));
        // The arguments travel as one script array, which the wrapper spreads again with apply.
        QJSValue array = newArray(quint32(args.size()));
        for (int i = 0; i < args.size(); ++i)
            array.setProperty(quint32(i), args.at(i));
        outcome = trampoline.call({fn, array});
        m_lastCallInterrupted = scope.interrupted();
    }
    --m_callDepth;
    const bool interrupted = m_lastCallInterrupted;
    noteCallEnd(interrupted, QString::fromLatin1(name));
    m_lastCallInterrupted = interrupted;
    // An interrupted call fails whatever it returned, and so does an outcome that is not the
    // wrapper's object.
    if (m_lastCallInterrupted || outcome.isError() || !outcome.isObject()) {
        QJSValue failed = newObject();
        failed.setProperty("ok", false);
        // Takes the thrown value if the wrapper delivered one, otherwise the raw outcome, so the
        // caller has something to describe.
        failed.setProperty("e", outcome.isObject() && outcome.hasProperty("e") ? outcome.property("e") : outcome);
        return failed;
    }
    return outcome;
}

// Once the plug-in is disabled, its timer callbacks and signal handlers are dropped here without
// running. There is no result to return, so an overrun shows only in the strikes and the log.
void QtMsJsEngine::runGuarded(const std::function<void()>& call, const QString& what)
{
    if (m_disabled)
        return;
    ++m_callDepth;
    bool interrupted = false;
    {
        QtMsJsScriptWatchdog::Scope scope(*m_watchdog);
        call();
        interrupted = scope.interrupted();
    }
    --m_callDepth;
    noteCallEnd(interrupted, what);
}

void QtMsJsEngine::noteCallEnd(bool interrupted, const QString& what)
{
    // A nested call's overrun is its outer call's: counted and logged once.
    if (m_callDepth > 0)
        return;
    // An in-time call clears the count of its own kind only: overrun, in time, overrun leaves that
    // kind at 1, not 2.
    if (!interrupted) {
        m_strikes.remove(what);
        return;
    }
    OMX_LOG_DEFAULT << "[QtMsJsEngine]: " << m_consolePrefix << what << " ran past " << m_watchdog->limit().count()
                    << " ms and failed";
    // With the limit of 3, the first two overruns in a row count 1 and 2 and return; the third
    // goes on to disable. Testing m_disabled first keeps the signal to a single emission.
    if (m_disabled || ++m_strikes[what] < kStrikesToDisable)
        return;
    // Set before the signal, so a slot that calls back in already finds the plug-in off.
    m_disabled = true;
    OMX_LOG_DEFAULT << "[QtMsJsEngine]: " << m_consolePrefix << "disabled until the next start: " << kStrikesToDisable
                    << " calls of " << what << " in a row ran past the limit";
    emit disabled(disabledError("qtmsjsengine,disabled"));
}

AbstractError QtMsJsEngine::disabledError(const char* source) const
{
    return AbstractError(1, "QtJSEngineError", source,
                         QStringLiteral("plug-in disabled until the next start: %1 script calls of one kind in a row ran past %2 ms")
                             .arg(kStrikesToDisable)
                             .arg(m_watchdog->limit().count())
                             .toStdString());
}

// A missing function, a throw, an overrun and a disabled plug-in all come back as undefined, which
// the callers turn into false or 0. Only found tells a missing function from the others.
QJSValue QtMsJsEngine::callGlobal(const char* name, const QJSValueList& args, bool* found)
{
    const QJSValue fn = globalObject().property(QLatin1String(name));
    if (found)
        *found = fn.isCallable();
    if (!fn.isCallable())
        return QJSValue();
    const QJSValue outcome = guardedCall(fn, args, name);
    return outcome.property("ok").toBool() ? outcome.property("v") : QJSValue();
}

// Relies on m_lastCallInterrupted, so call it right after the failed call and before another
// guarded one. An interrupted call is described by the limit, because its exception value says
// nothing useful about the cause.
AbstractError QtMsJsEngine::scriptError(const QJSValue& exception, const char* source) const
{
    QString description;
    if (m_lastCallInterrupted) {
        description = QStringLiteral("script call interrupted after %1 ms").arg(m_watchdog->limit().count());
    } else {
        description = exception.property("fileName").toString() + QLatin1Char(',') +
                      exception.property("lineNumber").toString() + QStringLiteral(": ") + exception.toString();
    }
    return AbstractError(1, "QtJSEngineError", source, description.toStdString());
}

int QtMsJsEngine::nextParseRequestId()
{
    // Ids start at 1 and rise by one within this engine; another engine counts on its own, so an
    // id means nothing without its engine.
    return m_nextRequestId++;
}

bool QtMsJsEngine::isSupportedSource(const QUrl& url, bool isVideoList)
{
    return callGlobal("qtJsIsSupportedSource", {QString::fromUtf8(url.toEncoded(QUrl::FullyEncoded)), isVideoList})
        .toBool();
}

bool QtMsJsEngine::isPossiblySupportedSource(const QUrl& url, const QString& contentType, qint64 resourceSize,
                                             bool isVideoList)
{
    // The size goes over as a double, the script's own number type, which is exact for whole
    // numbers up to 2^53.
    return callGlobal("qtJsIsPossiblySupportedSource", {QString::fromUtf8(url.toEncoded(QUrl::FullyEncoded)),
                                                        contentType, double(resourceSize), isVideoList})
        .toBool();
}

int QtMsJsEngine::supportedSourceCheckPriority(bool isVideoList)
{
    // 0 is also the answer when the script has no such function or its call failed.
    return callGlobal("qtJsSupportedSourceCheckPriority", {isVideoList}).toInt();
}

int QtMsJsEngine::minIntevalBetweenQueryInfoDownloads(bool isVideoList)
{
    return callGlobal("qtJsMinIntevalBetweenQueryInfoDownloads", {isVideoList}).toInt();
}

bool QtMsJsEngine::overrideUrlPolicy(const QUrl& url, bool isVideoList)
{
    bool found = false;
    // Asks for found because false alone could be a real answer; a missing function is logged as
    // well.
    const QJSValue result =
        callGlobal("qtJsOverrideUrlPolicy", {QString::fromUtf8(url.toEncoded(QUrl::FullyEncoded)), isVideoList}, &found);
    if (!found) {
        OMX_LOG_DEFAULT << "[QtMsJsEngine]: unexpected error: qtJsOverrideUrlPolicy not found";
        return false;
    }
    return result.toBool();
}

QJSValue QtMsJsEngine::toJsValue(const QUrl& url, const QNetworkCookie& cookie)
{
    return wrap(trackQObject(new QtJsNetworkCookie(url, cookie)));
}

// Builds a script array in the order of the list, each cookie wrapped together with the page
// address; an empty list gives an empty array.
QJSValue QtMsJsEngine::toJsValue(const QUrl& url, const QList<QNetworkCookie>& cookies)
{
    QJSValue array = newArray(quint32(cookies.size()));
    for (int i = 0; i < cookies.size(); ++i)
        array.setProperty(quint32(i), toJsValue(url, cookies.at(i)));
    return array;
}

// Failures to start are answered inside this call, so the caller must be connected to
// parseMsPageFinished beforehand. When the script function returns normally nothing is emitted
// here: the answer comes through onMsPageJsParseFinished.
void QtMsJsEngine::parseMsPage(int requestId, bool interactive, const QString& url, const QList<QNetworkCookie>& cookies,
                               int webBrowser, const QString& userAgent, bool isVideoList)
{
    if (m_disabled) {
        emit parseMsPageFinished(requestId, QString(), QStringLiteral("{\"reason\" : \"plug-in disabled\"}"),
                                 disabledError("qtmsjsengine,parse-disabled"), true);
        return;
    }
    const QJSValue fn = globalObject().property("qtJsParseMs");
    // Tested here rather than through callGlobal, so a missing function gets an error of its own.
    if (!fn.isCallable()) {
        emit parseMsPageFinished(requestId, QString(), QStringLiteral("{\"reason\" : \"parseFn is not callable\"}"),
                                 genericError(2, "qtmsjsengine,275"), true);
        return;
    }
    ParseRequestContext context;
    context.allowWebBrowserCookies = AbstractDownloadModuleAppHelper(m_app.toStrongRef()).pluginsAllowWbCookies();
    context.webBrowser = webBrowser;
    // For -1 the context takes the browser the manager names, and keeps -1 when the manager is
    // gone.
    if (webBrowser == -1) {
        if (const auto manager = m_webBrowserManager.toStrongRef())
            context.webBrowser = manager->browser();
    }
    // Stored before the script runs, because the Python manager shares these contexts and the
    // script may use it within the call.
    m_contexts->setContext(requestId, context);

    const QJSValue cookiesValue = toJsValue(QUrl(url, QUrl::TolerantMode), cookies);
    const QJSValue outcome = guardedCall(fn,
                                         {m_parserApiVersion, requestId, interactive, url, cookiesValue,
                                          webBrowserName(webBrowser), userAgent, isVideoList},
                                         "qtJsParseMs");
    if (!outcome.property("ok").toBool()) {
        // A script that failed here is not expected to report back, so its context is removed at
        // once.
        m_contexts->removeContext(requestId);
        emit parseMsPageFinished(requestId, QString(), QStringLiteral("{\"reason\" : \"error calling parseFn\"}"),
                                 scriptError(outcome.property("e"), "qtmsjsengine,313"), true);
    }
}

void QtMsJsEngine::abortParseMsPage(int requestId)
{
    emit abortRequested(requestId);
}

void QtMsJsEngine::onMsPageJsParseFinished(int requestId, bool succeeded, bool isParseError,
                                           bool isAdditionalActionsRequiredError, QString result,
                                           QString errorReportData)
{
    // The request is over whatever its outcome, so its context goes before anyone hears the
    // answer.
    m_contexts->removeContext(requestId);
    if (succeeded) {
        emit parseMsPageFinished(requestId, result, errorReportData, AbstractError(), false);
        return;
    }
    AbstractError error;
    // Serialized error text is tested first and so wins over the additional-actions flag. Plain
    // text becomes the description of an error with code 7 when that flag is set, and with code 1
    // otherwise.
    if (isSerializedErrorText(result)) {
        // Whatever a plug-in sends, a failed parse never arrives as no error.
        if (!errorFromSerializedText(result, &error) || !error.isError())
            error = AbstractError(1, "QtMsJsEngine", "qtmsjsengine,362", result.toStdString());
    } else if (isAdditionalActionsRequiredError) {
        error = AbstractError(7, "AbstractDownloadError", "qtmsjsengine,354", result.toStdString());
    } else {
        error = AbstractError(1, "QtMsJsEngine", "qtmsjsengine,362", result.toStdString());
    }
    // The JSON stays empty on failure; what the script sent as its result has gone into the error.
    emit parseMsPageFinished(requestId, QString(), errorReportData, error, isParseError);
}
