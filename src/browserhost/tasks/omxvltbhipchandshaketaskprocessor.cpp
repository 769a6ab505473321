/*
 * Switches the message framing and encoding flags of the sender and the receiver to what the
 * handshake asks for, then replies with the program's version. The extension's API version is
 * written into an integer held through a shared pointer, so other holders of that pointer see the
 * new value without being told.
 */
#include "omxvltbhipchandshaketaskprocessor.h"

#include "appversion.h"
#include "console/consolemessagesreceiver.h"
#include "console/consolemessagessender.h"
#include "messages/omxvltbhipchandshaketaskresponse.h"

omxVltBhIpcHandshakeTaskProcessor::omxVltBhIpcHandshakeTaskProcessor(QPointer<ConsoleMessagesReceiver> receiver,
                                                                     QPointer<ConsoleMessagesSender> sender,
                                                                     std::shared_ptr<int> extensionApiVersion,
                                                                     QObject* parent)
    : omxVltBhIpcTaskProcessor(parent),
      m_receiver(std::move(receiver)),
      m_sender(std::move(sender)),
      m_extensionApiVersion(std::move(extensionApiVersion))
{
}

void omxVltBhIpcHandshakeTaskProcessor::process(std::shared_ptr<omxVltBhIpcTask> task, TaskReplyCallback reply)
{
    const omxVltBhIpcTaskHandshake& options = task->handshake;
    if (m_extensionApiVersion)
        *m_extensionApiVersion = int(options.api_version);
    // The sender shares this thread: its new options already frame this answer.
    // The receiver's apply from the second message after this one.
    if (m_sender) {
        // The option's value is handed over even when it is false, so a repeated handshake states
        // its choice for each flag again.
        m_sender->enableFlags(ConsoleMessagesSender::AddCrLf, options.response_add_crlf);
        m_sender->enableFlags(ConsoleMessagesSender::DecimalLength, options.response_send_data_len_as_string);
        m_sender->enableFlags(ConsoleMessagesSender::UriEncode, options.uri_encoding_for_send);
    }
    // A QPointer turns null once its object is destroyed, hence the test before use; the handshake
    // is answered even when both are gone.
    if (m_receiver)
        m_receiver->enableFlags(ConsoleMessagesReceiver::UriDecode, options.uri_encoding_for_rcv);
    if (m_sender)
        m_sender->enableFlags(ConsoleMessagesSender::Base64Encode, options.base64_encoding_for_send);
    if (m_receiver)
        m_receiver->enableFlags(ConsoleMessagesReceiver::Base64Decode, options.base64_encoding_for_rcv);

    auto answer = std::make_shared<omxVltBhIpcHandshakeTaskResponse>();
    answer->id = task->id;
    answer->type = task->type;
    // A task that came in as a request gets an answer marked as a response.
    answer->isResponse = task->isRequest;
    answer->version = appVersionString().toStdString();
    reply(task, answer);
}
