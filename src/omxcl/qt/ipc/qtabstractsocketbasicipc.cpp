/*
 * Turns a socket's byte stream into whole messages. Each new connection resets the reading state
 * and writes this side's opening bytes; after that send() writes straight to the device, and
 * readyRead drives one of two incremental readers. Input can stop at any byte, so the readers keep
 * their progress in members and return to wait for more. Refused input goes through fail(), which
 * stops reading until the next connection and aborts the socket. Handlers of the emitted signals
 * may delete this object, so a QPointer is checked before members are used again.
 */
#include "qtabstractsocketbasicipc.h"

#include <QCborStreamReader>
#include <QCborStreamWriter>
#include <QTimer>
#include <QtEndian>

#include "qtapplogstream.h"

QtAbstractSocketBasicIpc::QtAbstractSocketBasicIpc(QSharedPointer<QtAbstractSocket> socket, int headerMode, bool cbor,
                                                   QObject* parent)
    : QObject(parent), m_socket(std::move(socket)), m_headerMode(headerMode), m_cbor(cbor)
{
    if (!m_socket)
        return;
    connect(m_socket.data(), &QtAbstractSocket::ioDeviceChanged, this,
            &QtAbstractSocketBasicIpc::connectSocketIODevice);
    connectSocketIODevice();
    connect(m_socket.data(), &QtAbstractSocket::connectedStateChanged, this,
            &QtAbstractSocketBasicIpc::onSocketConnectedStateChanged);
    // A socket that is already connected will not announce it again, so the state change is
    // replayed by hand.
    if (m_socket->isConnected()) {
        onSocketConnectedStateChanged(true);
        // Bytes that arrived before this object existed bring no readyRead of their own.
        if (m_device && m_device->bytesAvailable() > 0) {
            // The delay lets the creator connect to received() first. If a readyRead comes in
            // meanwhile, m_nothingReadYet is false and this read is skipped.
            QTimer::singleShot(startupReadDelayMs, this, [this] {
                if (m_connected && m_nothingReadYet && m_device && m_device->bytesAvailable() > 0)
                    onSocketReadyRead();
            });
        }
    }
}

QtAbstractSocketBasicIpc::~QtAbstractSocketBasicIpc() = default;

void QtAbstractSocketBasicIpc::setMessageSizeLimit(SizeLimit limit)
{
    m_limit = std::move(limit);
}

qint64 QtAbstractSocketBasicIpc::limit() const
{
    return m_limit ? m_limit() : defaultMaxMessageSize;
}

void QtAbstractSocketBasicIpc::connectSocketIODevice()
{
    // Otherwise a replaced device would go on triggering reads here.
    if (m_device)
        m_device->disconnect(this);
    m_device = m_socket->ioDevice();
    if (m_device)
        connect(m_device.data(), &QIODevice::readyRead, this, &QtAbstractSocketBasicIpc::onSocketReadyRead);
}

void QtAbstractSocketBasicIpc::resetReadingState()
{
    m_peerHeader = -1;
    m_writer.reset();
    m_reader.reset();
    m_partial.clear();
    m_markerRead = false;
    m_inString = false;
    m_pendingLength = -1;
    m_nothingReadYet = true;
    m_failed = false;
}

void QtAbstractSocketBasicIpc::onSocketConnectedStateChanged(bool connected)
{
    // A repeated "connected" must not pass: it would write the opening bytes again in mid-stream
    // and discard a half-read message.
    if (connected == m_connected)
        return;
    m_connected = connected;
    if (!connected)
        return;
    // Done on connecting, so that half a frame or a failure left by the previous connection does
    // not affect the new stream.
    resetReadingState();
    if (!m_device)
        return;
    if (m_cbor) {
        m_writer = QSharedPointer<QCborStreamWriter>::create(m_device.data());
        m_reader = QSharedPointer<QCborStreamReader>::create(m_device.data());
        // Given no length, this opens an indefinite-length array, so messages can be appended for
        // as long as the connection lasts.
        m_writer->startArray();
        if (m_headerMode != 0) {
            m_writer->append(quint64(connectionMarker));
            m_writer->append(qint64(0));
        }
    } else if (m_headerMode != 0) {
        // 8 bytes of marker followed by a 4-byte zero, both big-endian, matching the 12 bytes
        // readDataStream() waits for.
        char header[12];
        qToBigEndian<qint64>(connectionMarker, header);
        qToBigEndian<qint32>(0, header + 8);
        m_device->write(header, sizeof(header));
    }
}

void QtAbstractSocketBasicIpc::send(const QByteArray& data)
{
    if (!m_connected || !m_device)
        return;
    if (m_cbor) {
        if (m_writer)
            m_writer->append(data);
        return;
    }
    if (data.isEmpty())
        return;
    // For example, 300 bytes of data become 00 00 01 2C and the payload, 304 bytes in one write.
    QByteArray frame(4, Qt::Uninitialized);
    qToBigEndian<qint32>(qint32(data.size()), frame.data());
    frame.append(data);
    m_device->write(frame);
}

void QtAbstractSocketBasicIpc::fail(int code, const char* source, const char* why)
{
    // Set before the signal, so a read triggered from a handler stops at once.
    m_failed = true;
    OMX_LOG_DEFAULT << "[QtAbstractSocketBasicIpc]: closing the connection: " << why;
    QPointer<QtAbstractSocketBasicIpc> self(this);
    emit fatalError(genericError(code, source));
    if (self && m_socket)
        m_socket->abort();
}

void QtAbstractSocketBasicIpc::onSocketReadyRead()
{
    m_nothingReadYet = false;
    if (m_failed || !m_device)
        return;
    if (m_cbor)
        readCbor();
    else
        readDataStream();
}

void QtAbstractSocketBasicIpc::readDataStream()
{
    QPointer<QtAbstractSocketBasicIpc> self(this);
    QIODevice* d = m_device.data();
    // An incomplete header stays in the device untouched, and the next readyRead tries again.
    if (m_headerMode >= 1 && m_peerHeader == -1) {
        if (d->bytesAvailable() < 12)
            return;
        char header[12];
        d->read(header, sizeof(header));
        if (qFromBigEndian<qint64>(header) != connectionMarker) {
            fail(2, OMX_SOURCE, "wrong connection marker");
            return;
        }
        m_peerHeader = qFromBigEndian<qint32>(header + 8);
    }
    while (self && !m_failed && m_device) {
        if (m_pendingLength < 0) {
            if (d->bytesAvailable() < 4)
                return;
            char length[4];
            d->read(length, sizeof(length));
            const qint32 n = qFromBigEndian<qint32>(length);
            // Checked before anything is buffered or allocated for the payload.
            if (n < 0 || n > limit()) {
                fail(2, OMX_SOURCE, n < 0 ? "negative frame length" : "frame too large");
                return;
            }
            if (n == 0) {
                emit received(QByteArray());
                continue;
            }
            m_pendingLength = n;
        }
        // The length is already consumed and must be remembered: with 300 announced and 120
        // available, m_pendingLength stays 300 and the next call resumes at this test.
        if (d->bytesAvailable() < m_pendingLength)
            return;
        const QByteArray payload = d->read(m_pendingLength);
        // Cleared before emitting, so a handler that causes another read starts at the next
        // frame's length.
        m_pendingLength = -1;
        emit received(payload);
    }
}

void QtAbstractSocketBasicIpc::readCbor()
{
    if (!m_reader)
        return;
    QPointer<QtAbstractSocketBasicIpc> self(this);
    QCborStreamReader& r = *m_reader;
    const auto outOfData = [&r] { return r.lastError().c == QCborError::EndOfFile; };

    // EndOfFile only means the bytes ran out last time; reparse() makes the reader try again with
    // what has arrived since.
    if (outOfData())
        r.reparse();
    if (outOfData())
        return;
    if (r.lastError().c != QCborError::NoError) {
        fail(1, OMX_SOURCE, "broken stream");
        return;
    }
    if (!r.hasNext())
        return;
    // Depth 0 means the outer array has not been entered yet; later calls skip this block.
    if (r.containerDepth() == 0) {
        if (!r.isArray() || !r.enterContainer()) {
            if (!outOfData())
                fail(1, OMX_SOURCE, "the stream is not an array");
            return;
        }
        if (outOfData() || !r.hasNext())
            return;
    }
    if (m_headerMode >= 1 && m_peerHeader == -1) {
        const auto readInteger = [&r](qint64& value) {
            if (r.isUnsignedInteger())
                value = qint64(r.toUnsignedInteger());
            else if (r.isNegativeInteger())
                value = -1 - qint64(quint64(r.toNegativeInteger()));
            else
                return false;
            r.next();
            return true;
        };
        qint64 value = 0;
        // The marker and the integer after it may arrive in separate reads; the flag keeps a
        // consumed marker from being expected again.
        if (!m_markerRead) {
            if (!readInteger(value) || value != connectionMarker) {
                fail(1, OMX_SOURCE, "wrong connection marker");
                return;
            }
            m_markerRead = true;
            if (outOfData() || !r.hasNext())
                return;
        }
        if (!readInteger(value)) {
            fail(1, OMX_SOURCE, "broken connection header");
            return;
        }
        m_peerHeader = int(value);
        if (outOfData() || !r.hasNext())
            return;
    }
    while (self && !m_failed) {
        if (outOfData())
            return;
        // The type is checked only where a message starts. When reading resumes inside a string,
        // its earlier chunks are in m_partial.
        if (!m_inString) {
            if (!r.isByteArray()) {
                fail(1, OMX_SOURCE, "a message is not a byte string");
                return;
            }
            m_inString = true;
        }
        // A chunk's size is known from its head; refuse it before Qt allocates it.
        const qsizetype chunk = r.currentStringChunkSize();
        // The limit covers the whole message, not one chunk: with a limit of 65536 and 60000 bytes
        // gathered, a chunk of 6000 exceeds the remaining 5536 and is refused. An unknown size is
        // -1 and passes on to the read below.
        if (chunk > 0 && chunk > limit() - m_partial.size()) {
            fail(1, OMX_SOURCE, "message too large");
            return;
        }
        const auto res = r.readByteArray();
        // Running out of bytes is also reported as Error; only other errors end the connection.
        if (res.status == QCborStreamReader::Error) {
            if (!outOfData())
                fail(1, OMX_SOURCE, "broken message");
            return;
        }
        // Ok delivers a chunk, not the end: even a one-chunk message needs another pass, whose
        // EndOfString releases it below.
        if (res.status == QCborStreamReader::Ok) {
            m_partial.append(res.data);
            continue;
        }
        // The state is reset before emitting, so a nested read begins a new message. The explicit
        // assignment is needed because a moved-from array has no guaranteed content.
        QByteArray message = std::move(m_partial);
        m_partial = QByteArray();
        m_inString = false;
        emit received(message);
        // The order matters: self comes first, because a handler may have destroyed this object
        // and the reader with it.
        if (!self || m_failed || !m_reader || outOfData() || !r.hasNext())
            return;
    }
}
