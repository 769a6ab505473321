#include "qtabstractsocketlxipc.h"

#include <QBuffer>
#include <QCborValue>
#include <QDataStream>
#include <QIODevice>
#include <QPointer>

#include "data/qt/checkedvariantstreamreader.h"
#include "qtabstractsocketbasicipc.h"
#include "qtapplogstream.h"
#include "qtlxipccompositepart.h"

QtAbstractSocketLxIpc::QtAbstractSocketLxIpc(QSharedPointer<QtAbstractSocket> socket,
                                             QSharedPointer<QtAbstractLxIpcPart> rootPart, int headerMode, bool cbor,
                                             QObject* parent)
    : QObject(parent), m_socket(std::move(socket)), m_root(std::move(rootPart)), m_cbor(cbor),
      m_framing(new QtAbstractSocketBasicIpc(m_socket, headerMode, cbor, this))
{
    QPointer<QtLxIpcCompositePart> composite = qobject_cast<QtLxIpcCompositePart*>(m_root.data());
    if (composite) {
        m_framing->setMessageSizeLimit([this, composite] {
            return (composite && composite->areGatesOpen()) ? m_trustedLimit : maxUntrustedMessageSize;
        });
    } else {
        m_framing->setMessageSizeLimit([this] { return m_trustedLimit; });
    }
    connect(m_framing, &QtAbstractSocketBasicIpc::received, this, &QtAbstractSocketLxIpc::onReceived);
    connect(m_framing, &QtAbstractSocketBasicIpc::fatalError, this, &QtAbstractSocketLxIpc::fatalError);
    if (!m_root || !m_socket)
        return;
    connect(m_socket.data(), &QtAbstractSocket::connectedStateChanged, this, [this](bool connected) {
        if (connected)
            m_dropped = false;
    });
    connect(m_root.data(), &QtAbstractLxIpcPart::sendLx, this, &QtAbstractSocketLxIpc::send);
    connect(m_socket.data(), &QtAbstractSocket::connectedStateChanged, m_root.data(),
            &QtAbstractLxIpcPart::onConnectChanged);
    if (m_socket->isConnected())
        m_root->onConnectChanged(true);
}

QByteArray QtAbstractSocketLxIpc::encode(const QVariantHash& hash, bool cbor)
{
    if (cbor)
        return QCborValue::fromVariant(hash).toCbor();
    if (hash.isEmpty())
        return {};
    QByteArray bytes;
    QDataStream ds(&bytes, QIODevice::WriteOnly);
    ds.setVersion(QDataStream::Qt_5_12);
    ds << hash;
    return bytes;
}

void QtAbstractSocketLxIpc::send(QVariantHash hash)
{
    m_framing->send(encode(hash, m_cbor));
}

void QtAbstractSocketLxIpc::sendKeepAliveMessage()
{
    m_framing->send(QByteArray());
}

void QtAbstractSocketLxIpc::onReceived(const QByteArray& data)
{
    if (m_dropped)
        return;
    if (data.isEmpty()) {
        emit gotKeepAliveMessage();
        return;
    }
    QVariantHash hash;
    if (m_cbor) {
        QCborParserError err;
        QCborValue v = QCborValue::fromCbor(data, &err);
        // Exactly one value: trailing bytes are as broken as a cut-off value.
        if (err.error != QCborError::NoError || err.offset != data.size()) {
            m_dropped = true;
            emit fatalError(genericError(1, OMX_SOURCE));
            if (m_socket)
                m_socket->abort();
            return;
        }
        if (v.isMap())
            hash = v.toVariant().toHash();
        // The parsed tree goes before the parts see the message.
        v = QCborValue();
    } else {
        // A peer's counts are checked before anything is reserved for them.
        QBuffer buffer;
        buffer.setData(data);
        buffer.open(QIODevice::ReadOnly);
        // As with CBOR: a map that does not decode, or bytes after it, end the
        // connection rather than reach the parts as an empty request.
        CheckedVariantStreamReader reader(buffer, QDataStream::Qt_5_12);
        if (!reader.read(&hash) || !buffer.atEnd()) {
            OMX_LOG_DEFAULT << "[QtAbstractSocketLxIpc]: dropping a connection whose message does not decode ("
                            << data.size() << " bytes)";
            m_dropped = true;
            emit fatalError(genericError(1, OMX_SOURCE));
            if (m_socket)
                m_socket->abort();
            return;
        }
    }
    // Moved down to the part that reads it: a hand-over of thousands of links
    // is freed link by link as it is read, not held whole to the end.
    if (m_root)
        m_root->processLx(std::move(hash));
}
