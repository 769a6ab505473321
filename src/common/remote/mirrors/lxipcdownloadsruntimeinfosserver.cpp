/*
 * Publishes the keeper's run-time records. A request or a keeper reset starts a snapshot:
 * m_snapshots gets the ids, fetches the records through the constructor's callbacks and emits
 * messages that leave through sendLx. Added and changed signals go through sendInfos, which reads
 * the current records and splits them into parts, while removals send ids alone.
 */
#include "lxipcdownloadsruntimeinfosserver.h"

#include "idstovariantlist.h"
#include "inet/qt/download/manager/abstractdownloadruntimeinfokeyvalue.h"
#include "inet/qt/download/compactdownloadrecords.h"

namespace {
// Adds the id last, so it would win over a field of the same name from the conversion.
QVariantHash recordWithId(const AbstractDownloadRunTimeInfo& info, qint64 id)
{
    QVariantHash hash = toVariantHash(info);
    hash.insert(QStringLiteral("id"), QVariant::fromValue<qlonglong>(id));
    return hash;
}
} // namespace

LxIpcDownloadsRunTimeInfosServer::LxIpcDownloadsRunTimeInfosServer(
    QSharedPointer<AbstractDownloadsRunTimeInfosKeeper> keeper, QObject* parent)
    : QtAbstractLxIpcPart(parent), m_keeper(std::move(keeper))
{
    // The last callback runs the reads directly, with no lock around them. The record callbacks
    // ask contains and then info in two calls, so they rely on the keeper not changing in between.
    m_snapshots = new MirrorSnapshotSender(
        name(), QStringLiteral("infos"),
        [this](qint64 id, QVariantHash* record) {
            // A missing id is reported with false before info is asked for it, so no record is
            // made up for a download that is gone.
            if (!m_keeper->contains(id))
                return false;
            *record = recordWithId(m_keeper->info(id), id);
            return true;
        },
        [](const std::function<void()>& reads) { reads(); }, this);
    // Gives the sender a second way to fetch a record, written into a byte array, with the same
    // answer for a missing id.
    m_snapshots->setCompactWriter([this](qint64 id, QByteArray& blob) {
        if (!m_keeper->contains(id))
            return false;
        CompactDownloadRecords::write(blob, id, m_keeper->info(id));
        return true;
    });
    connect(m_snapshots, &MirrorSnapshotSender::message, this, &QtAbstractLxIpcPart::sendLx);
    using Keeper = AbstractDownloadsRunTimeInfosKeeper;
    connect(m_keeper.data(), &Keeper::reseted, this, &LxIpcDownloadsRunTimeInfosServer::onInfosReseted);
    connect(m_keeper.data(), &Keeper::added, this, &LxIpcDownloadsRunTimeInfosServer::onInfosAdded);
    connect(m_keeper.data(), &Keeper::changed, this, &LxIpcDownloadsRunTimeInfosServer::onInfosChanged);
    connect(m_keeper.data(), &Keeper::removed, this, &LxIpcDownloadsRunTimeInfosServer::onInfosRemoved);
}

void LxIpcDownloadsRunTimeInfosServer::processLx(QVariantHash hash)
{
    if (hash.value(QStringLiteral("reason")).toString() != QLatin1String("allInfos"))
        return;
    // The request must be noted first, because send is given no part of it.
    m_snapshots->noteRequest(hash);
    sendSnapshot(QStringLiteral("allInfos"));
}

void LxIpcDownloadsRunTimeInfosServer::sendSnapshot(const QString& reason)
{
    // In id order, so that the client's batches append to its table.
    m_snapshots->send(reason, m_keeper->ids());
}

void LxIpcDownloadsRunTimeInfosServer::sendInfos(const QString& reason, const QList<qint64>& ids)
{
    QVariantList list;
    // Room for the largest case. The list ends up shorter when some ids have left the keeper since
    // the signal: ids 1, 2 and 3 without 2 give two records.
    list.reserve(ids.size());
    for (qint64 id : ids) {
        if (m_keeper->contains(id))
            list.append(recordWithId(m_keeper->info(id), id));
    }
    // A bulk change goes as several events of bounded size; every peer reads each alone.
    for (const QVariantList& part : MirrorSnapshotSender::split(std::move(list)))
        emit sendLx({{"name", name()}, {"reason", reason}, {"infos", part}});
}

// The whole content may differ after a reset, so peers get a full snapshot instead of single
// events.
void LxIpcDownloadsRunTimeInfosServer::onInfosReseted()
{
    sendSnapshot(QStringLiteral("reseted"));
}

void LxIpcDownloadsRunTimeInfosServer::onInfosAdded(const QList<qint64>& ids)
{
    sendInfos(QStringLiteral("added"), ids);
}

void LxIpcDownloadsRunTimeInfosServer::onInfosChanged(const QList<qint64>& ids)
{
    sendInfos(QStringLiteral("changed"), ids);
}

// By id alone, since a removed download has no record left to read.
void LxIpcDownloadsRunTimeInfosServer::onInfosRemoved(const QList<qint64>& ids)
{
    emit sendLx({{"name", name()}, {"reason", "removed"}, {"ids", idsToVariantList(ids)}});
}
