// A client of the admin service for the tests, copied under the names the
// caller check looks at. Commands come on standard input, one a line:
// "send TEXT" (one frame), "raw HEX" (bytes as they are), "close", and with
// "later" as its second argument "connect"; it ends with its input.
// It prints "connected", "result TEXT" per frame and "closed".
#include <QCoreApplication>
#include <QLocalSocket>
#include <QSocketNotifier>

#include <cstdio>
#include <unistd.h>

namespace {
QByteArray clientFrame(const QByteArray& text)
{
    const quint32 n = quint32(text.size());
    const char head[4] = {char(n >> 24), char(n >> 16), char(n >> 8), char(n)};
    return QByteArray(head, 4) + text;
}

void say(const QByteArray& line)
{
    std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}
} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    if (argc < 2)
        return 2;
    QLocalSocket socket;
    QByteArray received;
    QByteArray input;
    QObject::connect(&socket, &QLocalSocket::connected, [] { say("connected"); });
    QObject::connect(&socket, &QLocalSocket::disconnected, [] {
        say("closed");
        QCoreApplication::exit(0);
    });
    QObject::connect(&socket, &QLocalSocket::errorOccurred, [&socket](QLocalSocket::LocalSocketError) {
        if (socket.state() == QLocalSocket::UnconnectedState) {
            say("closed");
            QCoreApplication::exit(0);
        }
    });
    QObject::connect(&socket, &QLocalSocket::readyRead, [&] {
        received += socket.readAll();
        while (received.size() >= 4) {
            const quint32 n = (quint32(quint8(received[0])) << 24) | (quint32(quint8(received[1])) << 16) |
                              (quint32(quint8(received[2])) << 8) | quint32(quint8(received[3]));
            if (quint32(received.size() - 4) < n)
                break;
            say("result " + received.mid(4, int(n)));
            received.remove(0, 4 + int(n));
        }
    });
    QSocketNotifier stdinNotifier(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&stdinNotifier, &QSocketNotifier::activated, [&] {
        char buffer[4096];
        const ssize_t got = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (got <= 0) {
            // The test is done with it.
            stdinNotifier.setEnabled(false);
            QCoreApplication::exit(0);
            return;
        }
        input.append(buffer, int(got));
        for (qsizetype end; (end = input.indexOf('\n')) >= 0;) {
            const QByteArray line = input.left(end);
            input.remove(0, end + 1);
            if (line.startsWith("send "))
                socket.write(clientFrame(line.mid(5)));
            else if (line.startsWith("raw "))
                socket.write(QByteArray::fromHex(line.mid(4)));
            else if (line == "connect")
                socket.connectToServer(QString::fromLocal8Bit(argv[1]));
            else if (line == "close")
                socket.disconnectFromServer();
            socket.flush();
        }
    });
    if (argc < 3 || qstrcmp(argv[2], "later") != 0)
        socket.connectToServer(QString::fromLocal8Bit(argv[1]));
    return app.exec();
}
