/*
 * Carries out connection requests sent by the master server and tells it the listening port. A
 * request enters through processLx, which works out address and peer name and hands over to
 * connectToClient; the new socket then sits in two hashes keyed by its pointer until it either
 * encrypts or fails. Both outcomes drop the hash entries and send one result message back, and a
 * success also queues the socket and emits newConnection. The receiver of that signal fetches the
 * socket with takeReadyConnection.
 */
#include "apprcmslxipcserversgeneral.h"

#include "app/qt/abstracterrorkeyvalue.h"
#include "app/qt/qtqobjectstracker.h"
#include "appremotecontrolcoremodule.h"
#include "apprcmasterserveraddress.h"
#include "apprcmsmessage.h"
#include "qtapplogstream.h"
#include "qtdeletelater.h"
#include "qtsslsocket.h"

#include <QSslSocket>

namespace {
const QString ServersPartName = QStringLiteral("servers");
}

AppRcMsLxIpcServersGeneral::AppRcMsLxIpcServersGeneral(QSharedPointer<AppRemoteControlCoreModule> coreModule,
                                                       QObject* parent)
    : QtAbstractLxIpcPart(parent), m_coreModule(std::move(coreModule))
{
}

AppRcMsLxIpcServersGeneral::~AppRcMsLxIpcServersGeneral() = default;

// Sockets come out in the order they finished their handshake, which need not be the order of the
// requests.
QtSslSocket* AppRcMsLxIpcServersGeneral::takeReadyConnection()
{
    if (m_ready.isEmpty())
        return nullptr;
    QtSslSocket* socket = m_ready.takeFirst();
    // The part was the parent and would delete the socket with itself; clearing the parent leaves
    // the caller as sole owner.
    socket->setParent(nullptr);
    return socket;
}

void AppRcMsLxIpcServersGeneral::reportStatus(ushort serverPort)
{
    OMX_LOG_DEFAULT << "[AppRcMsLxIpcServersGeneral]: reporting status...";
    emit sendLx({{QStringLiteral("name"), ServersPartName},
                 {QStringLiteral("reason"), QStringLiteral("reportStatus")},
                 {QStringLiteral("port"), int(serverPort)}});
}

void AppRcMsLxIpcServersGeneral::processLx(QVariantHash hash)
{
    using namespace AppRcMsMessage;
    const QString reason = text(hash, "reason");
    const bool relay = reason == QLatin1String("requestProxyConnect");
    if (!relay && reason != QLatin1String("requestReverseConnect"))
        return;
    const QString clientName = text(hash, "clientName");
    QString address = text(hash, "addr");
    // A relay request without an address means the master server's own host; a reverse request
    // without one is refused below.
    if (relay && address.isEmpty())
        address = AppRcMasterServerAddress::host();
    const quint16 clientPort = port(hash, "port");
    OMX_LOG_DEFAULT << "[AppRcMsLxIpcServersGeneral]: " << (relay ? "proxy" : "reverse")
                    << " connect requested by a client. ID: " << clientName << ", address: " << address
                    << ", port: " << integer(hash, "port");
    // A refused request is still answered, with an error and the client name as received. A port
    // that is missing or of a non-integer type reads as 0 and ends here too.
    if (clientName.isEmpty() || address.isEmpty() || clientPort == 0) {
        sendConnectResult(relay, clientName, genericError(7, "apprcmslxipcserversgeneral,63"));
        return;
    }
    // The peer at a relay address goes by the fixed master server name, while a direct one goes by
    // the client's name.
    connectToClient(relay, clientName, address, clientPort,
                    relay ? QString::fromLatin1(AppRcMasterServerAddress::PeerName) : clientName);
}

void AppRcMsLxIpcServersGeneral::connectToClient(bool relay, const QString& clientName, const QString& address,
                                                 quint16 port, const QString& peerName)
{
    OMX_LOG_DEFAULT << "[AppRcMsLxIpcServersGeneral]: connecting to " << clientName << "...";
    // Without the core the socket would trust any authority: no connection then.
    if (!m_coreModule) {
        sendConnectResult(relay, clientName, genericError(1, "apprcmslxipcserversgeneral,80"));
        return;
    }
    auto ssl = QtDeleteLater::share(trackQObject(new QSslSocket));
    m_coreModule->setupSslSocket(ssl.data(), false);
    auto* socket = trackQObject(new QtSslSocket(ssl, this));
    // Recorded before connecting, because both handlers ignore a socket that has no entry.
    m_pendingNames.insert(socket, clientName);
    m_pendingKinds.insert(socket, relay);
    connect(socket, &QtSslSocket::encrypted, this, &AppRcMsLxIpcServersGeneral::onSocketEncrypted);
    connect(socket, &QtAbstractSocket::errorOccurred, this, &AppRcMsLxIpcServersGeneral::onSocketErrorOccurred);
    socket->connectToServer(QtSocketAddress(address, port, peerName), QIODevice::ReadWrite);
}

void AppRcMsLxIpcServersGeneral::onSocketEncrypted()
{
    auto* socket = qobject_cast<QtSslSocket*>(sender());
    if (!socket)
        return;
    // No later signal of this socket reaches the part, so an error after the handshake cannot send
    // a second result for the same request.
    disconnect(socket, nullptr, this, nullptr);
    if (!m_pendingNames.contains(socket))
        return;
    const QString clientName = m_pendingNames.take(socket);
    const bool relay = m_pendingKinds.take(socket);
    m_ready.append(socket);
    sendConnectResult(relay, clientName, AbstractError());
    emit newConnection();
}

void AppRcMsLxIpcServersGeneral::onSocketErrorOccurred(AbstractError err)
{
    auto* socket = qobject_cast<QtSslSocket*>(sender());
    if (!socket)
        return;
    disconnect(socket, nullptr, this, nullptr);
    if (!m_pendingNames.contains(socket))
        return;
    const QString clientName = m_pendingNames.take(socket);
    const bool relay = m_pendingKinds.take(socket);
    // Deletion waits for the event loop, since the socket is still emitting the signal being
    // handled.
    socket->deleteLater();
    // A refused handshake may come with no error code of its own.
    if (err.code == 0)
        err = genericError(1, "apprcmslxipcserversgeneral,120");
    sendConnectResult(relay, clientName, err);
}

void AppRcMsLxIpcServersGeneral::sendConnectResult(bool relay, const QString& clientName, const AbstractError& error)
{
    if (error.code != 0)
        OMX_LOG_DEFAULT << "[AppRcMsLxIpcServersGeneral]: failed to connect to " << clientName << ": "
                        << errorToText(error);
    else
        OMX_LOG_DEFAULT << "[AppRcMsLxIpcServersGeneral]: connected to " << clientName << ".";
    QVariantHash message{{QStringLiteral("name"), ServersPartName},
                         {QStringLiteral("reason"),
                          relay ? QStringLiteral("requestProxyConnect") : QStringLiteral("requestReverseConnect")},
                         {QStringLiteral("clientName"), clientName},
                         {QStringLiteral("result"), error.code == 0}};
    // The key is added only on failure; readers such as AppRcMsMessage::hasError take its mere
    // presence as one.
    if (error.code != 0)
        message.insert(QStringLiteral("error"), toVariantHash(error));
    emit sendLx(message);
}
