#pragma once

#include <QLocalServer>
#include <QMap>
#include <QObject>
#include <QString>

#include "admintaskscallercheck.h"

class TasksProcessorLocalServerConnection;

// The service's listening socket and its admitted connections, each known by
// a number that is never given out twice.
class TasksProcessorLocalServer : public QObject
{
    Q_OBJECT
public:
    using connection_id = quint32;

    // A bare name is the service's socket in its folder; a stale socket of
    // that path is removed.
    TasksProcessorLocalServer(const QString& name, const AdminTasksCallerCheck& callerCheck,
                              QObject* parent = nullptr);
    ~TasksProcessorLocalServer() override;

    bool hasConnections() const { return !m_connectionsByNumber.isEmpty(); }
    bool isListening() const { return m_server.isListening(); }
    QString fullServerName() const { return m_server.fullServerName(); }

signals:
    void newConnection(TasksProcessorLocalServer::connection_id id);
    void messageReceived(TasksProcessorLocalServer::connection_id id, const QString& message);
    void connectionClosed(TasksProcessorLocalServer::connection_id id);
    void hasConnectionsChanged(bool hasConnections);

public slots:
    bool start();
    void stop();
    void sendMessage(TasksProcessorLocalServer::connection_id id, const QString& message);
    void onNewConnection();
    void onConnectionClosed();
    void onConnectionMessageReceived(const QString& message);

private:
    QString m_name;
    AdminTasksCallerCheck m_callerCheck;
    QLocalServer m_server;
    connection_id m_nextNumber = 1;
    QMap<TasksProcessorLocalServerConnection*, connection_id> m_numbersByConnection;
    QMap<connection_id, TasksProcessorLocalServerConnection*> m_connectionsByNumber;
};
