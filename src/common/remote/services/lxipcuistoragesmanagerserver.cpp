/*
 * Answers a peer's questions about paths on the engine's computer and keeps it informed of the
 * storages there. A question goes from processLx to the engine, and its answer comes back through
 * a signal and the matching slot. Answers repeat the path, since requests carry no id. The storage
 * list is sent whole, on connect and on each change, by the same method.
 */
#include "lxipcuistoragesmanagerserver.h"

#include "files/abstractuistorageinfokeyvalue.h"
#include "files/abstractuistoragesmanager.h"

LxIpcUiStoragesManagerServer::LxIpcUiStoragesManagerServer(QSharedPointer<AbstractUiStoragesManager> engine,
                                                           QObject* parent)
    : QtAbstractLxIpcPart(parent), m_engine(std::move(engine))
{
    using Self = LxIpcUiStoragesManagerServer;
    // The raw pointer only shortens the connects; m_engine keeps the object alive.
    auto* e = m_engine.data();
    connect(e, &AbstractUiStoragesManager::bytesAvailableResult, this, &Self::onBytesAvailableResult);
    connect(e, &AbstractUiStoragesManager::storagesChanged, this, &Self::onStoragesChanged);
    connect(e, &AbstractUiStoragesManager::hasWriteAccessResult, this, &Self::onHasWriteAccessResult);
    connect(e, &AbstractUiStoragesManager::isValidAbsoluteFilePathResult, this,
            &Self::onIsValidAbsoluteFilePathResult);
}

void LxIpcUiStoragesManagerServer::processLx(QVariantHash hash)
{
    const QString reason = hash.value(QStringLiteral("reason")).toString();
    const QString path = hash.value(QStringLiteral("path")).toString();
    // The three reasons are short wire names, answered by "baResult", "hwaResult" and
    // "isValidAfpResult"; both ends must spell them alike, and any other reason gets no answer.
    if (reason == QLatin1String("queryBA"))
        m_engine->queryBytesAvailable(path);
    else if (reason == QLatin1String("queryHWA"))
        m_engine->queryIfHasWriteAccess(path);
    else if (reason == QLatin1String("isValidAfp"))
        m_engine->isValidAbsoluteFilePath(path);
}

void LxIpcUiStoragesManagerServer::onConnectChanged(bool connected)
{
    // The base class sees the change before anything is sent.
    QtAbstractLxIpcPart::onConnectChanged(connected);
    if (connected)
        onStoragesChanged();
}

void LxIpcUiStoragesManagerServer::onBytesAvailableResult(QString path, qint64 available)
{
    auto event = message(QStringLiteral("baResult"));
    event.insert(QStringLiteral("path"), path);
    // The number is passed on unchanged, so any special value the engine uses reaches the peer as
    // it is.
    event.insert(QStringLiteral("available"), qlonglong(available));
    emit sendLx(event);
}

void LxIpcUiStoragesManagerServer::onStoragesChanged()
{
    QVariantList infos;
    // The order of the engine's list is kept, one hash for each storage; with no storages an empty
    // list is still sent.
    for (const auto& info : m_engine->storagesInfos())
        infos.append(toVariantHash(info));
    auto event = message(QStringLiteral("storagesInfos"));
    event.insert(QStringLiteral("infos"), infos);
    emit sendLx(event);
}

void LxIpcUiStoragesManagerServer::onHasWriteAccessResult(QString path, bool result)
{
    auto event = message(QStringLiteral("hwaResult"));
    event.insert(QStringLiteral("path"), path);
    event.insert(QStringLiteral("result"), result);
    emit sendLx(event);
}

void LxIpcUiStoragesManagerServer::onIsValidAbsoluteFilePathResult(QString path, bool result)
{
    // The result speaks of the path's validity as the engine judges it, by the rules of its own
    // system and not the peer's.
    auto event = message(QStringLiteral("isValidAfpResult"));
    event.insert(QStringLiteral("path"), path);
    event.insert(QStringLiteral("result"), result);
    emit sendLx(event);
}
