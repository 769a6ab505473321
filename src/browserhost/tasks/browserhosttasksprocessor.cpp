/*
 * Turns console messages into tasks and routes them by kind to the registered processors; shutdown
 * alone is carried out here. Received text goes through handleMessage(), which parses it and
 * refuses damaged tasks of the kinds that need whole data, and then to process(), which looks up
 * the processor. Answers return through a reply callback, while messages that a processor starts
 * itself arrive by its request signal. The constructor builds the shared helpers and gives the
 * same instances to the processors that work on common data.
 */
#include "browserhosttasksprocessor.h"

#include "app/appclientmodule.h"
#include "console/consolemessagesreceiver.h"
#include "console/consolemessagessender.h"
#include "app/qt/qtqobjectstracker.h"
#include "appremotefrontendclientmodule.h"
#include "downloads/wbeincomingdownloadsprocessor.h"
#include "keystate/keystatewatcher.h"
#include "omxvltbhipcbrowserproxytaskprocessor.h"
#include "omxvltbhipccreatedownloadstaskprocessor.h"
#include "omxvltbhipcpostsettingstaskprocessor.h"
#include "omxvltbhipcquerysettingstaskprocessor.h"
#include "omxvltbhipcvltjsontaskprocessor.h"
#include "abstractjsonrequestsmanager.h"
#include "settings/webextensionsettingsmanager.h"
#include "omxvltbhipcdownloadstatereporttaskprocessor.h"
#include "omxvltbhipchandshaketaskprocessor.h"
#include "omxvltbhipckeystatetaskprocessor.h"
#include "omxvltbhipcnetworkrequestnotificationtaskprocessor.h"
#include "omxvltbhipcuistringstaskprocessor.h"
#include "omxvltbhipcvideosniffertaskprocessor.h"
#include "requests/browsertabsrequeststracker.h"
#include "requests/mediarequestsanalyzer.h"
#include "requests/mediarequestscollector.h"
#include "requests/networkactivitylistener.h"
#include "requests/networkrequestscollector.h"
#include "qt/misc/shutdown/qtappdelayedshutdownmanager.h"
#include "qtapplogstream.h"
#include "update/qt/omxjsonserializeobject.h"

#include <QThread>

namespace {

constexpr int insertVirtualKey = 45;

// Deleted in its own thread: its timer may not be touched from another.
QSharedPointer<KeyStateWatcher> bhMakeInsertKeyWatcher()
{
    return QSharedPointer<KeyStateWatcher>(trackQObject(new KeyStateWatcher(insertVirtualKey)),
                                           [](KeyStateWatcher* watcher) {
                                               // The last holder may let go in any thread;
                                               // deleteLater() hands the deletion to the event loop
                                               // of the watcher's own thread.
                                               if (watcher->thread() == QThread::currentThread())
                                                   delete watcher;
                                               else
                                                   watcher->deleteLater();
                                           });
}

// An answer with no "id" and "type": for errors where echoing them is
// impossible or unsafe.
QString bhAnonymousErrorText(const char* error)
{
    omxVltBhIpcTaskResponse response;
    response.error = error;
    return QString::fromStdString(response.toJson());
}

} // namespace

BrowserhostTasksProcessor::BrowserhostTasksProcessor(int browserKind,
                                                     QSharedPointer<QtAppDelayedShutdownManager> shutdownManager,
                                                     QPointer<ConsoleMessagesReceiver> receiver,
                                                     QPointer<ConsoleMessagesSender> sender,
                                                     QSharedPointer<WebExtensionSettingsManager> settingsManager,
                                                     QSharedPointer<AppClientModule> clientModule, QObject* parent)
    : omxVltBhIpcTaskProcessor(parent),
      m_browserKind(browserKind),
      m_shutdownManager(std::move(shutdownManager)),
      m_receiver(std::move(receiver)),
      m_sender(std::move(sender)),
      m_settingsManager(std::move(settingsManager)),
      m_clientModule(std::move(clientModule))
{
    // Without a receiver nothing arrives from the console, but tasks can still be passed to
    // process() directly.
    if (m_receiver) {
        connect(m_receiver.data(), &ConsoleMessagesReceiver::gotMessage, this,
                &BrowserhostTasksProcessor::onConsoleGotMessage);
        connect(m_receiver.data(), &ConsoleMessagesReceiver::gotInvalidMessageLength, this,
                &BrowserhostTasksProcessor::onConsoleInvalidMessageLength);
    }
    // The helpers live as long as the processors that hold them.
    const auto networkRequests = std::make_shared<NetworkRequestsCollector>();
    // Built on the same request collector that the notification processor gets below, so both work
    // on one table.
    const auto mediaRequests = std::make_shared<MediaRequestsCollector>(networkRequests);
    const auto tabsRequests = std::make_shared<BrowserTabsRequestsTracker>();
    const auto mediaAnalyzer = std::make_shared<MediaRequestsAnalyzer>(mediaRequests);
    // One watcher serves both the processor that creates downloads and the one for key state
    // tasks, so they share a single view of the key.
    const QSharedPointer<KeyStateWatcher> keyWatcher = bhMakeInsertKeyWatcher();

    // The other kinds' processors join as their parts land; until then
    // their tasks are answered "unknown_task_type".
    registerProcessor(omxVltBhIpcTask::Handshake,
                      new omxVltBhIpcHandshakeTaskProcessor(m_receiver, m_sender, m_extensionApiVersion));
    registerProcessor(omxVltBhIpcTask::UiStrings, new omxVltBhIpcUiStringsTaskProcessor());
    // Must exist before the next two processors are made, as both take this instance.
    m_incomingDownloads = makeTrackedQObject<WbeIncomingDownloadsProcessor>(m_browserKind, m_clientModule);
    registerProcessor(omxVltBhIpcTask::VideoSniffer,
                      new omxVltBhIpcVideoSnifferTaskProcessor(m_incomingDownloads, mediaAnalyzer));
    registerProcessor(omxVltBhIpcTask::CreateDownloads,
                      new omxVltBhIpcCreateDownloadsTaskProcessor(m_settingsManager, m_incomingDownloads, keyWatcher));
    registerProcessor(omxVltBhIpcTask::QuerySettings,
                      new omxVltBhIpcQuerySettingsTaskProcessor(m_settingsManager, m_sender));
    registerProcessor(omxVltBhIpcTask::PostSettings, new omxVltBhIpcPostSettingsTaskProcessor(m_settingsManager));
    registerProcessor(omxVltBhIpcTask::BrowserProxy, new omxVltBhIpcBrowserProxyTaskProcessor());
    const auto frontend = m_clientModule ? m_clientModule->frontendClient() : nullptr;
    const auto jsonRequests =
        frontend ? frontend->m_parts.jsonRequests.dynamicCast<AbstractJsonRequestsManager>() : nullptr;
    // Null when there is no frontend or its manager is of another type. The kind then stays
    // unregistered, and its tasks are answered "unknown_task_type".
    if (jsonRequests)
        registerProcessor(omxVltBhIpcTask::VltJsonTask,
                          new omxVltBhIpcVltJsonTaskProcessor(jsonRequests, m_extensionApiVersion));
    registerProcessor(omxVltBhIpcTask::NetworkRequestNotification,
                      new omxVltBhIpcNetworkRequestNotificationTaskProcessor(nullptr, networkRequests, tabsRequests));
    registerProcessor(omxVltBhIpcTask::BrowserDownloadStateReport, new omxVltBhIpcDownloadStateReportTaskProcessor());
    registerProcessor(omxVltBhIpcTask::KeyState, new omxVltBhIpcKeyStateTaskProcessor(m_sender, keyWatcher));
}

// m_processors is declared last and so is destroyed first, while the dispatcher's other members
// still exist.
BrowserhostTasksProcessor::~BrowserhostTasksProcessor() = default;

// Takes ownership of processor; a second call for the same kind deletes the earlier one.
void BrowserhostTasksProcessor::registerProcessor(int kind, omxVltBhIpcTaskProcessor* processor)
{
    connect(processor, &omxVltBhIpcTaskProcessor::request, this,
            [this](std::shared_ptr<omxVltBhIpcTaskResponse> r) {
                // Responses are left out, since answers travel through the reply callback; only
                // messages that a processor starts itself are sent from here.
                if (!r || r->isResponse || !m_sender)
                    return;
                m_sender->sendMessage(QString::fromStdString(r->toJson()));
            });
    m_processors[kind].reset(processor);
}

bool BrowserhostTasksProcessor::needsWholeTask(omxVltBhIpcTask::Type kind)
{
    // Other kinds go on to process() even after a failed read, with whatever fields were filled. A
    // settings post whose text breaks off is refused, while a handshake cut the same way is still
    // handed over.
    return kind == omxVltBhIpcTask::CreateDownloads || kind == omxVltBhIpcTask::PostSettings
        || kind == omxVltBhIpcTask::VideoSniffer;
}

TaskReplyCallback BrowserhostTasksProcessor::makeReplyCallback() const
{
    // Held weakly and without the dispatcher itself: a reply may come long after its task, and is
    // dropped if the sender is gone by then.
    QPointer<ConsoleMessagesSender> sender = m_sender;
    return [sender](std::shared_ptr<omxVltBhIpcTask>, std::shared_ptr<omxVltBhIpcTaskResponse> response) {
        if (!sender || !response)
            return;
        // Built once, at the first answer, and passed along with each one.
        static const QString tooLarge = bhAnonymousErrorText("message_too_large");
        sender->sendAnswer(QString::fromStdString(response->toJson()), tooLarge);
    };
}

void BrowserhostTasksProcessor::onConsoleGotMessage(const QString& msg)
{
    // messageHandled() follows for refused and unknown tasks too, as those paths return normally.
    // The receiver is tested only afterwards, because handling the message may have removed it.
    handleMessage(msg);
    // Queued behind whatever flag change the message caused.
    if (m_receiver)
        m_receiver->messageHandled();
}

void BrowserhostTasksProcessor::handleMessage(const QString& msg)
{
    auto task = std::make_shared<omxVltBhIpcTask>();
    bool completeJson = false;
    const bool read = omxJsonSerializeObject(*task, msg.toStdString(), &completeJson);
    // Only logged: a failed read does not end the handling here, as the kind decides below whether
    // the task is refused.
    if (!read)
        OMX_LOG_DEFAULT << "ASSERTION FAILED: omxJsonSerializeObject(*task, msg.toStdString()), " OMX_SOURCE;
    const TaskReplyCallback reply = makeReplyCallback();
    // A cut URL or a settings record of defaults would be acted on as if sent.
    if (needsWholeTask(task->taskType()) && !(read && completeJson)) {
        reply(task, makeErrorResponse(*task, "invalid arguments"));
        return;
    }
    process(task, reply);
}

void BrowserhostTasksProcessor::onConsoleInvalidMessageLength()
{
    // There is no task to answer at this point, so the text goes out as a plain message and not
    // through a reply callback.
    if (m_sender)
        m_sender->sendMessage(bhAnonymousErrorText("invalid_message_length"));
}

void BrowserhostTasksProcessor::process(std::shared_ptr<omxVltBhIpcTask> task, TaskReplyCallback reply)
{
    const omxVltBhIpcTask::Type kind = task->taskType();
    // Taken before the lookup, so a processor registered for this kind would not be reached. No
    // reply is given.
    if (kind == omxVltBhIpcTask::Shutdown) {
        // Queued: the shutdown stops the module that owns this dispatcher.
        QtAppDelayedShutdownManager::shutdownAppQueued(m_shutdownManager.data(), QString());
        return;
    }
    const auto it = m_processors.find(kind);
    if (it == m_processors.end()) {
        reply(task, makeErrorResponse(*task, "unknown_task_type"));
        return;
    }
    // From here on the processor owes the reply. It may keep the callback and call it after
    // process() has returned, as the one that creates downloads does.
    it->second->process(task, reply);
}
