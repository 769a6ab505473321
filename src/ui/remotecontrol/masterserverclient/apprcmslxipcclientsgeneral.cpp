/*
 * Turns client requests about a named server into messages for the master server, and its replies
 * into signals. Each request slot sends a hash with the part's name, a reason and the server's
 * name, then returns without waiting. The reply comes in through processLx, where the same reason
 * picks the signal to emit. No state is kept between request and reply.
 */
#include "apprcmslxipcclientsgeneral.h"

#include "apprcmasterserveraddress.h"
#include "apprcmsmessage.h"
#include "qtapplogstream.h"

namespace {

const QString ClientsPartName = QStringLiteral("clients");

// The reason must be spelled exactly as in processLx, which compares it to recognise the reply.
QVariantHash clientsRequest(const char* reason, const QString& serverName)
{
    return {{QStringLiteral("name"), ClientsPartName},
            {QStringLiteral("reason"), QString::fromLatin1(reason)},
            {QStringLiteral("serverName"), serverName}};
}

} // namespace

AppRcMsLxIpcClientsGeneral::AppRcMsLxIpcClientsGeneral(QObject* parent) : QtAbstractLxIpcPart(parent)
{
    // Queued connections copy arguments by their registered type, so the enum is registered under
    // the same qualified name the signal uses.
    qRegisterMetaType<RemoteControl::ReachabilityStatus>("RemoteControl::ReachabilityStatus");
}

void AppRcMsLxIpcClientsGeneral::queryServerStatus(QString serverName)
{
    OMX_LOG_DEFAULT << "[AppRcMsLxIpcClientsGeneral]: querying server info...";
    emit sendLx(clientsRequest("queryServerStatus", serverName));
}

void AppRcMsLxIpcClientsGeneral::requestReverseConnect(QString serverName, ushort clientPort)
{
    OMX_LOG_DEFAULT << "[AppRcMsLxIpcClientsGeneral]: requesting reverse connect...";
    QVariantHash message = clientsRequest("requestReverseConnect", serverName);
    // An int holds every ushort value, so port 50000 stays 50000.
    message.insert(QStringLiteral("port"), int(clientPort));
    emit sendLx(message);
}

void AppRcMsLxIpcClientsGeneral::requestProxyConnect(QString serverName)
{
    OMX_LOG_DEFAULT << "[AppRcMsLxIpcClientsGeneral]: requesting proxy connect...";
    emit sendLx(clientsRequest("requestProxyConnect", serverName));
}

void AppRcMsLxIpcClientsGeneral::processLx(QVariantHash hash)
{
    using namespace AppRcMsMessage;
    const QString reason = text(hash, "reason");
    const bool failed = hasError(hash);
    // Stays a default AbstractError on success, so the branches below can pass it on as "no
    // error".
    const AbstractError err = failed ? failure(hash) : AbstractError();
    if (reason == QLatin1String("queryServerStatus")) {
        if (failed) {
            OMX_LOG_DEFAULT << "[AppRcMsLxIpcClientsGeneral]: failed to query server status: " << errorToText(err);
            // Unreachable is a filler here, as are the empty address and port 0; receivers must
            // look at the error to tell a failed query from a server reported as unreachable.
            emit queryServerStatusFinished(QString(), 0, RemoteControl::Unreachable, err);
            return;
        }
        const QString address = text(hash, "addr");
        const quint16 serverPort = port(hash, "port");
        // The number is taken as the enum's value: 0 gives Unreachable, 1 Reachable and 2
        // ReachabilityUnknown.
        const int reachability = int(integer(hash, "reachability"));
        OMX_LOG_DEFAULT << "[AppRcMsLxIpcClientsGeneral]: got server info. Address: " << address
                        << ", port: " << serverPort << ", reachable: " << reachability;
        emit queryServerStatusFinished(address, serverPort, RemoteControl::ReachabilityStatus(reachability),
                                       AbstractError());
    } else if (reason == QLatin1String("requestReverseConnect")) {
        if (failed)
            OMX_LOG_DEFAULT << "[AppRcMsLxIpcClientsGeneral]: reverse connect request has failed: " << errorToText(err);
        else
            OMX_LOG_DEFAULT << "[AppRcMsLxIpcClientsGeneral]: reverse connect requested successfully.";
        // Emitted for both outcomes; the error alone tells them apart.
        emit requestReverseConnectFinished(err);
    } else if (reason == QLatin1String("requestProxyConnect")) {
        if (failed) {
            OMX_LOG_DEFAULT << "[AppRcMsLxIpcClientsGeneral]: proxy connect request has failed: " << errorToText(err);
            emit requestProxyConnectFinished(err, QString(), 0, QString());
            return;
        }
        OMX_LOG_DEFAULT << "[AppRcMsLxIpcClientsGeneral]: proxy connect requested successfully.";
        QString address = text(hash, "addr");
        // A reply without an address means the relay is on the master server's own host; the port
        // still comes from the reply.
        if (address.isEmpty())
            address = AppRcMasterServerAddress::host();
        // The TLS name is the fixed PeerName even when the reply named another address, so it
        // cannot be derived from the address.
        emit requestProxyConnectFinished(AbstractError(), address, port(hash, "port"),
                                         QString::fromLatin1(AppRcMasterServerAddress::PeerName));
    } else if (reason == QLatin1String("requestProxyConnect__ResultFromServer")) {
        if (failed)
            OMX_LOG_DEFAULT << "[AppRcMsLxIpcClientsGeneral]: app server has failed to perform proxy connect: "
                            << errorToText(err);
        else
            OMX_LOG_DEFAULT << "[AppRcMsLxIpcClientsGeneral]: app server has performed proxy connect successfully";
        // Arrives as a message of its own, with the application server's outcome. A successful
        // requestProxyConnectFinished therefore does not yet mean that the server has done its
        // side.
        emit requestProxyConnect__ResultFromServer(err);
    }
}
