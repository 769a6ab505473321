/*
 * Sends admin tasks as JSON messages and takes the answers in one of two ways. waitForTaskResult()
 * blocks on the connection and returns the result directly. Through the event loop,
 * onMessageReceived() queues each result that parses and emits gotTaskResult(), and
 * takeTaskResult() hands them out oldest first. The blocking way does not look into that queue.
 */
#include "qt/admintasksprocessor/admintasksprocessorclient.h"

#include <sstream>

#include "qt/admintasksprocessor/admintasksserverpath.h"
#include "qt/admintasksprocessor/tasksprocessorlocalserverconnection.h"
#include "qtapplogstream.h"
#include "update/qt/omxjsonserializeobject.h"

AdminTasksProcessorClient::AdminTasksProcessorClient(const QString& serverName, QObject* parent)
    : TasksProcessorLocalClient(AdminTasksServerPath::resolve(serverName), parent)
{
}

void AdminTasksProcessorClient::sendTask(const AdminTask& task)
{
    std::ostringstream out;
    const bool written = omxJsonSerializeObject(task, out, 0);
    sendMessage(written ? QString::fromStdString(out.str()) : QString());
}

bool AdminTasksProcessorClient::waitForTaskResult(AdminTaskResult& result, int msecs)
{
    // A result already buffered still reads once the service has closed.
    if (!isPeerVerified())
        return false;
    const QString message = connection()->readMessage(msecs);
    if (message.isEmpty())
        return false;
    // Read into a local, so the caller's result stays untouched when the message does not parse.
    AdminTaskResult read;
    if (!read.fromJson(message.toStdString())) {
        OMX_LOG_DEFAULT << "[AdminTasksProcessorClient]: a message that is no task result: " << message.left(200);
        return false;
    }
    result = read;
    return true;
}

bool AdminTasksProcessorClient::takeTaskResult(AdminTaskResult& result)
{
    if (m_results.empty())
        return false;
    result = m_results.front();
    m_results.pop_front();
    return true;
}

void AdminTasksProcessorClient::onMessageReceived(const QString& message)
{
    AdminTaskResult result;
    if (!result.fromJson(message.toStdString())) {
        OMX_LOG_DEFAULT << "[AdminTasksProcessorClient]: dropped a message that is no task result: "
                        << message.left(200);
        return;
    }
    // Queued before the signal, so a directly connected slot can call takeTaskResult() at once.
    m_results.push_back(result);
    emit gotTaskResult();
}
