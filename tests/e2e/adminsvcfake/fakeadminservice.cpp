/*
 * Plays the admin service for tests: messages from connected clients go to the record file, and
 * parsed tasks get the next scripted answer. The script is shared by the connections, so answers
 * follow the order in which tasks arrive.
 */
#include "fakeadminservice.h"

#include <QLocalSocket>
#include <sstream>

#include "qt/admintasksprocessor/admintask.h"
#include "qt/admintasksprocessor/admintaskresult.h"
#include "qt/admintasksprocessor/admintasksserverpath.h"
#include "qt/admintasksprocessor/tasksprocessorlocalserverconnection.h"
#include "update/qt/omxjsonserializeobject.h"

FakeAdminService::FakeAdminService(const QString& recordPath, const QStringList& answers, QObject* parent)
    : QObject(parent), m_record(recordPath), m_answers(answers)
{
    connect(&m_server, &QLocalServer::newConnection, this, &FakeAdminService::onNewConnection);
}

bool FakeAdminService::listen()
{
    const QString path = AdminTasksServerPath::path();
    // A socket file left by a killed run would make listen() fail.
    QLocalServer::removeServer(path);
    return m_record.open(QIODevice::WriteOnly | QIODevice::Append) && m_server.listen(path);
}

void FakeAdminService::onNewConnection()
{
    // One signal may stand for several waiting connections.
    while (QLocalSocket* socket = m_server.nextPendingConnection()) {
        // Owned by the socket, so deleting the socket on disconnect frees both.
        auto* connection = new TasksProcessorLocalServerConnection(socket, socket);
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(connection, &TasksProcessorLocalServerConnection::messageReceived, this,
                [this, connection](const QString& message) {
                    // Written before parsing, so unreadable messages are recorded too, and flushed
                    // so that a reader sees the line at once.
                    m_record.write(message.toUtf8() + '\n');
                    m_record.flush();
                    AdminTask task;
                    // A message that does not parse uses up no answer.
                    if (!task.fromJson(message.toStdString()) || m_answers.isEmpty())
                        return;
                    const QString answer = m_answers.takeFirst();
                    AdminTaskResult result;
                    result.type = task.type;
                    result.id = task.id;
                    // "5:3" gives error "5" and exit code 3; "5" alone gives exit code 0, since an
                    // empty section converts to 0.
                    result.error = answer.section(QLatin1Char(':'), 0, 0).toStdString();
                    result.createProcess.exitCode = answer.section(QLatin1Char(':'), 1).toInt();
                    std::ostringstream out;
                    if (omxJsonSerializeObject(result, out, 0))
                        connection->sendMessage(QString::fromStdString(out.str()));
                });
    }
}
