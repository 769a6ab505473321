#pragma once

#include <QIODevice>
#include <QObject>

#include "app/qt/abstracterror.h"
#include "qtsocketaddress.h"

// The one face of every stream socket under the IPC transport.
class QtAbstractSocket : public QObject
{
    Q_OBJECT
public:
    // Same numbers as QAbstractSocket::SocketState; -1 means no counterpart.
    enum SocketState
    {
        UnconnectedState = 0,
        HostLookupState = 1,
        ConnectingState = 2,
        ConnectedState = 3,
        BoundState = 4,
        ListeningState = 5,
        ClosingState = 6
    };
    Q_ENUM(SocketState)

    explicit QtAbstractSocket(QObject* parent = nullptr);

    virtual void connectToServer(const QtSocketAddress& address, QIODevice::OpenMode mode) = 0;
    virtual void disconnectFromServer() = 0;
    virtual void abort() = 0;
    virtual QIODevice* ioDevice() const = 0;
    virtual bool isConnected() const = 0;
    virtual SocketState state() const = 0;
    virtual AbstractError lastError() const = 0;

    bool isConnecting() const;
    bool isClosing() const;

    // QAbstractSocket::SocketError as an error record: Qt value + 1, 255 outside 0..22.
    static AbstractError socketError(int qtError, const QString& errorString, const char* source);

signals:
    void ioDeviceChanged();
    void connectedStateChanged(bool connected);
    void errorOccurred(AbstractError err);
    void stateChanged(QtAbstractSocket::SocketState state);
};

Q_DECLARE_METATYPE(QtAbstractSocket::SocketState)
