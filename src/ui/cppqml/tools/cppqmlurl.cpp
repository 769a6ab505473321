/*
 * Wraps one QUrl for QML: setUrl() is the one place that stores it, and correctUserInput() goes
 * through it too, so QML hears of corrections.
 */
#include "cppqmlurl.h"

CppQmlUrl::CppQmlUrl(QObject* parent) : QObject(parent) {}

void CppQmlUrl::setUrl(const QUrl& url)
{
    if (m_url == url)
        return;
    m_url = url;
    emit urlChanged();
}

bool CppQmlUrl::isValid() const
{
    // QUrl alone accepts relative text such as "example.org", so a scheme is demanded as well.
    return m_url.isValid() && !m_url.scheme().isEmpty();
}

QString CppQmlUrl::scheme() const
{
    return m_url.scheme();
}

QString CppQmlUrl::host() const
{
    return m_url.host(QUrl::FullyDecoded);
}

bool CppQmlUrl::correctUserInput()
{
    if (!m_url.isValid() || !m_url.scheme().isEmpty())
        return false;
    const QString text = m_url.toString();
    // A local absolute path is no host name.
    if (text.startsWith(QLatin1Char('/')))
        return false;
    setUrl(QUrl(QStringLiteral("https://") + text, QUrl::TolerantMode));
    return true;
}

QString CppQmlUrl::toLocalFile() const
{
    return m_url.toLocalFile();
}

QString CppQmlUrl::toFullyEncodedString() const
{
    return QString::fromUtf8(m_url.toEncoded(QUrl::FullyEncoded));
}
