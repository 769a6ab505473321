/*
 * Turns a link of the program's own scheme into the URL it carries, or into an empty QUrl when the
 * link is foreign, malformed or names a refused target.
 */
#include "appcustomprotocolurltranslator.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace {

QUrl translatedTargetOf(const QUrl& url)
{
    const QString host = url.host().toLower();
    if (host == QLatin1String("url")) {
        // The path is "/" plus the target, hence mid(1). A "?" or "#" of the target must be
        // percent-encoded, or QUrl splits it off as part of the outer link.
        const QString path = url.path(QUrl::FullyDecoded);
        if (!path.startsWith(QLatin1Char('/')))
            return QUrl();
        return QUrl(path.mid(1), QUrl::TolerantMode);
    }
    if (host == QLatin1String("download")) {
        const QString query = url.query(QUrl::FullyDecoded);
        if (query.isEmpty())
            return QUrl();
        // Text that is not valid JSON yields a null document, which isObject() also turns away.
        const QJsonDocument doc = QJsonDocument::fromJson(query.toUtf8());
        if (!doc.isObject())
            return QUrl();
        const QJsonValue target = doc.object().value(QLatin1String("url"));
        if (!target.isString())
            return QUrl();
        return QUrl(target.toString(), QUrl::TolerantMode);
    }
    return QUrl();
}

} // namespace

QUrl AppCustomProtocolUrlTranslator::translate(const QUrl& url)
{
    if (url.scheme().toLower() != QLatin1String("vlt"))
        return QUrl();
    const QUrl target = translatedTargetOf(url);
    // A link from a web page must not name a local file or loop back to the scheme.
    const QString scheme = target.scheme().toLower();
    if (scheme == QLatin1String("file") || scheme == QLatin1String("vlt"))
        return QUrl();
    return target;
}
