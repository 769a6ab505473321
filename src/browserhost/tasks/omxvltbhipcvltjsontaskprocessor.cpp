/*
 * Passes JSON in both directions and keeps the ids matched. A request from the main program goes
 * out through the request signal with its id as text, and the extension's response brings that
 * text back to be parsed into the number. A request from the extension gets a fresh id from the
 * manager and is acknowledged at once.
 */
#include "omxvltbhipcvltjsontaskprocessor.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <charconv>

#include "abstractjsonrequestsmanager.h"
#include "messages/omxvltbhipcjsontaskresponse.h"

omxVltBhIpcVltJsonTaskProcessor::omxVltBhIpcVltJsonTaskProcessor(QSharedPointer<AbstractJsonRequestsManager> manager,
                                                                 std::shared_ptr<int> extensionApiVersion,
                                                                 QObject* parent)
    : omxVltBhIpcTaskProcessor(parent), m_manager(std::move(manager)),
      m_extensionApiVersion(std::move(extensionApiVersion))
{
    if (m_manager)
        connect(m_manager.data(), &AbstractJsonRequestsManager::received, this,
                &omxVltBhIpcVltJsonTaskProcessor::onJsonReceived);
}

bool omxVltBhIpcVltJsonTaskProcessor::parseId(const std::string& text, qint64& id)
{
    if (text.empty())
        return false;
    long long value = 0;
    const char* end = text.data() + text.size();
    // from_chars skips no leading spaces and stops at the first character that does not fit, so
    // the end check is needed: "12" gives 12, while "12a" stops at the a and is refused. An
    // out-of-range number fails through ec, and id is left untouched on failure.
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    if (ec != std::errc() || ptr != end)
        return false;
    id = value;
    return true;
}

void omxVltBhIpcVltJsonTaskProcessor::onJsonReceived(qint64 id, const QString& json, bool isRequest)
{
    // Only requests are relayed to the extension; responses from the main program end here.
    if (!isRequest || !m_manager)
        return;
    // Read anew for each message, because a handshake may change it. Without the pointer it counts
    // as 0, thus as an old extension.
    const int apiVersion = m_extensionApiVersion ? *m_extensionApiVersion : 0;
    if (apiVersion < 2) {
        const QJsonDocument doc = QJsonDocument::fromJson(json.toUtf8());
        if (doc.isObject() && doc.object().value(QStringLiteral("type")) == QStringLiteral("query_cookies")) {
            // Sent back under the same id and as a response, so the extension does not see this
            // request.
            m_manager->send(id, QStringLiteral(R"({"error":"not_implemented","type":"query_cookies"})"), false, true,
                            0);
            return;
        }
    }
    auto message = std::make_shared<omxVltBhIpcJsonTaskResponse>();
    message->id = std::to_string(id);
    message->type = omxVltBhIpcTask::typeName(omxVltBhIpcTask::VltJsonTask);
    message->isResponse = false;
    message->json = json.toStdString();
    emit request(message);
}

void omxVltBhIpcVltJsonTaskProcessor::process(std::shared_ptr<omxVltBhIpcTask> task, TaskReplyCallback reply)
{
    if (!m_manager)
        return;
    qint64 id = 0;
    // The extension's own id is not passed on with a request; it serves only for the
    // acknowledgement below.
    if (task->isRequest) {
        id = m_manager->nextId();
    } else if (!parseId(task->id, id)) {
        // Maps to no request of the main program.
        return;
    }
    m_manager->send(id, QString::fromStdString(task->json), task->isRequest, false, 0);
    // A response from the extension closes an exchange and gets no reply of its own.
    if (task->isRequest)
        reply(task, makeErrorResponse(*task, std::string()));
}
