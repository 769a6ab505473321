/*
 * Declares the object that turns requests for a plug-in's engine into jsEngine signals. Requests
 * enter through acquireJsEngine(); the private slots continue when the code has been loaded and
 * when the engine has started. The constructor's other arguments are kept to be copied into each
 * engine made.
 */
#pragma once

#include "app/qt/abstracterror.h"

#include <QObject>
#include <QSharedPointer>
#include <QStringList>
#include <QWeakPointer>

class AbstractDownloadsNetworkRequestsLogger;
class AbstractDownloadsSimpleFactory;
class AbstractNetworkAccessChief;
class QtAppSystemDefaultUserAgentManager;
class QtAppSystemDefaultWebBrowserManager;
class QtCloneableObject;
class QtDenoManager;
class QtMsJsEngineHost;
class QtMsJsParserCodeProvider;
class QtPythonManager;

// Hands out the engine of one plug-in: reused while a user holds it, made
// again from loaded code, and reloaded when asked or when the code is old.
class QtMsJsEngineManager : public QObject
{
    Q_OBJECT
public:
    QtMsJsEngineManager(int parserApiVersion, int pluginApiVersion,
                        QSharedPointer<QtMsJsParserCodeProvider> codeProvider,
                        QWeakPointer<AbstractNetworkAccessChief> chief,
                        const QWeakPointer<AbstractDownloadsSimpleFactory>& factory,
                        QWeakPointer<AbstractDownloadsNetworkRequestsLogger> requestsLogger,
                        QWeakPointer<QtPythonManager> python, QWeakPointer<QtDenoManager> deno,
                        QWeakPointer<QtAppSystemDefaultUserAgentManager> userAgentManager,
                        QWeakPointer<QtAppSystemDefaultWebBrowserManager> webBrowserManager,
                        QWeakPointer<QtCloneableObject> app, const QString& pluginRootPath,
                        const QStringList& allowedPaths, bool periodicReload, const QString& consolePrefix,
                        const QString& tmpFolder, QObject* parent = nullptr);
    ~QtMsJsEngineManager() override;

public slots:
    // The answer may come before the call returns, so connect to jsEngine first. Calls made during
    // one load or start share a single answer.
    void acquireJsEngine();
    void scheduleForceReloadJsCode();

signals:
    // Carries either a host and no error, or a null pointer and the error. A receiver must keep
    // the pointer to keep the engine.
    void jsEngine(QSharedPointer<QtMsJsEngineHost> jsEngine, AbstractError error);

private slots:
    void onJsCodeAcquired(AbstractError error);
    void onEngineReady(AbstractError error);

private:
    void initializeEngine();

    const int m_parserApiVersion;
    const int m_pluginApiVersion;
    // May be null: a request that finds no live engine is then answered with an error.
    QSharedPointer<QtMsJsParserCodeProvider> m_codeProvider;
    QWeakPointer<AbstractNetworkAccessChief> m_chief;
    QWeakPointer<AbstractDownloadsSimpleFactory> m_factory;
    QWeakPointer<AbstractDownloadsNetworkRequestsLogger> m_requestsLogger;
    QWeakPointer<QtPythonManager> m_python;
    QWeakPointer<QtDenoManager> m_deno;
    QWeakPointer<QtAppSystemDefaultUserAgentManager> m_userAgentManager;
    QWeakPointer<QtAppSystemDefaultWebBrowserManager> m_webBrowserManager;
    QWeakPointer<QtCloneableObject> m_app;
    const QString m_pluginRootPath;
    const QStringList m_allowedPaths;
    // When false, the age of the code is not checked; a forced reload still works.
    const bool m_periodicReload;
    const QString m_consolePrefix;
    const QString m_tmpFolder;
    // Weak, so the engine and its thread end with the last user.
    QWeakPointer<QtMsJsEngineHost> m_engine;
    // Made and not ready yet: everyone who asks meanwhile hears of it once it is.
    QSharedPointer<QtMsJsEngineHost> m_starting;
    bool m_forceReload = false;
};
