/*
 * Classifies URLs by scheme and extends their queries. The web checks share one list, while the
 * HTTP checks compare with fixed names and build on isValidAbsoluteUrl().
 */
#include "urlschemes.h"

const QStringList& wwwSchemes()
{
    // Built once on the first call and then handed out by reference.
    static const QStringList schemes{QStringLiteral("http"), QStringLiteral("https"), QStringLiteral("ftp"),
                                     QStringLiteral("sftp"), QStringLiteral("ftps"), QStringLiteral("gopher"),
                                     QStringLiteral("rtmp"), QStringLiteral("rtsp"), QStringLiteral("tftp")};
    return schemes;
}

bool hasWwwScheme(const QUrl& url)
{
    return url.isValid() && wwwSchemes().contains(url.scheme().toLower());
}

bool isWwwUrl(const QUrl& url)
{
    if (!url.isValid())
        return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("http") || scheme == QLatin1String("https"))
        return true;
    return wwwSchemes().contains(scheme);
}

bool isValidAbsoluteUrl(const QUrl& url)
{
    return url.isValid() && !url.scheme().isEmpty();
}

bool isHttpUrl(const QUrl& url)
{
    if (!isValidAbsoluteUrl(url))
        return false;
    const QString scheme = url.scheme();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

bool isHttpsUrl(const QUrl& url)
{
    return isValidAbsoluteUrl(url) && url.scheme() == QLatin1String("https");
}

QUrl appendUrlQuery(const QUrl& url, const QString& text, QUrl::ParsingMode mode)
{
    // The encoded form keeps existing percent escapes from turning into separators when the query
    // is parsed again. For example, "a=1" with text "b=2" gives "a=1&b=2", and an empty query
    // gives just "b=2".
    QString query = url.query(QUrl::FullyEncoded);
    if (!query.isEmpty())
        query += QLatin1Char('&');
    query += text;
    QUrl result(url);
    result.setQuery(query, mode);
    return result;
}
