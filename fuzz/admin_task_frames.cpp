// The admin-tasks socket's frames as they reach the program: a length and a
// text, in chunks of any size, read by the signal handler or the blocking read.
#include <QLocalSocket>
#include <sys/socket.h>
#include <unistd.h>

#include "fuzzsupport.h"
#include "qt/admintasksprocessor/tasksprocessorlocalserverconnection.h"

VLT_FUZZ_INITIALIZE_WITH_APP()

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInput in(data, size);
    const bool blocking = in.byte() & 1;
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0)
        return 0;
    {
        QLocalSocket socket;
        socket.setSocketDescriptor(fds[0], QLocalSocket::ConnectedState, QIODevice::ReadWrite);
        TasksProcessorLocalServerConnection connection(&socket);
        qsizetype sent = 0;
        qsizetype received = 0;
        QObject::connect(&connection, &TasksProcessorLocalServerConnection::messageReceived,
                         [&received](const QString& m) { received += m.size(); });
        while (!in.atEnd() && connection.isConnected()) {
            const QByteArray chunk = in.take(size_t(in.byte() % 64) + 1);
            if (::write(fds[1], chunk.constData(), size_t(chunk.size())) != chunk.size())
                break;
            sent += chunk.size();
            if (blocking) {
                const QString message = connection.readMessage(0);
                received += message.size();
            } else {
                socket.waitForReadyRead(0);
            }
            // No message holds more characters than the bytes that came.
            if (received > sent)
                __builtin_trap();
        }
    }
    ::close(fds[1]);
    return 0;
}
