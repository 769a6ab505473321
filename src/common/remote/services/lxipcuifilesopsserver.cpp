/*
 * Relays file removal decisions and path checks from a peer to the engine, and the engine's
 * signals back to the peer. Requests enter through processLx and are told apart by "reason";
 * answers leave through the slots connected in the constructor. A task id links a removal problem
 * with the decision on it, and the path itself links a check with its result.
 */
#include "lxipcuifilesopsserver.h"

#include "files/abstractuifilesops.h"

LxIpcUiFilesOpsServer::LxIpcUiFilesOpsServer(QSharedPointer<AbstractUiFilesOps> engine, QObject* parent)
    : QtAbstractLxIpcPart(parent), m_engine(std::move(engine))
{
    using Self = LxIpcUiFilesOpsServer;
    // The engine must not be null: the later calls through m_engine do not test it.
    auto* e = m_engine.data();
    connect(e, &AbstractUiFilesOps::gotErrorRemovingFile, this, &Self::onGotErrorRemovingFile);
    connect(e, &AbstractUiFilesOps::extraneousFilesDetected, this, &Self::onExtraneousFilesDetected);
    connect(e, &AbstractUiFilesOps::removingFilesChanged, this, &Self::onRemovingFilesChanged);
    connect(e, &AbstractUiFilesOps::pathExistsResult, this, &Self::onPathExistsResult);
}

void LxIpcUiFilesOpsServer::processLx(QVariantHash hash)
{
    const QString reason = hash.value(QStringLiteral("reason")).toString();
    const qlonglong taskId = hash.value(QStringLiteral("taskId")).toLongLong();
    // Reasons are compared exactly, case included, and one that matches no branch is dropped
    // without an answer.
    if (reason == QLatin1String("continueRemoveFiles")) {
        m_engine->continueRemoveFiles(taskId, hash.value(QStringLiteral("ignoreError")).toBool(),
                                      hash.value(QStringLiteral("ignoreAllErrors")).toBool());
    } else if (reason == QLatin1String("abortRemoveFiles")) {
        m_engine->abortRemoveFiles(taskId);
    } else if (reason == QLatin1String("checkIfPathExists")) {
        m_engine->checkIfPathExists(hash.value(QStringLiteral("path")).toString());
    }
}

void LxIpcUiFilesOpsServer::onConnectChanged(bool connected)
{
    // The base class handles the change first, so its own state is up to date before the handshake
    // is sent.
    QtAbstractLxIpcPart::onConnectChanged(connected);
    if (!connected)
        return;
    auto event = message(QStringLiteral("handshake"));
    // The separator comes from the engine's side, since the paths in these messages are paths on
    // its computer, which may use another one than the peer's.
    event.insert(QStringLiteral("dirSeparator"), m_engine->separator());
    emit sendLx(event);
}

void LxIpcUiFilesOpsServer::onGotErrorRemovingFile(qint64 taskId, QString path)
{
    auto event = message(QStringLiteral("gotErrorRemovingFile"));
    // The peer has to send this id back as "taskId" with continueRemoveFiles or abortRemoveFiles,
    // where processLx reads it under the same key.
    event.insert(QStringLiteral("taskId"), qlonglong(taskId));
    event.insert(QStringLiteral("path"), path);
    emit sendLx(event);
}

void LxIpcUiFilesOpsServer::onExtraneousFilesDetected(qint64 taskId, QString path)
{
    auto event = message(QStringLiteral("extraneousFilesDetected"));
    event.insert(QStringLiteral("taskId"), qlonglong(taskId));
    event.insert(QStringLiteral("path"), path);
    emit sendLx(event);
}

void LxIpcUiFilesOpsServer::onRemovingFilesChanged()
{
    auto event = message(QStringLiteral("removingFilesChanged"));
    // The signal brings no value, so the current one is read from the engine at the time of
    // sending.
    event.insert(QStringLiteral("value"), m_engine->removingFiles());
    emit sendLx(event);
}

void LxIpcUiFilesOpsServer::onPathExistsResult(QString path, bool exists)
{
    auto event = message(QStringLiteral("pathExistsResult"));
    event.insert(QStringLiteral("path"), path);
    event.insert(QStringLiteral("exists"), exists);
    emit sendLx(event);
}
