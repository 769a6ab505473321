#include "cppqmlappthirdpartylibsinfos.h"

#include <QMutexLocker>
#include <openssl/opensslv.h>

CppQmlAppThirdPartyLibsInfos::CppQmlAppThirdPartyLibsInfos(QList<Info> extraInfos, QObject* parent)
    : QObject(parent), m_extraInfos(std::move(extraInfos))
{
}

const QList<CppQmlAppThirdPartyLibsInfos::Info>& CppQmlAppThirdPartyLibsInfos::infos() const
{
    QMutexLocker lock(&m_mutex);
    if (!m_built) {
        m_built = true;
        m_infos.append({QStringLiteral("Qt"), QString::fromLatin1(qVersion()), QUrl(QStringLiteral("https://www.qt.io")),
                        QStringLiteral("LGPL v3"), QUrl(QStringLiteral("https://www.gnu.org/licenses/lgpl-3.0.html"))});
        m_infos.append({QStringLiteral("OpenSSL"), QStringLiteral(OPENSSL_VERSION_STR),
                        QUrl(QStringLiteral("https://www.openssl.org")), QStringLiteral("Apache License 2.0"),
                        QUrl(QStringLiteral("https://www.openssl.org/source/apache-license-2.0.txt"))});
        m_infos.append({QStringLiteral("FFmpeg"), QString(), QUrl(QStringLiteral("https://ffmpeg.org")),
                        QStringLiteral("LGPL v2.1"),
                        QUrl(QStringLiteral("https://www.gnu.org/licenses/old-licenses/lgpl-2.1.html"))});
        m_infos.append(m_extraInfos);
    }
    return m_infos;
}

CppQmlAppThirdPartyLibsInfos::Info CppQmlAppThirdPartyLibsInfos::info(int index) const
{
    const auto& all = infos();
    return index >= 0 && index < all.size() ? all.at(index) : Info{};
}

int CppQmlAppThirdPartyLibsInfos::size() const
{
    return int(infos().size());
}

QString CppQmlAppThirdPartyLibsInfos::displayName(int index) const
{
    return info(index).displayName;
}

QString CppQmlAppThirdPartyLibsInfos::displayVersion(int index) const
{
    return info(index).displayVersion;
}

QUrl CppQmlAppThirdPartyLibsInfos::url(int index) const
{
    return info(index).url;
}

QString CppQmlAppThirdPartyLibsInfos::licenseDisplayName(int index) const
{
    return info(index).licenseDisplayName;
}

QUrl CppQmlAppThirdPartyLibsInfos::licenseUrl(int index) const
{
    return info(index).licenseUrl;
}
