#pragma once

#include <QHash>
#include <QMutex>
#include <QSet>
#include <QSharedPointer>
#include <atomic>

#include "abstractjsonrequestsmanager.h"

// The JSON channel over the "jsonRequests" parts of all connections of the
// process. A send goes to every part; each part tells the manager whether it
// sent, failed or dropped it, and the manager reports the send as failed once,
// when every part has answered and none sent it.
class RemoteJsonRequestsManager : public AbstractJsonRequestsManager
{
    Q_OBJECT
public:
    using IdCounter = std::atomic<qint64>;

    enum class SendOutcome { Sent, Failed, Dropped };

    explicit RemoteJsonRequestsManager(QSharedPointer<IdCounter> idCounter, QObject* parent = nullptr);
    ~RemoteJsonRequestsManager() override;

    qint64 nextId() override;

    // Used by the parts; callable from any thread.
    void changePartsCount(bool added, const QObject* part);
    void changePeerApiVersion(int oldVersion, int newVersion);
    void reportSendOutcome(const QObject* part, qint64 id, const QString& json, bool isRequest, SendOutcome outcome);

    int partsCount() const { return m_partsCount.load(); }
    bool hasPeerAtLevel(int minimumApiVersion) const;

public slots:
    void send(qint64 id, QString json, bool isRequest, bool forceSendImmediately, int minimumApiVersion = 0) override;

signals:
    void sendRequested(qint64 id, QString json, bool isRequest, bool forceSendImmediately, int minimumApiVersion);

private:
    struct Key
    {
        qint64 id;
        bool isRequest;
        bool operator==(const Key& o) const { return id == o.id && isRequest == o.isRequest; }
    };
    friend size_t qHash(const Key& k, size_t seed) { return qHashMulti(seed, k.id, k.isRequest); }

    // The parts that have not answered a send yet.
    struct Tally
    {
        QString json;
        QSet<const QObject*> waiting;
        bool sent = false;
        bool failed = false;
    };

    // Under the mutex: true when the tally is settled as failed.
    bool settleLocked(const Key& key);

    QSharedPointer<IdCounter> m_idCounter;
    std::atomic<int> m_partsCount{0};
    mutable QMutex m_mutex;
    QHash<int, int> m_peerLevels;
    QSet<const QObject*> m_parts;
    QHash<Key, Tally> m_tallies;
};
