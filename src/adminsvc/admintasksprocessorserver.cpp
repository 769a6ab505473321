/*
 * Turns JSON messages into running task objects and their results back into JSON. The local server
 * delivers a message with its connection number, createProcessor picks the object for the task's
 * type, and m_runningTasks remembers which connection asked. When the object reports that it has
 * finished, the result goes to that connection and the entry is dropped. A task's restart request
 * is passed on as this object's own signal.
 */
#include "admintasksprocessorserver.h"

#include "qt/admintasksprocessor/createprocesstaskprocessor.h"
#include "qt/admintasksprocessor/updateapptaskprocessor.h"
#include "update/qt/omxjsonserializeobject.h"

#include <sstream>

namespace {
QString adminResultText(const AdminTaskResult& result)
{
    std::ostringstream out;
    omxJsonSerializeObject(result, out, 0);
    return QString::fromStdString(out.str());
}
} // namespace

AdminTasksProcessorServer::AdminTasksProcessorServer(const QString& name, const AdminTasksCallerCheck& callerCheck,
                                                     const AdminTaskPrograms& programs, QObject* parent)
    : QObject(parent), m_localServer(name, callerCheck), m_programs(programs)
{
    connect(&m_localServer, &TasksProcessorLocalServer::messageReceived, this,
            &AdminTasksProcessorServer::onMessageReceived);
}

AdminTasksProcessorServer::~AdminTasksProcessorServer()
{
    // Task objects go before the connections they would answer on.
    const auto tasks = findChildren<AdminTaskProcessor*>(Qt::FindDirectChildrenOnly);
    // Deleting a task takes it out of the children; the loop runs over a separate list and is not
    // disturbed.
    for (AdminTaskProcessor* task : tasks)
        delete task;
}

bool AdminTasksProcessorServer::start()
{
    return m_localServer.start();
}

void AdminTasksProcessorServer::stop()
{
    m_localServer.stop();
}

AdminTaskProcessor* AdminTasksProcessorServer::createProcessor(AdminTaskType type)
{
    switch (type) {
    case AdminTaskCreateProcess:
        return new CreateProcessTaskProcessor(m_programs, this);
    case AdminTaskUpdateApp:
        return new UpdateAppTaskProcessor(m_programs, this);
    }
    // A type without a case ends here, and onMessageReceived answers it with "not_implemented".
    return nullptr;
}

void AdminTasksProcessorServer::onMessageReceived(TasksProcessorLocalServer::connection_id id, const QString& message)
{
    AdminTask task;
    // A message that does not parse is dropped without an answer.
    if (!task.fromJson(message.toStdString()))
        return;
    AdminTaskProcessor* processor = createProcessor(task.type);
    if (!processor) {
        AdminTaskResult result;
        result.type = task.type;
        result.id = task.id;
        result.error = "not_implemented";
        m_localServer.sendMessage(id, adminResultText(result));
        return;
    }
    // Entry and connections come before run(): a task that finishes inside run() would otherwise
    // find no entry, and its result would be lost.
    m_runningTasks.insert(processor, id);
    connect(processor, &AdminTaskProcessor::finished, this, &AdminTasksProcessorServer::onTaskProcessFinished);
    connect(processor, &AdminTaskProcessor::restartRequested, this,
            &AdminTasksProcessorServer::onRestartRequestedByTask);
    processor->run(task);
}

void AdminTasksProcessorServer::onTaskProcessFinished()
{
    auto* processor = qobject_cast<AdminTaskProcessor*>(sender());
    const auto found = m_runningTasks.constFind(processor);
    // Also ends a second finished signal of the same task, whose entry is already gone.
    if (found == m_runningTasks.constEnd())
        return;
    // A closed connection's number is no longer registered: the result is dropped.
    m_localServer.sendMessage(found.value(), adminResultText(processor->result()));
    m_runningTasks.remove(processor);
    // The task may still be inside its finished signal, so it is deleted from the event loop and
    // not here.
    processor->deleteLater();
}

void AdminTasksProcessorServer::onRestartRequestedByTask()
{
    emit restartRequested();
}
