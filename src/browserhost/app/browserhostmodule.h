/*
 * Holds the host's working parts in shared pointers and hands out just the task processor. Callers
 * drive it through the initialize() and loadLocalization() slots, while start() and stop() stay
 * private.
 */
#pragma once

#include <QSharedPointer>

#include "app/qt/qtabstractmodule.h"

class AppClientModule;
class AppLocalizationManager;
class BrowserhostTasksProcessor;
class ConsoleMessagesReceiver;
class ConsoleMessagesSender;
class QThread;
class QtAppDelayedShutdownManager;
class WebExtensionSettingsManager;

// The host's core: the console reader on its own thread, the writer, the
// host's language and the task dispatcher.
class BrowserhostModule : public QtAbstractModule
{
    Q_OBJECT
public:
    BrowserhostModule(QSharedPointer<QtAppDelayedShutdownManager> shutdownManager,
                      QSharedPointer<AppClientModule> clientModule, QObject* parent = nullptr);
    ~BrowserhostModule() override;

    // Lends a plain pointer while the module keeps its shared one, so a caller must not delete it;
    // it is null as long as m_tasksProcessor is unset.
    BrowserhostTasksProcessor* tasksProcessor() const { return m_tasksProcessor.data(); }

public slots:
    void initialize(bool init) override;
    void loadLocalization();

private:
    void start();
    void stop();

    QSharedPointer<QtAppDelayedShutdownManager> m_shutdownManager;
    QSharedPointer<AppClientModule> m_clientModule;
    QSharedPointer<AppLocalizationManager> m_localization;
    QSharedPointer<ConsoleMessagesReceiver> m_receiver;
    QSharedPointer<ConsoleMessagesSender> m_sender;
    QSharedPointer<WebExtensionSettingsManager> m_settingsManager;
    QSharedPointer<BrowserhostTasksProcessor> m_tasksProcessor;
    // Unlike the shared pointers above, this one frees nothing by itself when the module is
    // destroyed.
    QThread* m_readerThread = nullptr;
};
