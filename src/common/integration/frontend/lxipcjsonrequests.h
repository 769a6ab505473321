#pragma once

#include <QHash>
#include <QList>
#include <QSharedPointer>

#include "lxipcwaitingtimer.h"
#include "qtabstractlxipcpart.h"
#include "remotejsonrequestsmanager.h"

// The part "jsonRequests" of one connection, the same on both ends: carries
// the manager's sends to the peer, maps the peer's request ids to local ones
// and back, and queues unforced requests while disconnected.
class LxIpcJsonRequests : public QtAbstractLxIpcPart
{
    Q_OBJECT
public:
    struct PendingRequest
    {
        qint64 id = 0;
        QString json;
        bool isRequest = true;
        int minimumApiVersion = 0;
    };

    LxIpcJsonRequests(QSharedPointer<RemoteJsonRequestsManager> manager, int apiVersion, QObject* parent = nullptr);
    ~LxIpcJsonRequests() override;

    static QString name() { return QStringLiteral("jsonRequests"); }

    int peerApiVersion() const { return m_peerApiVersion; }
    int pendingCount() const { return int(m_pending.size()); }
    // For tests: the wait for a connection and its clock.
    LxIpcWaitingTimer* waitingTimer() const { return m_waitingTimer; }

public slots:
    void processLx(QVariantHash message) override;
    void onConnectChanged(bool connected) override;
    void send(qint64 id, QString json, bool isRequest, bool forceSendImmediately, int minimumApiVersion = 0);

signals:
    void received(qint64 id, QString json, bool isRequest);
    void sendFailed(qint64 id, QString json, bool isRequest);

protected slots:
    void onWaitingConnectedTimedOut();
    void sendApiVersion();

private:
    void fail(qint64 id, const QString& json, bool isRequest);
    void report(qint64 id, const QString& json, bool isRequest, RemoteJsonRequestsManager::SendOutcome outcome);
    void setPeerApiVersion(int version);

    QSharedPointer<RemoteJsonRequestsManager> m_manager;
    int m_apiVersion;
    bool m_connected = false;
    QList<PendingRequest> m_pending;
    LxIpcWaitingTimer* m_waitingTimer;
    QHash<qint64, qint64> m_idMap;
    int m_peerApiVersion = 0;
};
