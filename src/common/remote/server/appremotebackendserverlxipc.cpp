/*
 * Gives each connection of one LxIpc server a root part made by the shared registry, and hands
 * that part back to the registry when the connection closes.
 */
#include "appremotebackendserverlxipc.h"

#include "appremotebackendlxipcprocessorsmanager.h"
#include "qtpasswordcheck.h"

AppRemoteBackendServerLxIpc::AppRemoteBackendServerLxIpc(QSharedPointer<QtAbstractServer> server, int headerMode,
                                                         bool useCbor, bool keepAlive, bool localPeer,
                                                         QSharedPointer<AppRemoteBackendLxIpcProcessorsManager> registry,
                                                         QSharedPointer<QtPasswordCheck> passwordCheck, QObject* parent)
    : QtAbstractServerLxIpc(std::move(server), headerMode, useCbor, keepAlive, parent), m_localPeer(localPeer),
      m_registry(std::move(registry)), m_passwordCheck(std::move(passwordCheck))
{
}

QSharedPointer<QtAbstractLxIpcPart> AppRemoteBackendServerLxIpc::createProcessor(QSharedPointer<QtAbstractSocket>,
                                                                                QSharedPointer<QtToggleSwitchObject>)
{
    // Whether a peer counts as local is fixed per server, so the socket itself is not looked at.
    return m_registry->createProcessor(m_localPeer, m_passwordCheck);
}

void AppRemoteBackendServerLxIpc::onConnectionClosed(QSharedPointer<QtAbstractSocketLxIpc> connection)
{
    // The argument holds the connection through the base class's handling, so its root part can
    // still be read for the release.
    QtAbstractServerLxIpc::onConnectionClosed(connection);
    m_registry->releaseProcessor(connection->rootPart().data());
}
