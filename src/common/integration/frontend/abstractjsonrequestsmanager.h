#pragma once

#include <QObject>
#include <QString>

// The JSON request channel of a process: requests and their answers matched
// by id. Users take an id, send, and hear answers and the peer's requests
// through received.
class AbstractJsonRequestsManager : public QObject
{
    Q_OBJECT
public:
    explicit AbstractJsonRequestsManager(QObject* parent = nullptr);
    ~AbstractJsonRequestsManager() override;

    Q_INVOKABLE virtual qint64 nextId() = 0;

public slots:
    // Callable from any thread. A request with forceSendImmediately fails at
    // once instead of waiting for a connection.
    virtual void send(qint64 id, QString json, bool isRequest, bool forceSendImmediately,
                      int minimumApiVersion = 0) = 0;

signals:
    void received(qint64 id, QString json, bool isRequest);
    // Once per send, and only when no connection took it.
    void sendFailed(qint64 id, QString json, bool isRequest);
};
