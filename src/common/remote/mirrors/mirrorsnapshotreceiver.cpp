/*
 * Follows the batches that answer a snapshot request. The caller sends what request returns,
 * passes each message to check, stores the records of a First or Next batch, and then calls taken
 * to move the expected index on. check changes nothing itself, so a batch whose records fail to
 * read does not advance the run.
 */
#include "mirrorsnapshotreceiver.h"

namespace {
bool readNumber(const QVariantHash& message, const char* key, qint64* value)
{
    const QVariant v = message.value(QLatin1String(key));
    bool ok = false;
    *value = v.toLongLong(&ok);
    return v.isValid() && ok;
}
} // namespace

QVariantHash MirrorSnapshotReceiver::request(const QString& name, const QString& reason)
{
    // The new number makes batches of earlier requests fail the serial test in check.
    ++m_serial;
    m_nextBatch = -1;
    m_abandoned = false;
    return {{QStringLiteral("name"), name},
            {QStringLiteral("reason"), reason},
            {QStringLiteral("inBatches"), true},
            {QStringLiteral("recordsForm"), CompactDownloadRecords::Form},
            {QStringLiteral("snapshot"), m_serial}};
}

MirrorSnapshotReceiver::Step MirrorSnapshotReceiver::check(const QVariantHash& message, QString* why) const
{
    if (!message.contains(QStringLiteral("batch")))
        return Step::Whole;
    qint64 serial = 0;
    qint64 batch = 0;
    if (!readNumber(message, "snapshot", &serial) || !readNumber(message, "batch", &batch) || batch < 0 ||
        !message.contains(QStringLiteral("last"))) {
        *why = QStringLiteral("a batch without its snapshot number, index or end mark");
        return Step::Refused;
    }
    if (serial != m_serial)
        return Step::Ignored;
    // Batch 0 starts a run, also the engine's own "reseted" one, and a run the
    // engine began anew.
    if (batch == 0)
        return Step::First;
    if (batch == m_nextBatch)
        return Step::Next;
    // After abandon, later batches of the same run are passed over quietly; without a prior
    // abandon the same batch is refused as out of order.
    if (m_nextBatch < 0 && m_abandoned)
        return Step::Ignored;
    *why = m_nextBatch < 0 ? QStringLiteral("batch %1 came first").arg(batch)
                           : QStringLiteral("batch %1 came where %2 was due").arg(batch).arg(m_nextBatch);
    return Step::Refused;
}

bool MirrorSnapshotReceiver::taken(const QVariantHash& message)
{
    m_abandoned = false;
    if (message.value(QStringLiteral("last")).toBool()) {
        m_nextBatch = -1;
        return true;
    }
    // After batch 2 is taken, only batch 3 counts as Next.
    m_nextBatch = message.value(QStringLiteral("batch")).toLongLong() + 1;
    return false;
}

// Grants one retry, then refuses until onConnected clears the flag, so a peer that keeps sending
// bad batches cannot cause an endless loop of requests.
bool MirrorSnapshotReceiver::mayRetry()
{
    if (m_retried)
        return false;
    m_retried = true;
    return true;
}
