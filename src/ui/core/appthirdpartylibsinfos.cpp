/*
 * Builds the list of libraries with their versions and licences, and hands out one cached copy.
 * The first infos() call runs build() under the mutex; later calls return the filled list. build()
 * numbers the program's own entries from 0, shifts the modules' numbers past them and sorts by the
 * result. The FFmpeg manager and the modules' tools are held weakly, so one that is gone when the
 * list is built adds no entry.
 */
#include "appthirdpartylibsinfos.h"

#include "inet/qt/download/abstractdownloadsmoduleskeeper.h"
#include "inet/qt/download/abstractdownloadsmodulestools.h"
#include "qt/media/ffmpeg/qtffmpegmanager.h"

#include <QMutexLocker>
#include <QSslSocket>
#include <QUrl>
#include <QtGlobal>
#include <algorithm>

namespace {

ThirdPartyLibInfo libInfo(const char* name, const QString& version, const char* url, const char* license,
                          const char* licenseUrl, int order)
{
    ThirdPartyLibInfo info;
    info.displayName = QString::fromLatin1(name);
    info.displayVersion = version;
    info.url = QUrl(QString::fromLatin1(url));
    info.licenseDisplayName = QString::fromLatin1(license);
    info.licenseUrl = QUrl(QString::fromLatin1(licenseUrl));
    info.kind = order;
    return info;
}

QString systemTlsVersion()
{
    return QSslSocket::supportsSsl() ? QSslSocket::sslLibraryVersionString() : QString();
}

} // namespace

AppThirdPartyLibsInfos::AppThirdPartyLibsInfos(QWeakPointer<QtFfmpegManager> ffmpegManager,
                                               QWeakPointer<AbstractDownloadsModulesTools> modulesTools,
                                               QObject* parent)
    : QObject(parent),
      m_ffmpegManager(std::move(ffmpegManager)),
      m_modulesTools(std::move(modulesTools)),
      m_tlsVersionSource(&systemTlsVersion)
{
}

AppThirdPartyLibsInfos::~AppThirdPartyLibsInfos() = default;

// Has an effect only before the first infos() call, since the built list is kept.
void AppThirdPartyLibsInfos::setTlsVersionSource(TlsVersionSource source)
{
    QMutexLocker locker(&m_mutex);
    m_tlsVersionSource = std::move(source);
}

// The reference can be used after the mutex is released, because build() adds Qt unconditionally
// and so a built list is not empty and not built again.
const QList<ThirdPartyLibInfo>& AppThirdPartyLibsInfos::infos()
{
    QMutexLocker locker(&m_mutex);
    if (m_infos.isEmpty())
        build();
    return m_infos;
}

QString AppThirdPartyLibsInfos::displayedTlsVersion(const QString& versionText)
{
    static const QLatin1String prefix("OpenSSL ");
    if (!versionText.startsWith(prefix, Qt::CaseInsensitive))
        return versionText;
    const QString rest = versionText.mid(prefix.size());
    // With no space in the rest, find_if stops at the end and the whole rest is kept.
    const qsizetype space = std::find_if(rest.cbegin(), rest.cend(), [](QChar c) { return c.isSpace(); }) - rest.cbegin();
    return rest.left(space);
}

// The caller holds m_mutex. The TLS version source runs under it too and must not call infos(), as
// QMutex is not recursive.
void AppThirdPartyLibsInfos::build()
{
    m_infos.reserve(10);
    m_infos.append(libInfo("Qt", QString::fromLatin1(qVersion()), "https://www.qt.io/", "LGPL v3",
                           "https://www.gnu.org/licenses/lgpl-3.0.html", 0));
    const QString tlsVersion = m_tlsVersionSource ? m_tlsVersionSource() : QString();
    if (!tlsVersion.isEmpty())
        m_infos.append(libInfo("OpenSSL", displayedTlsVersion(tlsVersion), "https://www.openssl.org/",
                               "OpenSSL and SSLeay license", "https://www.openssl.org/source/license-openssl-ssleay.txt",
                               1));
    if (const auto ffmpeg = m_ffmpegManager.lock(); ffmpeg && ffmpeg->isFfmpegInstalled(false))
        m_infos.append(libInfo("FFmpeg", ffmpeg->ffmpegVersion(), "https://ffmpeg.org/", "LGPL v2",
                               "https://www.gnu.org/licenses/old-licenses/lgpl-2.1.html", int(m_infos.size())));
    // The keys 0 to ownEntries - 1 are taken. With Qt and FFmpeg but no TLS, FFmpeg has 1 and
    // ownEntries is 2, so a module's kind 0 becomes 2.
    const int ownEntries = int(m_infos.size());
    if (const auto tools = m_modulesTools.lock(); tools && tools->keeper()) {
        const auto& keeper = tools->keeper();
        for (const QString& uid : keeper->modulesUids()) {
            const auto module = keeper->module(uid);
            if (!module)
                continue;
            for (ThirdPartyLibInfo info : module->thirdPartyLibsInfos()) {
                info.kind += ownEntries;
                m_infos.append(info);
            }
        }
    }
    // Modules may use the same numbers; the stable sort keeps such entries in the order they were
    // added.
    std::stable_sort(m_infos.begin(), m_infos.end(),
                     [](const ThirdPartyLibInfo& a, const ThirdPartyLibInfo& b) { return a.kind < b.kind; });
}
