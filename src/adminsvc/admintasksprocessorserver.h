#pragma once

#include <QMap>
#include <QObject>

#include "qt/admintasksprocessor/admintaskprograms.h"
#include "qt/admintasksprocessor/admintasktype.h"
#include "tasksprocessorlocalserver.h"

class AdminTaskProcessor;

// Reads each message of an admitted connection as one task, runs it in a
// task object of its kind and sends its result back on that connection.
class AdminTasksProcessorServer : public QObject
{
    Q_OBJECT
public:
    AdminTasksProcessorServer(const QString& name, const AdminTasksCallerCheck& callerCheck,
                              const AdminTaskPrograms& programs, QObject* parent = nullptr);
    ~AdminTasksProcessorServer() override;

    TasksProcessorLocalServer& localServer() { return m_localServer; }

signals:
    void restartRequested();

public slots:
    bool start();
    void stop();
    void onMessageReceived(TasksProcessorLocalServer::connection_id id, const QString& message);
    void onTaskProcessFinished();
    void onRestartRequestedByTask();

protected:
    // Null for a type that has no task object.
    virtual AdminTaskProcessor* createProcessor(AdminTaskType type);

    const AdminTaskPrograms& programs() const { return m_programs; }

private:
    TasksProcessorLocalServer m_localServer;
    AdminTaskPrograms m_programs;
    QMap<AdminTaskProcessor*, TasksProcessorLocalServer::connection_id> m_runningTasks;
};
