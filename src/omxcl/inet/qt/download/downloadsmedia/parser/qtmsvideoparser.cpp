/*
 * Parses a page for a single video, taking the result from the shared cache when it is there.
 * Otherwise the base class runs the parse and readParseResult judges the answer. A playlist is
 * cached and reported as an error.
 */
#include "qtmsvideoparser.h"

#include "qtmsjsparsercachedresults.h"
#include "qtmsparserreadanswer.h"

QtMsVideoParser::QtMsVideoParser(QSharedPointer<QtMsJsEngineManager> manager,
                                 QSharedPointer<QtMsJsParserCachedResults> cache, QObject* parent)
    : QtMsAbstractParser(false, std::move(manager), parent), m_cache(std::move(cache))
{
}

void QtMsVideoParser::parse(const QUrl& url, const QList<QNetworkCookie>& cookies, int webBrowser,
                            const QString& userAgent, bool interactive)
{
    if (m_cache && m_cache->contains(url, MsFormat2::ParseResult::Video)) {
        // An earlier parse may have set this, and callers would then read m_videoInfo instead of
        // the cached result.
        m_legacy = false;
        m_result = m_cache->takeInfo(url, MsFormat2::ParseResult::Video);
        emit finished(AbstractError(), false, QString());
        return;
    }
    QtMsAbstractParser::parse(url, cookies, webBrowser, userAgent, interactive);
}

AbstractError QtMsVideoParser::readParseResult(const QString& json)
{
    AbstractError error = msReadParserAnswer(json, m_result, msLegacyReader(m_videoInfo), m_legacy);
    // Errors, earlier-form records and videos need nothing more; what is left is a playlist.
    if (error.isError() || m_legacy || m_result.type == MsFormat2::ParseResult::Video)
        return error;
    // A playlist page: the batch parser of the same address takes it from here.
    if (m_cache)
        m_cache->cache(url(), m_result);
    return AbstractError(7, "GenericError", "qtmsvideoparser,38");
}
