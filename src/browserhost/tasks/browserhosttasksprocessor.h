#pragma once

#include <QPointer>
#include <QSharedPointer>
#include <map>
#include <memory>

#include "omxvltbhipctaskprocessor.h"

class AppClientModule;
class ConsoleMessagesReceiver;
class ConsoleMessagesSender;
class QtAppDelayedShutdownManager;
class WbeIncomingDownloadsProcessor;
class WebExtensionSettingsManager;

// Reads each message into a task and hands it to the processor of its kind;
// writes their answers and the messages they start through the sender.
class BrowserhostTasksProcessor : public omxVltBhIpcTaskProcessor
{
    Q_OBJECT
public:
    BrowserhostTasksProcessor(int browserKind, QSharedPointer<QtAppDelayedShutdownManager> shutdownManager,
                              QPointer<ConsoleMessagesReceiver> receiver, QPointer<ConsoleMessagesSender> sender,
                              QSharedPointer<WebExtensionSettingsManager> settingsManager,
                              QSharedPointer<AppClientModule> clientModule, QObject* parent = nullptr);
    ~BrowserhostTasksProcessor() override;

    void process(std::shared_ptr<omxVltBhIpcTask> task, TaskReplyCallback reply) override;

    int browserKind() const { return m_browserKind; }
    int extensionApiVersion() const { return *m_extensionApiVersion; }

public slots:
    void onConsoleGotMessage(const QString& msg);
    void onConsoleInvalidMessageLength();

protected:
    void registerProcessor(int kind, omxVltBhIpcTaskProcessor* processor);

private:
    // Kinds that act on their payload: a cut or mistyped one is refused.
    static bool needsWholeTask(omxVltBhIpcTask::Type kind);
    TaskReplyCallback makeReplyCallback() const;
    void handleMessage(const QString& msg);

    const int m_browserKind;
    QSharedPointer<QtAppDelayedShutdownManager> m_shutdownManager;
    QPointer<ConsoleMessagesReceiver> m_receiver;
    QPointer<ConsoleMessagesSender> m_sender;
    QSharedPointer<WebExtensionSettingsManager> m_settingsManager;
    QSharedPointer<AppClientModule> m_clientModule;
    QSharedPointer<WbeIncomingDownloadsProcessor> m_incomingDownloads;
    std::shared_ptr<int> m_extensionApiVersion = std::make_shared<int>(0);
    std::map<int, std::unique_ptr<omxVltBhIpcTaskProcessor>> m_processors;
};
