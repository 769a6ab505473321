/*
 * Publishes the keeper's persistent records to peers. For a snapshot, the ids go to m_snapshots,
 * which fetches the records through the callbacks set in the constructor and hands back messages
 * that leave through sendLx. The keeper's added and changed signals go through sendInfos, which
 * reads the records when it sends, and removals carry ids alone.
 */
#include "lxipcdownloadsinfosserver.h"

#include "idstovariantlist.h"
#include "inet/qt/download/abstractdownloadpersistentinfokeyvalue.h"
#include "inet/qt/download/compactdownloadrecords.h"

namespace {
// The id is inserted after the conversion, so it would replace a field of the same name in the
// record's hash.
QVariantHash recordWithId(const AbstractDownloadPersistentInfo& info, qint64 id)
{
    QVariantHash hash = toVariantHash(info);
    hash.insert(QStringLiteral("id"), QVariant::fromValue<qlonglong>(id));
    return hash;
}
} // namespace

LxIpcDownloadsInfosServer::LxIpcDownloadsInfosServer(QSharedPointer<AbstractDownloadsInfosKeeper> keeper,
                                                     QObject* parent)
    : QtAbstractLxIpcPart(parent), m_keeper(std::move(keeper))
{
    // The records are converted in place, so no writer may change one meanwhile.
    m_snapshots = new MirrorSnapshotSender(
        name(), QStringLiteral("infos"),
        [this](qint64 id, QVariantHash* record) {
            // Takes no lock of its own and relies on the read lock that the next callback holds
            // around the reads. False tells the sender that the id has no record any more.
            const auto ref = m_keeper->infoRefNoLock(id);
            if (ref.isNull())
                return false;
            *record = recordWithId(*ref.info(), id);
            return true;
        },
        [this](const std::function<void()>& reads) {
            // The lock lives until reads returns, so the references used inside it stay covered.
            const auto lock = m_keeper->readLock();
            reads();
        },
        this);
    // The compact form follows the same contract as the hash form: no lock taken here, and false
    // for an id that is gone.
    m_snapshots->setCompactWriter([this](qint64 id, QByteArray& blob) {
        const auto ref = m_keeper->infoRefNoLock(id);
        if (ref.isNull())
            return false;
        CompactDownloadRecords::write(blob, id, *ref.info());
        return true;
    });
    // One signal chained to another: what the sender emits goes out as this part's own message.
    connect(m_snapshots, &MirrorSnapshotSender::message, this, &QtAbstractLxIpcPart::sendLx);
    connect(m_keeper.data(), &AbstractDownloadsInfosKeeper::reseted, this, &LxIpcDownloadsInfosServer::onInfosReseted);
    connect(m_keeper.data(), &AbstractDownloadsInfosKeeper::added, this, &LxIpcDownloadsInfosServer::onInfosAdded);
    connect(m_keeper.data(), &AbstractDownloadsInfosKeeper::changed, this, &LxIpcDownloadsInfosServer::onInfosChanged);
    connect(m_keeper.data(), &AbstractDownloadsInfosKeeper::removed, this, &LxIpcDownloadsInfosServer::onInfosRemoved);
}

void LxIpcDownloadsInfosServer::processLx(QVariantHash hash)
{
    if (hash.value(QStringLiteral("reason")).toString() != QLatin1String("allInfos"))
        return;
    // Noted before the send, because send gets just the reason and the ids and sees nothing of the
    // request itself.
    m_snapshots->noteRequest(hash);
    sendSnapshot(QStringLiteral("allInfos"));
}

void LxIpcDownloadsInfosServer::sendSnapshot(const QString& reason)
{
    // The ids are collected first and the records are read later by the callbacks. An id removed
    // in between is reported there as missing.
    m_snapshots->send(reason, m_keeper->ids());
}

void LxIpcDownloadsInfosServer::sendInfos(const QString& reason, const QList<qint64>& ids)
{
    QVariantList list;
    list.reserve(ids.size());
    {
        // The inner block frees the lock before the messages are emitted, so receivers of sendLx
        // do not run under it.
        const auto lock = m_keeper->readLock();
        // Ids without a record are left out: for 4, 5 and 6 with 5 already removed, the list holds
        // 4 and 6.
        for (qint64 id : ids) {
            const auto ref = m_keeper->infoRefNoLock(id);
            if (!ref.isNull())
                list.append(recordWithId(*ref.info(), id));
        }
    }
    // A bulk change goes as several events of bounded size; every peer reads each alone.
    for (const QVariantList& part : MirrorSnapshotSender::split(std::move(list)))
        emit sendLx({{"name", name()}, {"reason", reason}, {"infos", part}});
}

// A reset keeper is sent as a full snapshot under its own reason, through the same sender as an
// answer.
void LxIpcDownloadsInfosServer::onInfosReseted()
{
    sendSnapshot(QStringLiteral("reseted"));
}

void LxIpcDownloadsInfosServer::onInfosAdded(const QList<qint64>& ids)
{
    sendInfos(QStringLiteral("added"), ids);
}

void LxIpcDownloadsInfosServer::onInfosChanged(const QList<qint64>& ids)
{
    sendInfos(QStringLiteral("changed"), ids);
}

// The records are gone by now, so the ids are all that is sent, in one message.
void LxIpcDownloadsInfosServer::onInfosRemoved(const QList<qint64>& ids)
{
    emit sendLx({{"name", name()}, {"reason", "removed"}, {"ids", idsToVariantList(ids)}});
}
