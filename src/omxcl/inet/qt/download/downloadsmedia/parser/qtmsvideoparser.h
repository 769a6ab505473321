/*
 * Declares the parser for single videos. Its answer is in one of two records, depending on the
 * format the script used, and a new parse on the same object overwrites them.
 */
#pragma once

#include "format2_records.h"
#include "msparsedvideoinfo.h"
#include "qtmsabstractparser.h"

class QtMsJsParserCachedResults;

// Parses a page that holds one media; a playlist it meets goes to the cache.
class QtMsVideoParser : public QtMsAbstractParser
{
    Q_OBJECT
public:
    QtMsVideoParser(QSharedPointer<QtMsJsEngineManager> manager, QSharedPointer<QtMsJsParserCachedResults> cache,
                    QObject* parent = nullptr);

    // Ask this first: videoInfo belongs to the earlier format, parseResult to the current one.
    bool isLegacyFormat() const { return m_legacy; }
    const MsParsedVideoInfo& videoInfo() const { return m_videoInfo; }
    const MsFormat2::ParseResult& parseResult() const { return m_result; }

public slots:
    void parse(const QUrl& url, const QList<QNetworkCookie>& cookies, int webBrowser, const QString& userAgent,
               bool interactive) override;

protected:
    AbstractError readParseResult(const QString& json) override;

private:
    // May be null; parsing then works without sharing results.
    QSharedPointer<QtMsJsParserCachedResults> m_cache;
    bool m_legacy = false;
    MsParsedVideoInfo m_videoInfo;
    MsFormat2::ParseResult m_result;
};
