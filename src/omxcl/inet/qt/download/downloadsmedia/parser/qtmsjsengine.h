#pragma once

#include "app/qt/abstracterror.h"

#include <QJSEngine>
#include <QHash>
#include <QList>
#include <QNetworkCookie>
#include <QSharedPointer>
#include <QStringList>
#include <QUrl>
#include <QWeakPointer>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include "qtmsjsparsercodeprovider.h"

class AbstractDownloadsNetworkRequestsLogger;
class AbstractDownloadsSimpleFactory;
class AbstractNetworkAccessChief;
class QtAppSystemDefaultUserAgentManager;
class QtAppSystemDefaultWebBrowserManager;
class QtCloneableObject;
class QtDenoManager;
class QtMsJsScriptWatchdog;
class QtMsParseRequestsContextsManager;
class QtPythonManager;

// Runs one site-parser plug-in: its files between the two library scripts,
// the host objects as globals, and parses answered by request id.
class QtMsJsEngine : public QJSEngine
{
    Q_OBJECT
public:
    QtMsJsEngine(int parserApiVersion, int pluginApiVersion, QWeakPointer<AbstractNetworkAccessChief> chief,
                 QWeakPointer<AbstractDownloadsSimpleFactory> factory,
                 QWeakPointer<AbstractDownloadsNetworkRequestsLogger> requestsLogger,
                 QSharedPointer<QtMsJsParserCodeProvider> codeProvider, QWeakPointer<QtPythonManager> python,
                 QWeakPointer<QtDenoManager> deno, QWeakPointer<QtAppSystemDefaultUserAgentManager> userAgentManager,
                 QWeakPointer<QtAppSystemDefaultWebBrowserManager> webBrowserManager,
                 QWeakPointer<QtCloneableObject> app, const QString& pluginRootPath, const QStringList& allowedPaths,
                 const QString& consolePrefix, const QString& tmpFolder, QObject* parent = nullptr);
    ~QtMsJsEngine() override;

    AbstractError initialize();
    // The code to run in place of the provider's: an engine on another thread gets a copy.
    void setCodeItems(const QList<QtMsJsParserCodeProviderItem>& items);
    int nextParseRequestId();

    bool isSupportedSource(const QUrl& url, bool isVideoList);
    bool isPossiblySupportedSource(const QUrl& url, const QString& contentType, qint64 resourceSize, bool isVideoList);
    int supportedSourceCheckPriority(bool isVideoList);
    int minIntevalBetweenQueryInfoDownloads(bool isVideoList);
    bool overrideUrlPolicy(const QUrl& url, bool isVideoList);

    QSharedPointer<QtMsParseRequestsContextsManager> requestsContexts() const { return m_contexts; }

    // How long one script call may hold the thread before it is interrupted
    // and fails: the thread runs every download of the engine.
    static constexpr std::chrono::milliseconds kDefaultScriptCallLimit{1000};
    void setScriptCallLimit(std::chrono::milliseconds limit);
    // Calls of one kind in a row over the limit after which the plug-in answers nothing more.
    static constexpr int kStrikesToDisable = 3;
    bool isDisabled() const { return m_disabled; }

public slots:
    void parseMsPage(int requestId, bool interactive, const QString& url, const QList<QNetworkCookie>& cookies,
                     int webBrowser, const QString& userAgent, bool isVideoList);
    void abortParseMsPage(int requestId);

signals:
    void parseMsPageFinished(int requestId, QString json, QString errorReportData, AbstractError error,
                             bool isParseError);
    void abortRequested(int requestId);
    // Once: the plug-in is off until the program starts again.
    void disabled(AbstractError error);

private slots:
    void onMsPageJsParseFinished(int requestId, bool succeeded, bool isParseError,
                                 bool isAdditionalActionsRequiredError, QString result, QString errorReportData);

private:
    QJSValue toJsValue(const QUrl& url, const QList<QNetworkCookie>& cookies);
    QJSValue toJsValue(const QUrl& url, const QNetworkCookie& cookie);
    QJSValue wrap(QObject* object);
    AbstractError evaluateResource(const QString& path, const char* openTag, const char* emptyTag,
                                   const char* exceptionTag);
    QJSValue callGlobal(const char* name, const QJSValueList& args, bool* found = nullptr);
    QJSValue guardedCall(QJSValue fn, const QJSValueList& args, const char* name);
    QJSValue guardedEvaluate(const QString& code, const QString& fileName);
    // Counts an outermost call's end toward the strikes; logs one that ran over.
    void noteCallEnd(bool interrupted, const QString& what);
    // A call the engine makes on its own (a timer's, a signal's) under the same watch.
    void runGuarded(const std::function<void()>& call, const QString& what);
    AbstractError disabledError(const char* source) const;
    AbstractError scriptError(const QJSValue& exception, const char* source) const;

    const int m_parserApiVersion;
    const int m_pluginApiVersion;
    QWeakPointer<AbstractNetworkAccessChief> m_chief;
    QWeakPointer<AbstractDownloadsSimpleFactory> m_factory;
    QWeakPointer<AbstractDownloadsNetworkRequestsLogger> m_requestsLogger;
    QSharedPointer<QtMsJsParserCodeProvider> m_codeProvider;
    QWeakPointer<QtPythonManager> m_python;
    QWeakPointer<QtDenoManager> m_deno;
    QWeakPointer<QtAppSystemDefaultUserAgentManager> m_userAgentManager;
    QWeakPointer<QtAppSystemDefaultWebBrowserManager> m_webBrowserManager;
    QWeakPointer<QtCloneableObject> m_app;
    const QString m_pluginRootPath;
    const QStringList m_allowedPaths;
    const QString m_consolePrefix;
    const QString m_tmpFolder;
    std::optional<QList<QtMsJsParserCodeProviderItem>> m_codeItems;
    QSharedPointer<QtMsParseRequestsContextsManager> m_contexts;
    int m_nextRequestId = 1;
    bool m_lastCallInterrupted = false;
    int m_callDepth = 0;
    // Per kind of call: an in-time call of another kind must not hide a hung one.
    QHash<QString, int> m_strikes;
    bool m_disabled = false;
    std::unique_ptr<QtMsJsScriptWatchdog> m_watchdog;
};
