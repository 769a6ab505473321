#pragma once

#include <QObject>

class AdminTasksProcessorServer;

// Once a task asked for a restart, the service ends when no client is
// connected: a client keeps it up, also one that came after the request.
class AdminServiceRestart : public QObject
{
    Q_OBJECT
public:
    explicit AdminServiceRestart(AdminTasksProcessorServer& server, QObject* parent = nullptr);

    bool isRequested() const { return m_requested; }

signals:
    void quitRequested();

private:
    void check();

    AdminTasksProcessorServer& m_server;
    bool m_requested = false;
};
