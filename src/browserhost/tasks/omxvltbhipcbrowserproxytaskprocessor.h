#pragma once

#include "omxvltbhipctaskprocessor.h"

// The browser's proxy is not taken over: every browser_proxy task fails.
class omxVltBhIpcBrowserProxyTaskProcessor : public omxVltBhIpcTaskProcessor
{
    Q_OBJECT
public:
    explicit omxVltBhIpcBrowserProxyTaskProcessor(QObject* parent = nullptr);

    void process(std::shared_ptr<omxVltBhIpcTask> task, TaskReplyCallback reply) override;
};
