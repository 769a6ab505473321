/*
 * Delivers the settings in two ways: as answers to queries and as unasked pushes after a change. A
 * query that arrives before the manager is initialized waits in a list, and the manager's
 * initialized signal releases the whole list. Both ways build their message from the manager.
 */
#include "omxvltbhipcquerysettingstaskprocessor.h"

#include "console/consolemessagessender.h"
#include "messages/omxvltbhipcquerysettingstaskresponse.h"
#include "settings/webextensionsettingsmanager.h"

omxVltBhIpcQuerySettingsTaskProcessor::omxVltBhIpcQuerySettingsTaskProcessor(
    QSharedPointer<WebExtensionSettingsManager> manager, QPointer<ConsoleMessagesSender> sender, QObject* parent)
    : omxVltBhIpcTaskProcessor(parent), m_manager(std::move(manager)), m_sender(std::move(sender))
{
    if (m_manager) {
        connect(m_manager.data(), &WebExtensionSettingsManager::settingsChanged, this,
                &omxVltBhIpcQuerySettingsTaskProcessor::onSettingsChanged);
        connect(m_manager.data(), &WebExtensionSettingsManager::initialized, this,
                &omxVltBhIpcQuerySettingsTaskProcessor::answerWaitingQueries);
    }
}

void omxVltBhIpcQuerySettingsTaskProcessor::process(std::shared_ptr<omxVltBhIpcTask> task, TaskReplyCallback reply)
{
    if (!m_manager)
        return;
    if (m_manager->isInitialized()) {
        answer(task, reply);
        return;
    }
    // The query is stored before initialize() is called, so an initialized signal emitted during
    // that call already finds it.
    m_waiting.append({std::move(task), std::move(reply)});
    m_manager->initialize();
}

void omxVltBhIpcQuerySettingsTaskProcessor::answer(const std::shared_ptr<omxVltBhIpcTask>& task,
                                                   const TaskReplyCallback& reply)
{
    auto response = std::make_shared<omxVltBhIpcQuerySettingsTaskResponse>(m_manager);
    response->id = task->id;
    response->type = task->type;
    response->isResponse = task->isRequest;
    reply(task, response);
    // Opens the way for pushes; until then the extension has no settings that a change could make
    // stale.
    m_answeredOnce = true;
}

void omxVltBhIpcQuerySettingsTaskProcessor::answerWaitingQueries()
{
    // The list is emptied before the first reply runs, so a query added meanwhile lands in the new
    // list and does not disturb this loop.
    const QList<WaitingQuery> waiting = std::exchange(m_waiting, {});
    for (const WaitingQuery& query : waiting)
        answer(query.task, query.reply);
}

void omxVltBhIpcQuerySettingsTaskProcessor::onSettingsChanged(bool byExtension)
{
    if (byExtension || !m_answeredOnce || !m_sender)
        return;
    // Built on the stack and sent directly, since no task or reply callback belongs to a push; its
    // id stays unset.
    omxVltBhIpcQuerySettingsTaskResponse push(m_manager);
    push.type = omxVltBhIpcTask::typeName(omxVltBhIpcTask::QuerySettings);
    push.isResponse = true;
    m_sender->sendMessage(QString::fromStdString(push.toJson()));
}
