/*
 * Declares the handler that forwards posted settings to a manager it shares with other owners.
 */
#pragma once

#include <QSharedPointer>

#include "omxvltbhipctaskprocessor.h"

class WebExtensionSettingsManager;

// Stores the settings the extension posts; they are never echoed back.
class omxVltBhIpcPostSettingsTaskProcessor : public omxVltBhIpcTaskProcessor
{
    Q_OBJECT
public:
    explicit omxVltBhIpcPostSettingsTaskProcessor(QSharedPointer<WebExtensionSettingsManager> manager,
                                                  QObject* parent = nullptr);

    // Replies before it returns.
    void process(std::shared_ptr<omxVltBhIpcTask> task, TaskReplyCallback reply) override;

private:
    // May be null; the posted settings are then dropped, yet the task is still acknowledged.
    QSharedPointer<WebExtensionSettingsManager> m_manager;
};
