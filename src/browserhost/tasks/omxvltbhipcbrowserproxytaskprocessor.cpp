/*
 * Answers at once and keeps no state, so the reply has run before process() returns.
 */
#include "omxvltbhipcbrowserproxytaskprocessor.h"

omxVltBhIpcBrowserProxyTaskProcessor::omxVltBhIpcBrowserProxyTaskProcessor(QObject* parent)
    : omxVltBhIpcTaskProcessor(parent)
{
}

void omxVltBhIpcBrowserProxyTaskProcessor::process(std::shared_ptr<omxVltBhIpcTask> task, TaskReplyCallback reply)
{
    reply(task, makeErrorResponse(*task, "failure"));
}
