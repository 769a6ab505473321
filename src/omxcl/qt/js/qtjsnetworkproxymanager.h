#pragma once

#include <QObject>
#include <QSharedPointer>
#include <QString>

class AbstractNetworkAccessChief;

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
