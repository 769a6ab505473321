/*
 * Gives callers a ready engine host through the jsEngine signal, sharing one host while somebody
 * holds it. acquireJsEngine() picks the shortest way: the live host, a new one from code already
 * loaded, or a load by the code provider followed by a new one. A new host stays in m_starting
 * until its ready signal, then just a weak pointer to it remains. The steps run from signal to
 * signal, and some of them may complete inside the first call.
 */
#include "qtmsjsenginemanager.h"

#include "app/qt/qtqobjectstracker.h"
#include "qtmsjsengine.h"
#include "qtmsjsenginehost.h"
#include "qtmsjsparsercodeprovider.h"

#include <QMetaType>

namespace {
// 43200 seconds are 12 hours: code loaded at 08:00 counts as old from 20:00 on.
constexpr qint64 kCodeReloadAgeSeconds = 43200;
}

QtMsJsEngineManager::QtMsJsEngineManager(
    int parserApiVersion, int pluginApiVersion, QSharedPointer<QtMsJsParserCodeProvider> codeProvider,
    QWeakPointer<AbstractNetworkAccessChief> chief, const QWeakPointer<AbstractDownloadsSimpleFactory>& factory,
    QWeakPointer<AbstractDownloadsNetworkRequestsLogger> requestsLogger, QWeakPointer<QtPythonManager> python,
    QWeakPointer<QtDenoManager> deno, QWeakPointer<QtAppSystemDefaultUserAgentManager> userAgentManager,
    QWeakPointer<QtAppSystemDefaultWebBrowserManager> webBrowserManager, QWeakPointer<QtCloneableObject> app,
    const QString& pluginRootPath, const QStringList& allowedPaths, bool periodicReload, const QString& consolePrefix,
    const QString& tmpFolder, QObject* parent)
    : QObject(parent), m_parserApiVersion(parserApiVersion), m_pluginApiVersion(pluginApiVersion),
      m_codeProvider(std::move(codeProvider)), m_chief(std::move(chief)), m_factory(factory),
      m_requestsLogger(std::move(requestsLogger)), m_python(std::move(python)), m_deno(std::move(deno)),
      m_userAgentManager(std::move(userAgentManager)), m_webBrowserManager(std::move(webBrowserManager)),
      m_app(std::move(app)), m_pluginRootPath(pluginRootPath), m_allowedPaths(allowedPaths),
      m_periodicReload(periodicReload), m_consolePrefix(consolePrefix), m_tmpFolder(tmpFolder)
{
    // The type must be known by name for the jsEngine argument to pass through a queued
    // connection.
    if (!QMetaType::fromName("QSharedPointer<QtMsJsEngineHost>").isValid())
        qRegisterMetaType<QSharedPointer<QtMsJsEngineHost>>("QSharedPointer<QtMsJsEngineHost>");
}

QtMsJsEngineManager::~QtMsJsEngineManager() = default;

// Nothing is reloaded yet: the next acquireJsEngine() uses the flag up, so several calls before it
// give one reload.
void QtMsJsEngineManager::scheduleForceReloadJsCode()
{
    m_forceReload = true;
}

void QtMsJsEngineManager::acquireJsEngine()
{
    bool reload = m_forceReload;
    m_forceReload = false;
    if (!reload && m_periodicReload && m_codeProvider) {
        const QDateTime loaded = m_codeProvider->timeLoaded();
        // A null time means that no load has completed, so there is nothing to call old.
        reload = !loaded.isNull() && loaded.secsTo(m_codeProvider->now()) >= kCodeReloadAgeSeconds;
    }
    if (!reload) {
        if (m_starting)
            return;
        // Succeeds just while a user still holds the host, since m_engine is weak.
        if (const auto engine = m_engine.toStrongRef()) {
            emit jsEngine(engine, AbstractError());
            return;
        }
    }
    m_engine.clear();
    // Destroys a host that is still starting, which can block here until its thread ends or the
    // host's stop limit passes. Users of a ready host keep theirs.
    m_starting.reset();
    if (!reload && m_codeProvider && !m_codeProvider->codeItems().isEmpty()) {
        initializeEngine();
        return;
    }
    if (!m_codeProvider) {
        emit jsEngine({}, genericError(2, "qtmsjsenginemanager,70"));
        return;
    }
    // Connected before acquire(), which can emit finished before it returns. The unique connection
    // keeps repeated requests during one load from making several answers.
    connect(m_codeProvider.data(), &QtMsJsParserCodeProvider::finished, this, &QtMsJsEngineManager::onJsCodeAcquired,
            Qt::UniqueConnection);
    m_codeProvider->acquire(reload);
}

void QtMsJsEngineManager::onJsCodeAcquired(AbstractError error)
{
    if (m_engine.toStrongRef() || m_starting)
        return;
    // The connection serves one load, so a later finished from the provider does not start an
    // engine nobody asked for.
    disconnect(m_codeProvider.data(), nullptr, this, nullptr);
    if (error.isError()) {
        emit jsEngine({}, error);
        return;
    }
    initializeEngine();
}

void QtMsJsEngineManager::initializeEngine()
{
    // The code as loaded now: the provider lives on this thread and may load anew.
    const QList<QtMsJsParserCodeProviderItem> code = m_codeProvider ? m_codeProvider->codeItems()
                                                                    : QList<QtMsJsParserCodeProviderItem>();
    // Copies the members instead of capturing this, because it runs on the engine's thread while
    // the manager may change or be gone.
    auto makeEngine = [=, parserApi = m_parserApiVersion, pluginApi = m_pluginApiVersion, chief = m_chief,
                       factory = m_factory, requestsLogger = m_requestsLogger, python = m_python, deno = m_deno,
                       userAgents = m_userAgentManager, browsers = m_webBrowserManager, app = m_app,
                       root = m_pluginRootPath, allowed = m_allowedPaths, prefix = m_consolePrefix,
                       tmp = m_tmpFolder] {
        auto* engine = trackQObject(new QtMsJsEngine(parserApi, pluginApi, chief, factory, requestsLogger, {}, python,
                                                     deno, userAgents, browsers, app, root, allowed, prefix, tmp));
        // Set before the engine is returned, as the host calls initialize() right after.
        engine->setCodeItems(code);
        return engine;
    };
    // Made without a parent: the shared pointer owns it, and a second owner would delete it twice.
    m_starting = QSharedPointer<QtMsJsEngineHost>(
        trackQObject(new QtMsJsEngineHost(makeEngine, m_chief, m_app, m_consolePrefix)));
    connect(m_starting.data(), &QtMsJsEngineHost::ready, this, &QtMsJsEngineManager::onEngineReady);
    m_starting->start();
}

void QtMsJsEngineManager::onEngineReady(AbstractError error)
{
    // An engine replaced by a reload while it started says nothing.
    if (!m_starting || m_starting.data() != sender())
        return;
    // m_starting is emptied before any signal, so a listener that calls acquireJsEngine() again
    // does not take this start for one in progress.
    QSharedPointer<QtMsJsEngineHost> engine = std::move(m_starting);
    m_starting.reset();
    if (error.isError()) {
        emit jsEngine({}, error);
        return;
    }
    // The local pointer keeps the host alive during the signal; if no receiver takes a copy, it is
    // destroyed on return.
    m_engine = engine;
    emit jsEngine(engine, AbstractError());
}
