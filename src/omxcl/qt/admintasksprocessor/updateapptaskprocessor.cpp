/*
 * Carries out an update task as a chain of child processors, each reporting through finished() to
 * the slot chosen when it was started. run() stores the task and starts the installer; the first
 * slot then stops on an error, starts the second program or finishes, and the second slot finishes
 * the chain. m_result collects the outcome along the way, and restartRequested() is emitted only
 * after finished().
 */
#include "qt/admintasksprocessor/updateapptaskprocessor.h"

#include "qt/admintasksprocessor/createprocesstaskprocessor.h"

UpdateAppTaskProcessor::UpdateAppTaskProcessor(const AdminTaskPrograms& programs, QObject* parent)
    : AdminTaskProcessor(parent), m_programs(programs)
{
}

AdminTask UpdateAppTaskProcessor::subTask(const CreateProcessAdminTask& part) const
{
    // The whole task is copied so that the child sees its other fields unchanged; only the type
    // and the program differ.
    AdminTask task = m_task;
    task.type = AdminTaskCreateProcess;
    task.createProcess = part;
    return task;
}

CreateProcessTaskProcessor* UpdateAppTaskProcessor::startSubTask(const CreateProcessAdminTask& part,
                                                                 void (UpdateAppTaskProcessor::*then)())
{
    auto* processor = new CreateProcessTaskProcessor(m_programs, this);
    // Connected before run(), so that a child that finishes inside run() is still heard.
    connect(processor, &AdminTaskProcessor::finished, this, then);
    processor->run(subTask(part));
    return processor;
}

void UpdateAppTaskProcessor::run(const AdminTask& task)
{
    m_task = task;
    beginResult(task);
    // A copy, so that forcing the wait leaves the stored task as it was received.
    CreateProcessAdminTask installer = task.createProcess;
    // The second program must not start before the installer has ended.
    if (task.updateApp.createProcessAfterUpdate)
        installer.wait = true;
    startSubTask(installer, &UpdateAppTaskProcessor::onCreateProcessFinished);
}

void UpdateAppTaskProcessor::onCreateProcessFinished()
{
    // sender() is null when the slot is called directly rather than by a signal; such a call is
    // ignored.
    auto* installer = qobject_cast<CreateProcessTaskProcessor*>(sender());
    if (!installer)
        return;
    // Copied before the error is looked at, so that a failed result carries the exit code too.
    m_result.createProcess.exitCode = installer->result().createProcess.exitCode;
    if (!installer->result().error.empty()) {
        m_result.error = installer->result().error;
        emit finished();
    } else if (m_task.updateApp.createProcessAfterUpdate) {
        startSubTask(m_task.updateApp.createProcess, &UpdateAppTaskProcessor::onAfterUpdateCreateProcessFinished);
    } else {
        // The result goes out first, because a restart could end the service before the result was
        // delivered.
        emit finished();
        if (m_task.updateApp.restartServerAfterUpdate)
            emit restartRequested();
    }
    // The child is still emitting its signal here, so it must not be deleted at once.
    installer->deleteLater();
}

void UpdateAppTaskProcessor::onAfterUpdateCreateProcessFinished()
{
    auto* program = qobject_cast<CreateProcessTaskProcessor*>(sender());
    if (!program)
        return;
    // Only the error is taken from the second program; the exit code in the result remains the
    // installer's.
    m_result.error = program->result().error;
    program->deleteLater();
    emit finished();
    if (m_result.error.empty() && m_task.updateApp.restartServerAfterUpdate)
        emit restartRequested();
}
