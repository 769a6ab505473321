#pragma once

#include <QIODevice>

#include "qtabstractsocket.h"

// One end of a connection in memory: the test feeds what the peer sent and
// reads what this end wrote.
class FakeDevice : public QIODevice
{
    Q_OBJECT
public:
    FakeDevice() { open(QIODevice::ReadWrite); }
    bool isSequential() const override { return true; }
    qint64 bytesAvailable() const override { return m_in.size() + QIODevice::bytesAvailable(); }

    void feed(const QByteArray& bytes)
    {
        m_in.append(bytes);
        emit readyRead();
    }
    // Byte by byte, one readyRead each.
    void trickle(const QByteArray& bytes)
    {
        for (char c : bytes)
            feed(QByteArray(1, c));
    }
    QByteArray takeWritten()
    {
        QByteArray w = m_out;
        m_out.clear();
        return w;
    }

protected:
    qint64 readData(char* data, qint64 max) override
    {
        const qint64 n = qMin<qint64>(max, m_in.size());
        if (n > 0)
            memcpy(data, m_in.constData(), size_t(n));
        m_in.remove(0, n);
        return n;
    }
    qint64 writeData(const char* data, qint64 len) override
    {
        m_out.append(data, len);
        return len;
    }

private:
    QByteArray m_in;
    QByteArray m_out;
};

class FakeLinkSocket : public QtAbstractSocket
{
    Q_OBJECT
public:
    FakeLinkSocket() = default;

    void connectToServer(const QtSocketAddress&, QIODevice::OpenMode) override { ++connectCalls; }
    void disconnectFromServer() override { setConnected(false); }
    void abort() override
    {
        ++aborts;
        setConnected(false);
    }
    QIODevice* ioDevice() const override { return const_cast<FakeDevice*>(&device); }
    bool isConnected() const override { return m_connected; }
    SocketState state() const override { return m_connected ? ConnectedState : UnconnectedState; }
    AbstractError lastError() const override { return {}; }

    void setConnected(bool c)
    {
        if (c == m_connected)
            return;
        m_connected = c;
        emit stateChanged(state());
        emit connectedStateChanged(c);
    }

    FakeDevice device;
    int aborts = 0;
    int connectCalls = 0;

private:
    bool m_connected = false;
};
