#include "appservicesaddress.h"

QUrl AppServicesAddress::baseUrl()
{
    const QByteArray env = qgetenv("VLT_SERVICES_BASE_URL");
    return QUrl(env.isEmpty() ? QStringLiteral(VLT_SERVICES_BASE_URL) : QString::fromUtf8(env), QUrl::StrictMode);
}

QUrl AppServicesAddress::url(const QString& path)
{
    QUrl u = baseUrl();
    QString p = u.path();
    if (!p.endsWith(QLatin1Char('/')))
        p += QLatin1Char('/');
    u.setPath(p + path);
    return u;
}

void AppServicesAddress::appendQuery(QUrl& url, const QString& query)
{
    if (query.isEmpty())
        return;
    const QString existing = url.query(QUrl::FullyEncoded);
    url.setQuery(existing.isEmpty() ? query : existing + QLatin1Char('&') + query, QUrl::StrictMode);
}
