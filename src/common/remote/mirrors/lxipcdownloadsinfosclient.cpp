/*
 * Turns messages about persistent records into calls on the shared keeper. Added, changed and
 * removed events go from processLx straight to the keeper, while full lists pass through
 * takeSnapshot, where m_snapshot judges the message first. A snapshot in batches resets the keeper
 * with its first batch and adds the later ones, and the mirror becomes ready once m_snapshot
 * reports it taken. refuseBatch undoes a half-taken snapshot and may ask for a new one.
 */
#include "lxipcdownloadsinfosclient.h"

#include "idstovariantlist.h"
#include "inet/qt/download/abstractdownloadpersistentinfokeyvalue.h"
#include "mirrorrecordsreader.h"
#include "qtapplogstream.h"

namespace {
// The result is keyed by id, so if an id came twice the later record would replace the earlier
// one.
AbstractDownloadsInfosKeeper::InfosHash readPersistentInfos(const QVariant& list)
{
    AbstractDownloadsInfosKeeper::InfosHash infos;
    const auto records = readRecordsWithIds(list, "LxIpcDownloadsInfosClient");
    infos.reserve(records.size());
    for (const auto& [id, hash] : records)
        infos.insert(id, AbstractDownloadsInfosKeeper::InfoPtr::create(persistentInfoFromVariantHash(hash)));
    return infos;
}
} // namespace

LxIpcDownloadsInfosClient::LxIpcDownloadsInfosClient(QSharedPointer<AbstractDownloadsInfosKeeper> keeper,
                                                     QObject* parent)
    : QtAbstractLxIpcPart(parent), m_keeper(std::move(keeper))
{
    setReady(false);
    setRequiringServer(true);
}

void LxIpcDownloadsInfosClient::onConnectChanged(bool connected)
{
    QtAbstractLxIpcPart::onConnectChanged(connected);
    if (connected) {
        m_snapshot.onConnected();
        emit sendLx(m_snapshot.request(name(), QStringLiteral("allInfos")));
        return;
    }
    setReady(false);
    // Asked before abandon below, which gives up the snapshot this test is about. With no snapshot
    // in progress the keeper is left as it is.
    if (m_snapshot.inProgress()) {
        OMX_LOG_DEFAULT << "[LxIpcDownloadsInfosClient]: the connection was cut inside a snapshot; its records are dropped";
        m_keeper->reset({});
    }
    m_snapshot.abandon();
}

void LxIpcDownloadsInfosClient::processLx(QVariantHash hash)
{
    const QString reason = hash.value(QStringLiteral("reason")).toString();
    const bool isChanged = reason == QLatin1String("changed");
    if (isChanged || reason == QLatin1String("added")) {
        const auto infos = readPersistentInfos(hash.value(QStringLiteral("infos")));
        // One signal for a batch, so a list model resorts once.
        const bool batch = infos.size() > 1;
        if (batch)
            m_keeper->suspendNotifications();
        // Both reasons share this loop and differ only in the keeper call. An empty list makes no
        // call at all.
        for (auto it = infos.cbegin(); it != infos.cend(); ++it) {
            if (isChanged)
                m_keeper->update(it.key(), *it.value());
            else
                m_keeper->add(it.key(), *it.value());
        }
        if (batch)
            m_keeper->resumeNotifications();
    } else if (reason == QLatin1String("removed")) {
        const auto ids = idsFromVariant(hash.value(QStringLiteral("ids")));
        if (!ids.isEmpty())
            m_keeper->remove(ids);
    } else if (reason == QLatin1String("allInfos") || reason == QLatin1String("reseted")) {
        // The answer to a request and a reset on the engine's side both replace the whole content,
        // so they take the same path.
        takeSnapshot(hash);
    }
}

// Sorts a message by the receiver's verdict: ignored, refused, whole in one message, first batch
// or later batch. The reason for a refusal comes back in why and ends up in the log.
void LxIpcDownloadsInfosClient::takeSnapshot(const QVariantHash& hash)
{
    QString why;
    const auto step = m_snapshot.check(hash, &why);
    if (step == MirrorSnapshotReceiver::Step::Ignored)
        return;
    if (step == MirrorSnapshotReceiver::Step::Refused) {
        refuseBatch(hash, why);
        return;
    }
    if (step == MirrorSnapshotReceiver::Step::Whole) {
        // A whole list replaces everything, so a batched snapshot still in progress is given up
        // before the reset.
        m_snapshot.abandon();
        m_keeper->reset(readPersistentInfos(hash.value(QStringLiteral("infos"))));
        setReady(true);
        return;
    }
    // The batch is decoded in full before the keeper is touched, so a batch that fails to read
    // adds none of its records.
    QList<std::pair<qint64, AbstractDownloadPersistentInfo>> records;
    if (!MirrorSnapshotReceiver::readRecords(hash, QStringLiteral("infos"), &persistentInfoFromVariantHash, &records,
                                             &why)) {
        refuseBatch(hash, why);
        return;
    }
    // For a snapshot of three batches the keeper sees reset, add, add. The reset drops the records
    // kept from before.
    if (step == MirrorSnapshotReceiver::Step::First) {
        AbstractDownloadsInfosKeeper::InfosHash infos;
        infos.reserve(records.size());
        for (auto& [id, record] : records)
            infos.insert(id, AbstractDownloadsInfosKeeper::InfoPtr::create(std::move(record)));
        m_keeper->reset(infos);
    } else {
        // Parallel lists: the info at index i belongs to the id at index i, so both must grow
        // together.
        QList<qint64> ids;
        QList<AbstractDownloadsInfosKeeper::Info> infos;
        ids.reserve(records.size());
        infos.reserve(records.size());
        for (auto& [id, record] : records) {
            ids.append(id);
            infos.append(std::move(record));
        }
        // One added signal for the batch.
        m_keeper->add(ids, infos);
    }
    // Reported after the keeper has the records, so the mirror is not called ready before the last
    // batch is in.
    if (m_snapshot.taken(hash))
        setReady(true);
}

// The order matters: readiness falls first, the keeper is emptied while the receiver still knows
// that a snapshot was in progress, and a new request goes out after the old state is given up. A
// refusal outside a snapshot leaves the keeper's records in place.
void LxIpcDownloadsInfosClient::refuseBatch(const QVariantHash& hash, const QString& why)
{
    OMX_LOG_DEFAULT << "[LxIpcDownloadsInfosClient]: refused snapshot batch "
                    << hash.value(QStringLiteral("batch")).toString() << ": " << why;
    setReady(false);
    // No mirror keeps part of a snapshot it could not take whole.
    if (m_snapshot.inProgress())
        m_keeper->reset({});
    m_snapshot.abandon();
    // The receiver decides whether another attempt is allowed, and without a connection nothing is
    // sent, since onConnectChanged makes a request on the next connect.
    if (m_snapshot.mayRetry() && isConnected())
        emit sendLx(m_snapshot.request(name(), QStringLiteral("allInfos")));
}
