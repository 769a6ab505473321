/*
 * Gives QML the installed banner's id and address from the manager and lets it send a counter
 * request or open a page. Both actions pass through isOnHost() first, with a separate host for
 * each, and an address that does not match is dropped silently.
 */
#include "banners/cppqmlremotebanner.h"

#include "app/qt/qtqobjectstracker.h"
#include "banners/remotebannersmanager.h"
#include "inet/qt/download/abstractdownloadssimplefactory.h"
#include "inet/qt/download/simplestcountercaller.h"

#include <QDesktopServices>

CppQmlRemoteBanner::CppQmlRemoteBanner(QSharedPointer<RemoteBannersManager> manager,
                                       QSharedPointer<AbstractDownloadsSimpleFactory> downloadsFactory,
                                       QObject* parent, Hosts hosts)
    : QObject(parent),
      m_manager(std::move(manager)),
      m_downloadsFactory(std::move(downloadsFactory)),
      m_hosts(std::move(hosts))
{
    // Without a manager the object still works: id and address are empty.
    if (m_manager) {
        connect(m_manager.data(), &RemoteBannersManager::bannerInstalled, this, &CppQmlRemoteBanner::idChanged);
        connect(m_manager.data(), &RemoteBannersManager::bannerRemoved, this, &CppQmlRemoteBanner::idChanged);
    }
    // Both manager signals thus announce the address as well, through the id's signal.
    connect(this, &CppQmlRemoteBanner::idChanged, this, &CppQmlRemoteBanner::urlChanged);
}

CppQmlRemoteBanner::~CppQmlRemoteBanner() = default;

QString CppQmlRemoteBanner::id() const
{
    return m_manager ? m_manager->installedBannerId() : QString();
}

QUrl CppQmlRemoteBanner::url() const
{
    return m_manager ? m_manager->installedBannerUrl() : QUrl();
}

bool CppQmlRemoteBanner::isOnHost(const QUrl& url, const QString& domain)
{
    const QString scheme = url.scheme();
    // An empty domain matches nothing, so a host left unset turns its action off.
    if (domain.isEmpty() || !url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        return false;
    const QString host = url.host(QUrl::FullyDecoded);
    return host == domain || host.endsWith(QLatin1Char('.') + domain);
}

void CppQmlRemoteBanner::sendStats(const QUrl& url)
{
    if (!m_downloadsFactory || !isOnHost(url, m_hosts.statsHost))
        return;
    // It moves itself to the factory's thread and goes with its request.
    auto* caller = trackQObject(new SimplestCounterCaller(m_downloadsFactory));
    caller->callAndDestroySelf(url);
}

void CppQmlRemoteBanner::openUrlInBrowser(const QUrl& url)
{
    if (isOnHost(url, m_hosts.makerDomain))
        QDesktopServices::openUrl(url);
}
