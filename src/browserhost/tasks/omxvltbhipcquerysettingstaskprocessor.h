#pragma once

#include <QList>
#include <QPointer>
#include <QSharedPointer>

#include "omxvltbhipctaskprocessor.h"

class ConsoleMessagesSender;
class WebExtensionSettingsManager;

// Answers query_settings once the main program's settings are known, and
// from the first answer on pushes every change that the extension did not make.
class omxVltBhIpcQuerySettingsTaskProcessor : public omxVltBhIpcTaskProcessor
{
    Q_OBJECT
public:
    omxVltBhIpcQuerySettingsTaskProcessor(QSharedPointer<WebExtensionSettingsManager> manager,
                                          QPointer<ConsoleMessagesSender> sender, QObject* parent = nullptr);

    void process(std::shared_ptr<omxVltBhIpcTask> task, TaskReplyCallback reply) override;

private slots:
    void answerWaitingQueries();
    void onSettingsChanged(bool byExtension);

private:
    struct WaitingQuery
    {
        std::shared_ptr<omxVltBhIpcTask> task;
        TaskReplyCallback reply;
    };

    void answer(const std::shared_ptr<omxVltBhIpcTask>& task, const TaskReplyCallback& reply);

    QSharedPointer<WebExtensionSettingsManager> m_manager;
    QPointer<ConsoleMessagesSender> m_sender;
    QList<WaitingQuery> m_waiting;
    bool m_answeredOnce = false;
};
