/*
 * Hands a changed identity on to the sockets registered here, which are held by weak pointers and
 * may be destroyed at any time.
 */
#include "apprcpeersslsocketsidentitymanager.h"

#include "apprcpeeridentitykeeper.h"

AppRcPeerSslSocketsIdentityManager::AppRcPeerSslSocketsIdentityManager(QSharedPointer<AppRcPeerIdentityKeeper> keeper,
                                                                       QObject* parent)
    : QObject(parent), m_keeper(std::move(keeper))
{
    connect(m_keeper.data(), &AppRcPeerIdentityKeeper::identityChanged, this,
            &AppRcPeerSslSocketsIdentityManager::onIdentityChanged);
}

void AppRcPeerSslSocketsIdentityManager::addSocket(QPointer<QSslSocket> socket)
{
    // Runs backwards because removeAt moves later entries down; going upwards would skip the
    // neighbour of a removed one.
    for (qsizetype i = m_sockets.size() - 1; i >= 0; --i)
        if (!m_sockets.at(i))
            m_sockets.removeAt(i);
    m_sockets.append(socket);
}

void AppRcPeerSslSocketsIdentityManager::onIdentityChanged()
{
    for (const QPointer<QSslSocket>& socket : std::as_const(m_sockets)) {
        if (!socket)
            continue;
        // Starts from the socket's present configuration, so its other TLS settings survive.
        QSslConfiguration configuration = socket->sslConfiguration();
        m_keeper->applyTo(configuration);
        socket->setSslConfiguration(configuration);
    }
}
