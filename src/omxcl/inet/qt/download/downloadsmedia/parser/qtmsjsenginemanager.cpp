#include "qtmsjsenginemanager.h"

#include "app/qt/qtqobjectstracker.h"
#include "qtmsjsengine.h"
#include "qtmsjsparsercodeprovider.h"

#include <QMetaType>

namespace {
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
    if (!QMetaType::fromName("QSharedPointer<QtMsJsEngine>").isValid())
        qRegisterMetaType<QSharedPointer<QtMsJsEngine>>("QSharedPointer<QtMsJsEngine>");
}

QtMsJsEngineManager::~QtMsJsEngineManager() = default;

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
        reload = !loaded.isNull() && loaded.secsTo(m_codeProvider->now()) >= kCodeReloadAgeSeconds;
    }
    if (!reload) {
        if (const auto engine = m_engine.toStrongRef()) {
            emit jsEngine(engine, AbstractError());
            return;
        }
    }
    m_engine.clear();
    if (!reload && m_codeProvider && !m_codeProvider->codeItems().isEmpty()) {
        initializeEngine();
        return;
    }
    if (!m_codeProvider) {
        emit jsEngine({}, genericError(2, "qtmsjsenginemanager,70"));
        return;
    }
    connect(m_codeProvider.data(), &QtMsJsParserCodeProvider::finished, this, &QtMsJsEngineManager::onJsCodeAcquired,
            Qt::UniqueConnection);
    m_codeProvider->acquire(reload);
}

void QtMsJsEngineManager::onJsCodeAcquired(AbstractError error)
{
    if (m_engine.toStrongRef())
        return;
    disconnect(m_codeProvider.data(), nullptr, this, nullptr);
    if (error.isError()) {
        emit jsEngine({}, error);
        return;
    }
    initializeEngine();
}

void QtMsJsEngineManager::initializeEngine()
{
    QSharedPointer<QtMsJsEngine> engine(trackQObject(
        new QtMsJsEngine(m_parserApiVersion, m_pluginApiVersion, m_chief, m_factory, m_requestsLogger, m_codeProvider,
                         m_python, m_deno, m_userAgentManager, m_webBrowserManager, m_app, m_pluginRootPath,
                         m_allowedPaths, m_consolePrefix, m_tmpFolder)));
    if (AbstractError error = engine->initialize(); error.isError()) {
        engine.reset();
        emit jsEngine({}, error);
        return;
    }
    m_engine = engine;
    emit jsEngine(engine, AbstractError());
}
