/*
 * Drives one page parse through signals: parse asks the manager for an engine, onJsEngine sends
 * the request to it, and onParseMsPageFinished hands the JSON to the subclass and emits finished.
 * Each slot disconnects itself once it has its answer, so one parse gives one result.
 */
#include "qtmsabstractparser.h"

#include "qtmsjsenginehost.h"
#include "qtmsjsenginemanager.h"

QtMsAbstractParser::QtMsAbstractParser(bool isBatch, QSharedPointer<QtMsJsEngineManager> manager, QObject* parent)
    : QObject(parent), m_isBatch(isBatch), m_manager(std::move(manager))
{
}

void QtMsAbstractParser::parse(const QUrl& url, const QList<QNetworkCookie>& cookies, int webBrowser,
                               const QString& userAgent, bool interactive)
{
    // A stored address or a held engine marks the parser as used; a second call returns without
    // emitting anything.
    if (!m_url.isEmpty() || m_engine)
        return;
    if (!m_manager) {
        emit finished(AbstractError(2, "GenericError", "qtmsabstractparser,47"), false, QString());
        return;
    }
    m_url = url;
    m_cookies = cookies;
    m_webBrowser = webBrowser;
    m_userAgent = userAgent;
    m_interactive = interactive;
    // The manager may answer inside the call.
    connect(m_manager.data(), &QtMsJsEngineManager::jsEngine, this, &QtMsAbstractParser::onJsEngine);
    m_manager->acquireJsEngine();
}

void QtMsAbstractParser::abort()
{
    // Before an engine has arrived there is no request to abort. The abort emits nothing itself.
    if (m_engine)
        m_engine->abortParseMsPage(m_requestId);
}

void QtMsAbstractParser::onJsEngine(QSharedPointer<QtMsJsEngineHost> jsEngine, AbstractError error)
{
    // The manager announces each engine to every parser still waiting.
    if (m_engine)
        return;
    disconnect(m_manager.data(), &QtMsJsEngineManager::jsEngine, this, &QtMsAbstractParser::onJsEngine);
    // A null engine without an error gets a generic one, so this path never reports code 0.
    if (error.code != 0 || !jsEngine) {
        if (error.code == 0)
            error = AbstractError(2, "GenericError", "qtmsabstractparser,47");
        emit finished(error, false, QString());
        return;
    }
    m_engine = std::move(jsEngine);
    // The id is stored and the slot connected before the request goes out, so an answer given
    // inside parseMsPage is still recognised.
    m_requestId = m_engine->nextParseRequestId();
    connect(m_engine.data(), &QtMsJsEngineHost::parseMsPageFinished, this, &QtMsAbstractParser::onParseMsPageFinished);
    m_engine->parseMsPage(m_requestId, m_interactive, QString::fromLatin1(m_url.toEncoded()), m_cookies,
                          m_webBrowser, m_userAgent, m_isBatch);
}

void QtMsAbstractParser::onParseMsPageFinished(int requestId, QString json, QString errorReportData,
                                               AbstractError error, bool isParseError)
{
    // A late answer of another request never finishes this parse.
    if (requestId != m_requestId)
        return;
    disconnect(m_engine.data(), &QtMsJsEngineHost::parseMsPageFinished, this,
               &QtMsAbstractParser::onParseMsPageFinished);
    if (error.code != 0) {
        emit finished(error, isParseError, errorReportData);
        return;
    }
    // An error from reading the JSON is reported as a parse error; an error from the engine keeps
    // the flag it came with.
    const AbstractError readError = readParseResult(json);
    emit finished(readError, readError.code != 0, errorReportData);
}
