#pragma once

#include <QString>

#include "app/qt/abstracterror.h"
#include "qtabstractlxipcpart.h"
#include "remotecontrolstatus.h"

// The part "clients" (client role): where a remote application listens, and
// the reverse and relayed connections the master server brokers to it.
class AppRcMsLxIpcClientsGeneral : public QtAbstractLxIpcPart
{
    Q_OBJECT
public:
    explicit AppRcMsLxIpcClientsGeneral(QObject* parent = nullptr);

signals:
    void queryServerStatusFinished(QString address, ushort port, RemoteControl::ReachabilityStatus reachability,
                                   AbstractError error);
    void requestReverseConnectFinished(AbstractError error);
    void requestProxyConnectFinished(AbstractError error, QString proxyServerAddr, ushort proxyServerPort,
                                     QString sslName);
    void requestProxyConnect__ResultFromServer(AbstractError error);

public slots:
    void queryServerStatus(QString serverName);
    void requestReverseConnect(QString serverName, ushort clientPort);
    void requestProxyConnect(QString serverName);
    void processLx(QVariantHash hash) override;
};
