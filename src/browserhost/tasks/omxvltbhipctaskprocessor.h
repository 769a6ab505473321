#pragma once

#include <QMetaType>
#include <QObject>
#include <functional>
#include <memory>

#include "messages/omxvltbhipctask.h"
#include "messages/omxvltbhipctaskresponse.h"

using TaskReplyCallback =
    std::function<void(std::shared_ptr<omxVltBhIpcTask>, std::shared_ptr<omxVltBhIpcTaskResponse>)>;

Q_DECLARE_METATYPE(std::shared_ptr<omxVltBhIpcTaskResponse>)

// Handles one kind of browser task; answers through reply, at once or later.
class omxVltBhIpcTaskProcessor : public QObject
{
    Q_OBJECT
public:
    explicit omxVltBhIpcTaskProcessor(QObject* parent = nullptr);

    virtual void process(std::shared_ptr<omxVltBhIpcTask> task, TaskReplyCallback reply) = 0;

signals:
    // A message the processor starts itself ("isResponse" false).
    void request(std::shared_ptr<omxVltBhIpcTaskResponse> r);
};
