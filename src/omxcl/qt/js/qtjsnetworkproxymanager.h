#pragma once

#include <QObject>
#include <QSharedPointer>
#include <QString>

#include <QList>
#include <QNetworkProxy>

class AbstractNetworkAccessChief;
class QNetworkProxyQuery;

// The chief's proxies asked on the chief's own thread: a script's thread waits
// for the answer there (the chief's thread never waits on a script's).
QList<QNetworkProxy> qtJsChiefProxies(AbstractNetworkAccessChief& chief, const QNetworkProxyQuery& query,
                                      bool withCredentials);

// Which proxy the program would use for a URL, for tools that scripts start.
class QtJsNetworkProxyManager : public QObject
{
    Q_OBJECT
public:
    // Stored passwords go only to plug-ins that may run outside tools.
    QtJsNetworkProxyManager(QSharedPointer<AbstractNetworkAccessChief> chief, bool withCredentials,
                            QObject* parent = nullptr);

    Q_INVOKABLE QObject* proxyForUrl(const QString& url) const;

private:
    QSharedPointer<AbstractNetworkAccessChief> m_chief;
    const bool m_withCredentials;
};
