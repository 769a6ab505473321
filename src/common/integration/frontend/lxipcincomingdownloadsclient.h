#pragma once

#include <QList>
#include <QSet>
#include <QSharedPointer>

#include "lxipcwaitingtimer.h"
#include "qtabstractlxipcpart.h"
#include "remoteincomingdownloadsprocessor.h"

// The client's part "incomingDownloads": sends jobs to the main program,
// queues them while disconnected (asking for the server), and fails what it
// queued once no connection came in time, or what it sent once the
// connection broke.
class LxIpcIncomingDownloadsClient : public QtAbstractLxIpcPart
{
    Q_OBJECT
public:
    explicit LxIpcIncomingDownloadsClient(QSharedPointer<RemoteIncomingDownloadsProcessor> processor,
                                          QObject* parent = nullptr);

    static QString name() { return QStringLiteral("incomingDownloads"); }
    // From this many links a job goes with its links as compact records: a
    // running vlt decoded the key/value form whole, some 20 KiB a link. Fewer
    // keep the form that older ones read too.
    static constexpr int CompactFromDownloads = 64;

    int pendingCount() const { return int(m_pending.size()); }
    int sentCount() const { return int(m_sentIds.size()); }
    LxIpcWaitingTimer* waitingTimer() const { return m_waitingTimer; }

public slots:
    void processLx(QVariantHash message) override;
    void onConnectChanged(bool connected) override;
    void sendJobToServer(AbstractNewDownloadsRequestJob job);
    void onWaitingConnectedTimedOut();

private:
    void reportConnectionFailure(qint64 id);

    QSharedPointer<RemoteIncomingDownloadsProcessor> m_processor;
    QList<AbstractNewDownloadsRequestJob> m_pending;
    bool m_connected = false;
    QSet<qint64> m_sentIds;
    LxIpcWaitingTimer* m_waitingTimer;
};
