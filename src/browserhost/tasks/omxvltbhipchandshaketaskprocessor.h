#pragma once

#include <QPointer>
#include <memory>

#include "omxvltbhipctaskprocessor.h"

class ConsoleMessagesReceiver;
class ConsoleMessagesSender;

// Applies the extension's framing options to both directions, keeps its API
// version and answers with the program's version.
class omxVltBhIpcHandshakeTaskProcessor : public omxVltBhIpcTaskProcessor
{
    Q_OBJECT
public:
    omxVltBhIpcHandshakeTaskProcessor(QPointer<ConsoleMessagesReceiver> receiver, QPointer<ConsoleMessagesSender> sender,
                                      std::shared_ptr<int> extensionApiVersion, QObject* parent = nullptr);

    void process(std::shared_ptr<omxVltBhIpcTask> task, TaskReplyCallback reply) override;

private:
    QPointer<ConsoleMessagesReceiver> m_receiver;
    QPointer<ConsoleMessagesSender> m_sender;
    std::shared_ptr<int> m_extensionApiVersion;
};
