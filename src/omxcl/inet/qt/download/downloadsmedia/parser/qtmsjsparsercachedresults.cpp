/*
 * Holds parse results under URL and result type until they are taken.
 */
#include "qtmsjsparsercachedresults.h"

QtMsJsParserCachedResults::QtMsJsParserCachedResults(QObject* parent) : QObject(parent) {}

void QtMsJsParserCachedResults::cache(const QUrl& url, const MsFormat2::ParseResult& result)
{
    m_results.insert({url, int(result.type)}, result);
}

bool QtMsJsParserCachedResults::contains(const QUrl& url, MsFormat2::ParseResult::Type type) const
{
    return m_results.contains({url, int(type)});
}

// Removes what it returns; without an entry it gives a default-constructed result, so ask
// contains() first.
MsFormat2::ParseResult QtMsJsParserCachedResults::takeInfo(const QUrl& url, MsFormat2::ParseResult::Type type)
{
    return m_results.take({url, int(type)});
}
