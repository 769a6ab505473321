#pragma once

#include <QPointer>
#include <QSharedPointer>

#include "omxvltbhipctaskprocessor.h"

class ConsoleMessagesSender;
class KeyStateWatcher;
class omxVltBhIpcKeyStateTaskResponse;

// Answers key_state tasks; after the first one, pushes every change of the
// watched key to the browser.
class omxVltBhIpcKeyStateTaskProcessor : public omxVltBhIpcTaskProcessor
{
    Q_OBJECT
public:
    omxVltBhIpcKeyStateTaskProcessor(QPointer<ConsoleMessagesSender> sender, QSharedPointer<KeyStateWatcher> watcher,
                                     QObject* parent = nullptr);

    void process(std::shared_ptr<omxVltBhIpcTask> task, TaskReplyCallback reply) override;

private slots:
    void onKeyChanged();

private:
    std::shared_ptr<omxVltBhIpcKeyStateTaskResponse> makeResponse() const;

    QPointer<ConsoleMessagesSender> m_sender;
    QSharedPointer<KeyStateWatcher> m_watcher;
    bool m_activated = false;
};
