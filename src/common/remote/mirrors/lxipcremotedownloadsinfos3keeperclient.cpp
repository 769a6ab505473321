/*
 * Translates between a local keeper and the message channel: the keeper's request signals become
 * outgoing messages, and incoming messages become calls that hand the keeper its answers. Nothing
 * is returned to a requester directly; a query goes out by id, and its result arrives later
 * through processLx as a separate "info" message. Readiness follows the connection, so the part
 * turns ready and unready as the channel does.
 */
#include "lxipcremotedownloadsinfos3keeperclient.h"

#include "idstovariantlist.h"
#include "inet/qt/download/manager/abstractdownloadpersistentinfo3keyvalue.h"
#include "mirrorrecordsreader.h"

namespace {
constexpr const char* s_infos3Owner = "LxIpcRemoteDownloadsInfos3KeeperClient";
}

LxIpcRemoteDownloadsInfos3KeeperClient::LxIpcRemoteDownloadsInfos3KeeperClient(
    QSharedPointer<RemoteDownloadsInfos3Keeper> keeper, QObject* parent)
    : QtAbstractLxIpcPart(parent), m_keeper(std::move(keeper))
{
    using Keeper = RemoteDownloadsInfos3Keeper;
    using Self = LxIpcRemoteDownloadsInfos3KeeperClient;
    // The constructor argument was moved into the member, so the connections have to go through
    // m_keeper; the argument is null by now.
    connect(m_keeper.data(), &Keeper::queryRequested, this, &Self::onQueryRequested);
    connect(m_keeper.data(), &Keeper::updateRequested, this, &Self::onUpdateRequested);
    connect(m_keeper.data(), &Keeper::removeRequested, this, &Self::onRemoveRequested);
    // Stays unready until onConnectChanged(true) arrives.
    setReady(false);
    setRequiringServer(true);
}

void LxIpcRemoteDownloadsInfos3KeeperClient::onConnectChanged(bool connected)
{
    QtAbstractLxIpcPart::onConnectChanged(connected);
    setReady(connected);
}

void LxIpcRemoteDownloadsInfos3KeeperClient::processLx(QVariantHash hash)
{
    const QString reason = hash.value(QStringLiteral("reason")).toString();
    qint64 id = 0;
    if (reason == QLatin1String("info")) {
        // An event whose id cannot be read is logged by readEventId and goes no further, so the
        // keeper never gets a record under the placeholder id 0.
        if (readEventId(hash, s_infos3Owner, &id))
            m_keeper->gotInfo(id, persistentInfo3FromVariantHash(hash.value(QStringLiteral("info")).toHash()));
    } else if (reason == QLatin1String("updated")) {
        if (readEventId(hash, s_infos3Owner, &id))
            m_keeper->onUpdated(id);
    } else if (reason == QLatin1String("removed")) {
        m_keeper->onRemoved(idsFromVariant(hash.value(QStringLiteral("ids"))));
    }
}

void LxIpcRemoteDownloadsInfos3KeeperClient::onQueryRequested(qint64 id)
{
    if (isConnected())
        emit sendLx({{"name", name()}, {"reason", "query"}, {"id", QVariant::fromValue<qlonglong>(id)}});
}

void LxIpcRemoteDownloadsInfos3KeeperClient::onUpdateRequested(qint64 id, AbstractDownloadPersistentInfo3 info,
                                                                quint64 fields)
{
    if (isConnected()) {
        // The mask goes to toVariantHash along with the record, and the receiving end works out
        // its own mask from the resulting hash, so no separate mask key is sent.
        emit sendLx({{"name", name()},
                     {"reason", "update"},
                     {"id", QVariant::fromValue<qlonglong>(id)},
                     {"info", toVariantHash(info, fields)}});
    }
}

void LxIpcRemoteDownloadsInfos3KeeperClient::onRemoveRequested(QList<qint64> ids)
{
    if (isConnected())
        emit sendLx({{"name", name()}, {"reason", "remove"}, {"ids", idsToVariantList(ids)}});
}
