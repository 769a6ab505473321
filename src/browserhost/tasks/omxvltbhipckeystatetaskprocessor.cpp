/*
 * Reports the watched key both on demand and unasked. A task is answered with the key's current
 * code and state, and it also opens the way for pushes: from then on each change signal of the
 * watcher sends a message of the same shape straight through the sender, not through a reply
 * callback.
 */
#include "omxvltbhipckeystatetaskprocessor.h"

#include <QString>

#include "console/consolemessagessender.h"
#include "keystate/keystatewatcher.h"
#include "messages/omxvltbhipckeystatetaskresponse.h"

omxVltBhIpcKeyStateTaskProcessor::omxVltBhIpcKeyStateTaskProcessor(QPointer<ConsoleMessagesSender> sender,
                                                                   QSharedPointer<KeyStateWatcher> watcher,
                                                                   QObject* parent)
    : omxVltBhIpcTaskProcessor(parent), m_sender(std::move(sender)), m_watcher(std::move(watcher))
{
    if (m_watcher)
        connect(m_watcher.data(), &KeyStateWatcher::changed, this, &omxVltBhIpcKeyStateTaskProcessor::onKeyChanged);
}

std::shared_ptr<omxVltBhIpcKeyStateTaskResponse> omxVltBhIpcKeyStateTaskProcessor::makeResponse() const
{
    auto response = std::make_shared<omxVltBhIpcKeyStateTaskResponse>();
    if (m_watcher) {
        response->keyCode = m_watcher->keyCode();
        // The last tick's state: a fresh read would emit before the answer.
        response->pressed = m_watcher->isPressed(false);
    }
    return response;
}

void omxVltBhIpcKeyStateTaskProcessor::process(std::shared_ptr<omxVltBhIpcTask> task, TaskReplyCallback reply)
{
    // Set once and not cleared here, so a single query is enough for all later changes.
    m_activated = true;
    auto response = makeResponse();
    response->id = task->id;
    response->type = task->type;
    response->isResponse = task->isRequest;
    reply(task, response);
}

void omxVltBhIpcKeyStateTaskProcessor::onKeyChanged()
{
    // Changes before the first query are dropped, not queued; that query's answer carries the
    // state by then.
    if (!m_activated || !m_sender)
        return;
    auto response = makeResponse();
    // No task stands behind a push, so the type is filled in by hand and no id is set.
    response->type = omxVltBhIpcTask::typeName(omxVltBhIpcTask::KeyState);
    response->isResponse = true;
    m_sender->sendMessage(QString::fromStdString(response->toJson()));
}
