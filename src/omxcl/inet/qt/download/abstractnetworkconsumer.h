#pragma once

#include "app/qt/abstracterror.h"
#include "app/qt/qtnetworkauthscope.h"
#include "app/qt/qtobj.h"
#include "app/qt/qtsslhost.h"
#include "inet/qt/download/abstractnetworkconsumersettings.h"
#include "inet/qt/download/networktrafficdirection.h"
#include "inet/qt/download/networkusagesettings.h"
#include "inet/qt/download/qtconnectionsmap.h"

#include <QAuthenticator>
#include <QDateTime>
#include <QList>
#include <QSslError>



// Whatever uses the network for the engine: a download or a pack of them.
// Lives in one thread; every call and signal happens there.
class AbstractNetworkConsumer : public QtObj
{
    Q_OBJECT
public:
    explicit AbstractNetworkConsumer(QObject* parent = nullptr);
    ~AbstractNetworkConsumer() override;

    // A download's id; a pack answers 0.
    virtual qint64 id() const = 0;

    virtual AbstractNetworkConsumerSettings networkSettings() const = 0;
    virtual NetworkUsageSettings networkUsageSettings() const = 0;

    // Empty when no connection is used.
    virtual const QtConnectionsMap& connectionsMap() const = 0;
    // Bytes per second; payloadOnly leaves out the protocol overhead.
    virtual qint64 speed(NetworkTrafficDirection direction, bool payloadOnly) const = 0;

    // Code 0 when there is none.
    virtual AbstractError lastError() const = 0;
    virtual QList<QSslError> lastSslErrors() const = 0;
    // The host whose untrusted certificate caused the last error; empty otherwise.
    virtual QtSslHost lastUnknownSslHost() const = 0;
    virtual QDateTime lastErrorTime() const = 0;

public slots:
    // Accepted at any time, running or not.
    virtual void setNetworkSettings(const AbstractNetworkConsumerSettings& settings) = 0;
    virtual void setNetworkUsageSettings(const NetworkUsageSettings& settings) = 0;
    virtual void clearLastError() = 0;

signals:
    void connectionsMapChangedDelta(QtConnectionsMap delta);
    void progressChanged(qlonglong done, qlonglong total);
    // Both questions carry pointers to the emitter's stack and are answered
    // before the emission returns: never connect them queued.
    void authenticationRequired(QtNetworkAuthScope scope, QAuthenticator* authenticator);
    void sslAcceptUnknownHostRequired(QtSslHost host, bool* accept);
};
