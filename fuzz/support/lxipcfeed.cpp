/*
 * Passes one message through a connection that lives only for the call.
 */
#include "lxipcfeed.h"

#include <QCoreApplication>

#include "fakelink.h"
#include "qtabstractsocketlxipc.h"

void lxipcFeedMessage(const QSharedPointer<QtAbstractLxIpcPart>& root, bool cbor, const QByteArray& message)
{
    auto socket = QSharedPointer<FakeLinkSocket>::create();
    socket->setConnected(true);
    QtAbstractSocketLxIpc ipc(socket, root, 0, cbor);
    QCoreApplication::sendPostedEvents();
    ipc.onReceived(message);
    // Delivers what the message posted while ipc and socket still exist.
    QCoreApplication::sendPostedEvents();
    socket->device.takeWritten();
}
