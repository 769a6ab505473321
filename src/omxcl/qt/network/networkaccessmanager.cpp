#include "qt/network/networkaccessmanager.h"

NetworkAccessManager::NetworkAccessManager(QSharedPointer<QNetworkCookieJar> cookieJar)
    : QNetworkAccessManager(nullptr), m_cookieJar(std::move(cookieJar))
{
    if (m_cookieJar) {
        // setCookieJar takes the jar as its child; give it back so that no
        // manager deletes the jar the others still use.
        QObject* parent = m_cookieJar->parent();
        setCookieJar(m_cookieJar.data());
        m_cookieJar->setParent(parent);
    }
}

NetworkAccessManager::~NetworkAccessManager() = default;
