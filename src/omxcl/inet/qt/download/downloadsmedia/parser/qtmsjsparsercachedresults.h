#pragma once

#include "format2_records.h"

#include <QHash>
#include <QObject>
#include <QUrl>

// Results one parser of a plug-in made for the other kind of page.
class QtMsJsParserCachedResults : public QObject
{
    Q_OBJECT
public:
    explicit QtMsJsParserCachedResults(QObject* parent = nullptr);

    void cache(const QUrl& url, const MsFormat2::ParseResult& result);
    bool contains(const QUrl& url, MsFormat2::ParseResult::Type type) const;
    MsFormat2::ParseResult takeInfo(const QUrl& url, MsFormat2::ParseResult::Type type);

private:
    using Key = std::pair<QUrl, int>;
    QHash<Key, MsFormat2::ParseResult> m_results;
};
