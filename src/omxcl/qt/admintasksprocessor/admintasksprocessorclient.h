#pragma once

#include <deque>

#include "qt/admintasksprocessor/admintask.h"
#include "qt/admintasksprocessor/admintaskresult.h"
#include "qt/admintasksprocessor/tasksprocessorlocalclient.h"

// Sends admin tasks to the admin service and takes its results. The caller
// sends one task on a connection and takes the first result that comes.
class AdminTasksProcessorClient : public TasksProcessorLocalClient
{
    Q_OBJECT
public:
    // A bare server name is the service's socket in its own folder.
    explicit AdminTasksProcessorClient(const QString& serverName, QObject* parent = nullptr);

    // A task that cannot be written goes as an empty frame.
    void sendTask(const AdminTask& task);
    // Blocks for the next framed result; false when none came, or it did not read.
    bool waitForTaskResult(AdminTaskResult& result, int msecs);
    // The oldest result that came through the event loop.
    bool takeTaskResult(AdminTaskResult& result);

signals:
    void gotTaskResult();

public slots:
    void onMessageReceived(const QString& message) override;

private:
    std::deque<AdminTaskResult> m_results;
};
