#pragma once

#include "omxvltbhipctaskprocessor.h"

// Answers with the extension's context-menu texts in the user's language.
class omxVltBhIpcUiStringsTaskProcessor : public omxVltBhIpcTaskProcessor
{
    Q_OBJECT
public:
    explicit omxVltBhIpcUiStringsTaskProcessor(QObject* parent = nullptr);

    void process(std::shared_ptr<omxVltBhIpcTask> task, TaskReplyCallback reply) override;
};
