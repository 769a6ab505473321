#pragma once

#include "qtabstractserverlxipc.h"

class AppRemoteBackendLxIpcProcessorsManager;
class QtPasswordCheck;

// The LxIpc server of an engine server module: every connection gets its root
// part from the registry and gives it back when it ends.
class AppRemoteBackendServerLxIpc : public QtAbstractServerLxIpc
{
    Q_OBJECT
public:
    AppRemoteBackendServerLxIpc(QSharedPointer<QtAbstractServer> server, int headerMode, bool useCbor, bool keepAlive,
                                bool localPeer, QSharedPointer<AppRemoteBackendLxIpcProcessorsManager> registry,
                                QSharedPointer<QtPasswordCheck> passwordCheck, QObject* parent = nullptr);

protected:
    QSharedPointer<QtAbstractLxIpcPart> createProcessor(QSharedPointer<QtAbstractSocket> socket,
                                                        QSharedPointer<QtToggleSwitchObject> notResponding) override;
    void onConnectionClosed(QSharedPointer<QtAbstractSocketLxIpc> connection) override;

private:
    bool m_localPeer;
    QSharedPointer<AppRemoteBackendLxIpcProcessorsManager> m_registry;
    QSharedPointer<QtPasswordCheck> m_passwordCheck;
};
