// The admin service's side of a connection: frames in chunks of any size,
// read as tasks and dispatched to task objects that only record them.
#include <QCoreApplication>
#include <QLocalSocket>
#include <sys/socket.h>
#include <unistd.h>

#include "admintasksprocessorserver.h"
#include "fuzzsupport.h"
#include "qt/admintasksprocessor/admintaskprocessor.h"
#include "qt/admintasksprocessor/tasksprocessorlocalserverconnection.h"

// Writes the input to one end of a socket pair while the connection on the other end turns the
// bytes into messages for the server. The server asks createProcessor() for an object per task,
// and that object counts the task and reports back without running anything. The input's first
// byte decides whether update tasks get a processor at all.
VLT_FUZZ_INITIALIZE_WITH_APP()

namespace {

// Shared by all processors and set to zero for each input, as one process runs many inputs.
int dispatchedTasks = 0;

// Starts nothing: finishes at once or on the next turn, an update asking for a restart.
class RecordingTaskProcessor : public AdminTaskProcessor
{
public:
    using AdminTaskProcessor::AdminTaskProcessor;

    void run(const AdminTask& task) override
    {
        ++dispatchedTasks;
        beginResult(task);
        m_result.error = task.createProcess.exe;
        const bool restart = task.type == AdminTaskUpdateApp && task.updateApp.restartServerAfterUpdate;
        // The id's lowest bit picks the path: task 3 finishes inside run(), task 4 only once
        // events are processed.
        if (task.id & 1) {
            emit finished();
            if (restart)
                emit restartRequested();
            return;
        }
        // With this as the context, Qt drops the queued call if the processor is destroyed first.
        QMetaObject::invokeMethod(this, [this, restart] {
            emit finished();
            emit finished(); // a second report is ignored
            if (restart)
                emit restartRequested();
        }, Qt::QueuedConnection);
    }
};

class RecordingServer : public AdminTasksProcessorServer
{
public:
    RecordingServer(bool updates)
        : AdminTasksProcessorServer(fuzzTempDir() + QStringLiteral("/admin"), AdminTasksCallerCheck(), AdminTaskPrograms()),
          m_updates(updates)
    {
    }

protected:
    AdminTaskProcessor* createProcessor(AdminTaskType type) override
    {
        if (type == AdminTaskUpdateApp && !m_updates)
            return nullptr;
        return new RecordingTaskProcessor(this);
    }

private:
    bool m_updates;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInput in(data, size);
    const bool updates = in.byte() & 1;
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0)
        return 0;
    dispatchedTasks = 0;
    int messages = 0;
    {
        RecordingServer server(updates);
        QLocalSocket socket;
        // The socket now owns fds[0] and closes it, so only fds[1] is closed by hand.
        socket.setSocketDescriptor(fds[0], QLocalSocket::ConnectedState, QIODevice::ReadWrite);
        TasksProcessorLocalServerConnection connection(&socket);
        QObject::connect(&connection, &TasksProcessorLocalServerConnection::messageReceived,
                         [&server, &messages](const QString& message) {
                             ++messages;
                             server.onMessageReceived(1, message);
                         });
        while (!in.atEnd() && connection.isConnected()) {
            // Chunks ask for 1 to 64 bytes: a length byte of 63 gives 64, and 64 wraps to 1.
            const QByteArray chunk = in.take(size_t(in.byte() % 64) + 1);
            if (::write(fds[1], chunk.constData(), size_t(chunk.size())) != chunk.size())
                break;
            socket.waitForReadyRead(0);
            QCoreApplication::processEvents();
            // processEvents() leaves deferred deletions pending when no event loop is running, so
            // they are sent explicitly.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        // Lets tasks with an even id from the last chunk finish while the server still exists.
        QCoreApplication::processEvents();
        // Every task came from one message.
        if (dispatchedTasks > messages)
            __builtin_trap();
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ::close(fds[1]);
    return 0;
}
