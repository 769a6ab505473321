/*
 * Specialises the page parser for lists: it overrides both the start of a parse and the reading of
 * its answer, and keeps a result member for each of two forms, with a flag beside them.
 */
#pragma once

#include "format2_records.h"
#include "msbatchvideoinfo.h"
#include "qtmsabstractparser.h"

class QtMsJsParserCachedResults;

// Parses one page of a channel or playlist; a single media it meets goes to the cache.
class QtMsBatchVideoParser : public QtMsAbstractParser
{
    Q_OBJECT
public:
    QtMsBatchVideoParser(QSharedPointer<QtMsJsEngineManager> manager,
                         QSharedPointer<QtMsJsParserCachedResults> cache, QObject* parent = nullptr);

    bool isLegacyFormat() const { return m_legacy; }
    // Both result getters return references into this parser, so copy what must outlive it.
    const MsBatchVideoInfo& batchVideoInfo() const { return m_batchInfo; }
    const MsFormat2::ParseResult& parseResult() const { return m_result; }

public slots:
    void parse(const QUrl& url, const QList<QNetworkCookie>& cookies, int webBrowser, const QString& userAgent,
               bool interactive) override;

protected:
    AbstractError readParseResult(const QString& json) override;

private:
    // Shared ownership keeps the cache alive as long as this parser.
    QSharedPointer<QtMsJsParserCachedResults> m_cache;
    bool m_legacy = false;
    MsBatchVideoInfo m_batchInfo;
    MsFormat2::ParseResult m_result;
};
