#pragma once

#include <QObject>
#include <QSharedPointer>
#include <QString>
#include <QUrl>

class AbstractDownloadsSimpleFactory;
class RemoteBannersManager;

// The maker's hosts: pages open on the domain and its sub-domains, counting
// calls go to the statistics host and its sub-domains.
struct RemoteBannerHosts
{
    QString makerDomain = QStringLiteral("veltrane.org");
    QString statsHost = QStringLiteral("stats.veltrane.org");
};

// The installed remote banner as QML sees it (App.remoteBanner and
// Appr.remoteBanner), and the two services banner code may call: a page of
// the maker's site and a statistics URL of the maker's statistics host.
class CppQmlRemoteBanner : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString id READ id NOTIFY idChanged)
    Q_PROPERTY(QUrl url READ url NOTIFY urlChanged)
public:
    using Hosts = RemoteBannerHosts;

    CppQmlRemoteBanner(QSharedPointer<RemoteBannersManager> manager,
                       QSharedPointer<AbstractDownloadsSimpleFactory> downloadsFactory, QObject* parent = nullptr,
                       Hosts hosts = {});
    ~CppQmlRemoteBanner() override;

    QString id() const;
    QUrl url() const;
    // For the program's own wiring; QML cannot reach it.
    const QSharedPointer<RemoteBannersManager>& manager() const { return m_manager; }

    // An http or https URL whose host is the domain itself or one of its
    // sub-domains; letters that merely end alike do not count.
    static bool isOnHost(const QUrl& url, const QString& domain);

    Q_INVOKABLE void sendStats(const QUrl& url);
    Q_INVOKABLE void openUrlInBrowser(const QUrl& url);

signals:
    void idChanged();
    void urlChanged();

private:
    QSharedPointer<RemoteBannersManager> m_manager;
    QSharedPointer<AbstractDownloadsSimpleFactory> m_downloadsFactory;
    Hosts m_hosts;
};
