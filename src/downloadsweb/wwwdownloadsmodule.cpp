/*
 * Decides which URLs are fetched through libcurl and creates the downloads for them. A URL is
 * accepted when its scheme is both in wwwSchemes() and among the protocols the loaded libcurl
 * reports; that set is worked out at the first query and kept. A new download is given the
 * module's services before the caller receives it.
 */
#include "wwwdownloadsmodule.h"

#include "wwwdownload.h"

#include "qt/misc/urlschemes.h"

#include <QSet>
#include <curl/curl.h>

namespace {

// The schemes of web URLs that the installed libcurl can fetch; read once.
const QSet<QString>& fetchableSchemes()
{
    static const QSet<QString> schemes = [] {
        QSet<QString> offered;
        const curl_version_info_data* info = curl_version_info(CURLVERSION_NOW);
        // libcurl ends its protocol list with a null pointer, not a count.
        for (const char* const* p = info->protocols; p && *p; ++p)
            offered.insert(QString::fromLatin1(*p).toLower());
        // Only schemes in both lists stay: with a libcurl built without FTP, "ftp" is refused even
        // if wwwSchemes() names it.
        QSet<QString> out;
        for (const QString& s : wwwSchemes())
            if (offered.contains(s))
                out.insert(s);
        return out;
    }();
    return schemes;
}

} // namespace

WwwDownloadsModule::WwwDownloadsModule(const QByteArray&, QObject* parent) : AbstractDownloadModule(parent)
{
    qRegisterMetaType<AbstractDownloadPersistentInfo>();
    qRegisterMetaType<AbstractDownloadSourceInfo>();
    qRegisterMetaType<AbstractDownloadCommand>();
    qRegisterMetaType<BitFlagsUpdateMode>();
    qRegisterMetaType<AbstractError>();
    qRegisterMetaType<QtConnectionsMap>();
}

WwwDownloadsModule::~WwwDownloadsModule() = default;

QString WwwDownloadsModule::uniqueId()
{
    return WwwDownload::ModuleUid;
}

bool WwwDownloadsModule::supportedSource(const QUrl& url) const
{
    // The set holds lower-case names, so the scheme is lowered to match.
    return url.isValid() && fetchableSchemes().contains(url.scheme().toLower());
}

std::unique_ptr<AbstractDownload> WwwDownloadsModule::createDownload(qint64 id, QObject* parent)
{
    auto download = std::make_unique<WwwDownload>(id, parent);
    download->setServices(m_nac, m_systemDefaultUserAgent);
    return download;
}

QList<ThirdPartyLibInfo> WwwDownloadsModule::thirdPartyLibsInfos() const
{
    ThirdPartyLibInfo info;
    info.displayName = QStringLiteral("libcurl");
    // Asked at run time, so it names the library loaded, not the headers compiled against.
    info.displayVersion = QString::fromLatin1(curl_version_info(CURLVERSION_NOW)->version);
    info.url = QUrl(QStringLiteral("https://curl.se/libcurl/"));
    info.licenseDisplayName = QStringLiteral("curl license");
    info.licenseUrl = QUrl(QStringLiteral("https://curl.se/docs/copyright.html"));
    return {info};
}
