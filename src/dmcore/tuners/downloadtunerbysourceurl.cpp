#include "tuners/downloadtunerbysourceurl.h"

#include <QCryptographicHash>

namespace {

// Stands for the root directory, so that "/a.zip" and "" share a key with it.
const char* const sourceUrlEmptyPathKey = "FE973866A84F44F8B93A085DBC19EEEA";

QString sourceUrlMd5Hex(const QString& text)
{
    return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Md5).toHex());
}

} // namespace

QStringList DownloadTunerBySourceUrl::urlKeys(const QUrl& url)
{
    const QString host = url.host(QUrl::FullyDecoded).toLower();
    if (host.isEmpty())
        return {};
    const int port = url.port(0);
    QString path = url.path(QUrl::FullyDecoded).toLower();
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    if (slash >= 0)
        path.truncate(slash);
    if (path.isEmpty())
        path = QString::fromLatin1(sourceUrlEmptyPathKey);
    const QString hostKey = port == 0 ? host : QStringLiteral("%1:%2").arg(host).arg(port);
    return {sourceUrlMd5Hex(hostKey), sourceUrlMd5Hex(hostKey + path)};
}
