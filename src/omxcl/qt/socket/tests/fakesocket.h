/*
 * Replaces a real socket with one that moves only when told to. All state changes pass through
 * setFakeState, which emits its signals before it returns. An attempt stays in ConnectingState
 * until the test moves it on, and the test sets the public error field to choose what lastError
 * reports.
 */
#pragma once

#include <QBuffer>

#include "qtabstractsocket.h"

// A socket whose state the test drives; records connection attempts.
class FakeSocket : public QtAbstractSocket
{
    Q_OBJECT
public:
    using QtAbstractSocket::QtAbstractSocket;

    void connectToServer(const QtSocketAddress& address, QIODevice::OpenMode) override
    {
        ++connectCalls;
        lastAddress = address;
        setFakeState(ConnectingState);
    }
    void disconnectFromServer() override { setFakeState(UnconnectedState); }
    void abort() override { setFakeState(UnconnectedState); }
    QIODevice* ioDevice() const override { return nullptr; }
    bool isConnected() const override { return m_state == ConnectedState; }
    SocketState state() const override { return m_state; }
    AbstractError lastError() const override { return error; }

    void setFakeState(SocketState s)
    {
        // Repeating a state is silent, so a test must leave UnconnectedState before it can fake
        // another loss.
        if (s == m_state)
            return;
        // Going from unconnected to connecting therefore emits stateChanged alone.
        const bool wasConnected = isConnected();
        m_state = s;
        emit stateChanged(s);
        if (wasConnected != isConnected())
            emit connectedStateChanged(isConnected());
    }

    int connectCalls = 0;
    QtSocketAddress lastAddress;
    AbstractError error;

private:
    SocketState m_state = UnconnectedState;
};
