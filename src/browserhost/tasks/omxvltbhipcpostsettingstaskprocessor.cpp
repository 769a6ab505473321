/*
 * Hands posted settings to the shared manager and acknowledges the task.
 */
#include "omxvltbhipcpostsettingstaskprocessor.h"

#include "settings/webextensionsettingsmanager.h"

omxVltBhIpcPostSettingsTaskProcessor::omxVltBhIpcPostSettingsTaskProcessor(
    QSharedPointer<WebExtensionSettingsManager> manager, QObject* parent)
    : omxVltBhIpcTaskProcessor(parent), m_manager(std::move(manager))
{
}

void omxVltBhIpcPostSettingsTaskProcessor::process(std::shared_ptr<omxVltBhIpcTask> task, TaskReplyCallback reply)
{
    // The true marks the change as the extension's own, the kind that the settings query processor
    // does not push back.
    if (m_manager)
        m_manager->setSettings(task->post_settings, true);
    reply(task, makeErrorResponse(*task, std::string()));
}
