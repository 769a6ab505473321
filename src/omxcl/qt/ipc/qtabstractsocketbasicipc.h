#pragma once

#include <QByteArray>
#include <QPointer>
#include <QSharedPointer>
#include <functional>

#include "app/qt/abstracterror.h"
#include "qtabstractsocket.h"

class QCborStreamReader;
class QCborStreamWriter;

// Cuts a connected stream into discrete byte messages and back. Wire format:
// an optional connection header, then either big-endian frames of a signed
// 32-bit length and the payload, or one endless CBOR array of byte strings.
class QtAbstractSocketBasicIpc : public QObject
{
    Q_OBJECT
public:
    static constexpr qint64 connectionMarker = 0x1234FAACDDEE0197LL;
    static constexpr int startupReadDelayMs = 10;
    // Frames above the limit are refused before anything is allocated for them.
    static constexpr qint64 defaultMaxMessageSize = 64 * 1024 * 1024;
    using SizeLimit = std::function<qint64()>;

    QtAbstractSocketBasicIpc(QSharedPointer<QtAbstractSocket> socket, int headerMode, bool cbor,
                             QObject* parent = nullptr);
    ~QtAbstractSocketBasicIpc() override;

    // Asked at every incoming frame, so the limit may depend on the connection's state.
    void setMessageSizeLimit(SizeLimit limit);

signals:
    void fatalError(AbstractError error);
    void received(QByteArray data);

public slots:
    void send(const QByteArray& data);
    void connectSocketIODevice();
    void onSocketConnectedStateChanged(bool connected);
    void onSocketReadyRead();

private:
    void resetReadingState();
    void readDataStream();
    void readCbor();
    void fail(int code, const char* source, const char* why);
    qint64 limit() const;

    QSharedPointer<QtAbstractSocket> m_socket;
    int m_headerMode;
    bool m_cbor;
    bool m_connected = false;
    QPointer<QIODevice> m_device;
    SizeLimit m_limit;

    int m_peerHeader = -1;
    QSharedPointer<QCborStreamWriter> m_writer;
    QSharedPointer<QCborStreamReader> m_reader;
    QByteArray m_partial;
    bool m_markerRead = false;
    bool m_inString = false;
    qint64 m_pendingLength = -1;
    bool m_nothingReadYet = true;
    bool m_failed = false;
};
