#pragma once

#include <QHash>
#include <QList>
#include <QSharedPointer>

#include "app/qt/abstracterror.h"
#include "qtabstractlxipcpart.h"

class AppRemoteControlCoreModule;
class QtSslSocket;

// The part "servers" (server role): reports the listening port and opens the
// connections the master server asks for, to a client or to a relay; each
// encrypted one waits for the server manager to take it.
class AppRcMsLxIpcServersGeneral : public QtAbstractLxIpcPart
{
    Q_OBJECT
public:
    explicit AppRcMsLxIpcServersGeneral(QSharedPointer<AppRemoteControlCoreModule> coreModule,
                                        QObject* parent = nullptr);
    ~AppRcMsLxIpcServersGeneral() override;

    // The oldest encrypted connection, or null; the caller owns it.
    QtSslSocket* takeReadyConnection();
    int pendingConnectionsCount() const { return int(m_pendingNames.size()); }

signals:
    void newConnection();

public slots:
    void reportStatus(ushort serverPort);
    void processLx(QVariantHash hash) override;

private slots:
    void onSocketEncrypted();
    void onSocketErrorOccurred(AbstractError err);

private:
    void connectToClient(bool relay, const QString& clientName, const QString& address, quint16 port,
                         const QString& peerName);
    void sendConnectResult(bool relay, const QString& clientName, const AbstractError& error);

    QSharedPointer<AppRemoteControlCoreModule> m_coreModule;
    QHash<QtSslSocket*, QString> m_pendingNames;
    QHash<QtSslSocket*, bool> m_pendingKinds;
    QList<QtSslSocket*> m_ready;
};
