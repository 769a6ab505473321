/*
 * Applies messages about run-time records to the shared keeper. processLx handles single events
 * itself and passes full lists to takeSnapshot, which asks m_snapshot how to treat them. The first
 * batch replaces the keeper's content, later batches add to it, and readiness follows when the
 * snapshot is complete. A refused batch or a lost connection empties a half-filled keeper.
 */
#include "lxipcdownloadsruntimeinfosclient.h"

#include "idstovariantlist.h"
#include "inet/qt/download/manager/abstractdownloadruntimeinfokeyvalue.h"
#include "mirrorrecordsreader.h"
#include "qtapplogstream.h"

namespace {
// The result is a list of id and info pairs in the order the reader returned them.
AbstractDownloadsRunTimeInfosKeeper::InfosList readRunTimeInfos(const QVariant& list)
{
    AbstractDownloadsRunTimeInfosKeeper::InfosList infos;
    const auto records = readRecordsWithIds(list, "LxIpcDownloadsRunTimeInfosClient");
    infos.reserve(records.size());
    for (const auto& [id, hash] : records)
        infos.append({id, runTimeInfoFromVariantHash(hash)});
    return infos;
}
} // namespace

LxIpcDownloadsRunTimeInfosClient::LxIpcDownloadsRunTimeInfosClient(
    QSharedPointer<AbstractDownloadsRunTimeInfosKeeper> keeper, QObject* parent)
    : QtAbstractLxIpcPart(parent), m_keeper(std::move(keeper))
{
    setReady(false);
}

void LxIpcDownloadsRunTimeInfosClient::onConnectChanged(bool connected)
{
    QtAbstractLxIpcPart::onConnectChanged(connected);
    if (connected) {
        m_snapshot.onConnected();
        emit sendLx(m_snapshot.request(name(), QStringLiteral("allInfos")));
        return;
    }
    setReady(false);
    // Checked before abandon gives up the receiver's state. If no snapshot was in progress, the
    // old records stay but the mirror is no longer ready.
    if (m_snapshot.inProgress()) {
        OMX_LOG_DEFAULT
            << "[LxIpcDownloadsRunTimeInfosClient]: the connection was cut inside a snapshot; its records are dropped";
        m_keeper->reset({});
    }
    m_snapshot.abandon();
}

void LxIpcDownloadsRunTimeInfosClient::processLx(QVariantHash hash)
{
    const QString reason = hash.value(QStringLiteral("reason")).toString();
    if (reason == QLatin1String("changed")) {
        // All changed records go to the keeper in one call, so no suspension is needed here. An
        // empty list is not passed on.
        const auto infos = readRunTimeInfos(hash.value(QStringLiteral("infos")));
        if (!infos.isEmpty())
            m_keeper->updateInfos(infos);
    } else if (reason == QLatin1String("added")) {
        const auto infos = readRunTimeInfos(hash.value(QStringLiteral("infos")));
        const bool batch = infos.size() > 1;
        // The keeper takes added records one at a time, so two or more are wrapped in a
        // suspension. The same flag guards the resume, which keeps the two calls paired.
        if (batch)
            m_keeper->suspendNotifications();
        for (const auto& [id, info] : infos)
            m_keeper->add(id, info);
        if (batch)
            m_keeper->resumeNotifications();
    } else if (reason == QLatin1String("removed")) {
        const auto ids = idsFromVariant(hash.value(QStringLiteral("ids")));
        if (!ids.isEmpty())
            m_keeper->forceRemove(ids);
    } else if (reason == QLatin1String("allInfos") || reason == QLatin1String("reseted")) {
        takeSnapshot(hash);
    }
}

// Each verdict of the receiver has its own way out. Ignored messages change nothing, refused ones
// go to refuseBatch, and a whole list is applied at once without the batch steps.
void LxIpcDownloadsRunTimeInfosClient::takeSnapshot(const QVariantHash& hash)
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
        // Any batched snapshot under way is given up, as this single message replaces it.
        m_snapshot.abandon();
        m_keeper->reset(readRunTimeInfos(hash.value(QStringLiteral("infos"))));
        setReady(true);
        return;
    }
    // Read completely before the keeper changes, so a batch that cannot be read leaves no records
    // of its own behind.
    AbstractDownloadsRunTimeInfosKeeper::InfosList infos;
    if (!MirrorSnapshotReceiver::readRecords(hash, QStringLiteral("infos"), &runTimeInfoFromVariantHash, &infos,
                                             &why)) {
        refuseBatch(hash, why);
        return;
    }
    // With two batches, the first resets the keeper to its records and the second adds to them.
    if (step == MirrorSnapshotReceiver::Step::First) {
        m_keeper->reset(infos);
    } else {
        // One added signal for the batch.
        m_keeper->suspendNotifications();
        for (const auto& [id, info] : infos)
            m_keeper->add(id, info);
        m_keeper->resumeNotifications();
    }
    // False means that more batches are expected, so the mirror is not marked ready yet.
    if (m_snapshot.taken(hash))
        setReady(true);
}

// Serves both a batch the receiver refuses and one whose records cannot be read. The keeper is
// emptied only if a snapshot was in progress, and this must be asked before abandon.
void LxIpcDownloadsRunTimeInfosClient::refuseBatch(const QVariantHash& hash, const QString& why)
{
    OMX_LOG_DEFAULT << "[LxIpcDownloadsRunTimeInfosClient]: refused snapshot batch "
                    << hash.value(QStringLiteral("batch")).toString() << ": " << why;
    setReady(false);
    // No mirror keeps part of a snapshot it could not take whole.
    if (m_snapshot.inProgress())
        m_keeper->reset({});
    m_snapshot.abandon();
    // A new request needs both the receiver's consent and a live connection. Without either, the
    // mirror stays not ready until a later snapshot is taken.
    if (m_snapshot.mayRetry() && isConnected())
        emit sendLx(m_snapshot.request(name(), QStringLiteral("allInfos")));
}
