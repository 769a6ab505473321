/*
 * Builds the key that ties a trusted certificate to a host.
 */
#include "app/qt/qtabstractsslcertificateskeeper.h"

QtAbstractSslCertificatesKeeper::QtAbstractSslCertificatesKeeper(QObject* parent) : QObject(parent) {}

QtAbstractSslCertificatesKeeper::~QtAbstractSslCertificatesKeeper() = default;

QString QtAbstractSslCertificatesKeeper::hostKey(const QUrl& url)
{
    // Encoded and lower-cased, so that different spellings of one host give one key.
    const QString host = url.host(QUrl::FullyEncoded).toLower();
    if (host.isEmpty())
        return QString();
    const QString scheme = url.scheme().toLower();
    // Without a port in the URL, ftps gives 990 and other schemes 443.
    const int fallback = scheme == QLatin1String("ftps") ? 990 : 443;
    return host + QLatin1Char(':') + QString::number(url.port(fallback));
}
