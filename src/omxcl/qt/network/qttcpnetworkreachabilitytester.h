#pragma once

#include <QHostAddress>
#include <QNetworkProxy>
#include <QObject>
#include <QTcpSocket>

class QTcpServer;

// Whether a peer out there can open a TCP connection to this machine: listens,
// sends each connecting peer a token and passes when one echoes it back and
// then disconnects. The owner tells the peer the port and token itself.
class QtTcpNetworkReachabilityTester : public QObject
{
    Q_OBJECT
public:
    explicit QtTcpNetworkReachabilityTester(QObject* parent = nullptr);

    void setProxy(const QNetworkProxy& proxy);
    // Does nothing while a test runs or for an empty token.
    void test(const QByteArray& token, const QHostAddress& address, quint16 port);
    // 0 when no test runs.
    quint16 serverPort() const;
    bool isRunning() const { return m_running; }

signals:
    void finished(bool isReachable);

private slots:
    void onSocketReadyRead();
    void onSocketError(QAbstractSocket::SocketError socketError);
    void onSocketDisconnected();

private:
    void onNewConnection();
    void finish();

    QNetworkProxy m_proxy;
    bool m_running = false;
    QTcpServer* m_server = nullptr;
    QByteArray m_token;
    bool m_passed = false;
};
