/*
 * Puts a keeper behind the message channel: processLx turns "query", "update" and "remove"
 * messages into keeper calls, and the keeper's signals go back out as "info", "updated" and
 * "removed". No request is answered inside processLx itself; an answer exists only once the keeper
 * emits a signal. A message with another reason is ignored.
 */
#include "lxipcremotedownloadsinfos3keeperserver.h"

#include "idstovariantlist.h"
#include "inet/qt/download/manager/abstractdownloadpersistentinfo3keyvalue.h"

LxIpcRemoteDownloadsInfos3KeeperServer::LxIpcRemoteDownloadsInfos3KeeperServer(
    QSharedPointer<AbstractDownloadsInfos3Keeper> keeper, QObject* parent)
    : QtAbstractLxIpcPart(parent), m_keeper(std::move(keeper))
{
    using Keeper = AbstractDownloadsInfos3Keeper;
    // These signals are the only source of outgoing messages here, so a change the keeper reports
    // for any other cause is announced in the same way as one asked for by message.
    connect(m_keeper.data(), &Keeper::info, this, &LxIpcRemoteDownloadsInfos3KeeperServer::onInfo);
    connect(m_keeper.data(), &Keeper::updated, this, &LxIpcRemoteDownloadsInfos3KeeperServer::onUpdated);
    connect(m_keeper.data(), &Keeper::removed, this, &LxIpcRemoteDownloadsInfos3KeeperServer::onRemoved);
}

void LxIpcRemoteDownloadsInfos3KeeperServer::processLx(QVariantHash hash)
{
    const QString reason = hash.value(QStringLiteral("reason")).toString();
    if (reason == QLatin1String("query")) {
        m_keeper->query(hash.value(QStringLiteral("id")).toLongLong());
    } else if (reason == QLatin1String("update")) {
        // Starts as the full mask and is handed over by pointer, so that the reader can replace it
        // with the fields the hash holds; update then gets that mask and not a fixed one.
        quint64 fields = AbstractDownloadPersistentInfo3::AllFields;
        const auto info = persistentInfo3FromVariantHash(hash.value(QStringLiteral("info")).toHash(), &fields);
        m_keeper->update(hash.value(QStringLiteral("id")).toLongLong(), info, fields);
    } else if (reason == QLatin1String("remove")) {
        m_keeper->remove(idsFromVariant(hash.value(QStringLiteral("ids"))));
    }
}

void LxIpcRemoteDownloadsInfos3KeeperServer::onInfo(qint64 id, AbstractDownloadPersistentInfo3 info)
{
    // An answer is built with the full mask, unlike an update request, which carries the mask its
    // sender chose.
    emit sendLx({{"name", name()},
                 {"reason", "info"},
                 {"id", QVariant::fromValue<qlonglong>(id)},
                 {"info", toVariantHash(info, AbstractDownloadPersistentInfo3::AllFields)}});
}

void LxIpcRemoteDownloadsInfos3KeeperServer::onUpdated(qint64 id)
{
    emit sendLx({{"name", name()}, {"reason", "updated"}, {"id", QVariant::fromValue<qlonglong>(id)}});
}

void LxIpcRemoteDownloadsInfos3KeeperServer::onRemoved(QList<qint64> ids)
{
    emit sendLx({{"name", name()}, {"reason", "removed"}, {"ids", idsToVariantList(ids)}});
}
