#include "qt/js/qtjsnetworkcookie.h"

QtJsNetworkCookie::QtJsNetworkCookie(const QUrl& url, const QNetworkCookie& cookie, QObject* parent)
    : QObject(parent), m_url(url), m_cookie(cookie)
{
}

QString QtJsNetworkCookie::domain() const
{
    const QString domain = m_cookie.domain();
    return domain.isEmpty() ? m_url.host(QUrl::FullyDecoded) : domain;
}
