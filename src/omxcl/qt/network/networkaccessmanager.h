#pragma once

#include <QNetworkAccessManager>
#include <QNetworkCookieJar>
#include <QSharedPointer>

// A network access manager that uses the one shared cookie jar without
// owning it.
class NetworkAccessManager : public QNetworkAccessManager
{
    Q_OBJECT
public:
    explicit NetworkAccessManager(QSharedPointer<QNetworkCookieJar> cookieJar);
    ~NetworkAccessManager() override;

private:
    QSharedPointer<QNetworkCookieJar> m_cookieJar;
};
