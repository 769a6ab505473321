/*
 * Turns a list of download ids into snapshot messages: one message for a peer that did not ask for
 * batches, otherwise a run of messages bounded in count and size. noteRequest() picks the form
 * from the peer's request, so it has to come before send(). send() sorts the ids and makes the
 * first batch at once; sendNextBatch() then posts itself until m_next has passed the last id. Each
 * batch reads its records through the given reader or writer under the given lock.
 */
#include "mirrorsnapshotsender.h"

#include "inet/qt/download/compactdownloadrecords.h"

#include <QMetaObject>
#include <QStringList>
#include <QUrl>
#include <algorithm>

namespace {
// A type's tag, a length or a small number: at most nine bytes in CBOR, five
// in QDataStream.
constexpr qint64 SnapshotHeadBytes = 9;

// UTF-16 in QDataStream, up to three bytes per unit in CBOR's UTF-8.
qint64 textBound(qsizetype units)
{
    // Three bytes a unit also covers surrogate pairs, which take four UTF-8 bytes for two units.
    // Twenty units give 9 + 3 * 20 = 69.
    return SnapshotHeadBytes + 3 * qint64(units);
}
} // namespace

MirrorSnapshotSender::MirrorSnapshotSender(QString name, QString listKey, Reader reader, Locked locked,
                                           QObject* parent)
    : QObject(parent), m_name(std::move(name)), m_listKey(std::move(listKey)), m_reader(std::move(reader)),
      m_locked(std::move(locked))
{
}

void MirrorSnapshotSender::noteRequest(const QVariantHash& request)
{
    // Missing keys read as false and 0, which leaves the peer on the single message. The compact
    // writer has to be set by now, because m_compact is settled here and not looked at again in
    // send().
    m_inBatches = request.value(QStringLiteral("inBatches")).toBool();
    m_serial = request.value(QStringLiteral("snapshot")).toLongLong();
    // A client names the newest form it reads; this end writes only its own.
    m_compact = m_inBatches && m_compactWriter &&
                request.value(QStringLiteral("recordsForm")).toInt() >= CompactDownloadRecords::Form;
}

void MirrorSnapshotSender::send(const QString& reason, QList<qint64> ids)
{
    std::sort(ids.begin(), ids.end());
    // Raised for the single message too, so a batch still queued from an earlier run finds another
    // number and stops.
    ++m_run;
    if (!m_inBatches) {
        QVariantList records;
        records.reserve(ids.size());
        m_locked([&] {
            QVariantHash record;
            for (qint64 id : ids) {
                if (m_reader(id, &record))
                    records.append(std::move(record));
            }
        });
        emit message({{QStringLiteral("name"), m_name}, {QStringLiteral("reason"), reason}, {m_listKey, records}});
        return;
    }
    m_reason = reason;
    m_pending = std::move(ids);
    m_next = 0;
    m_batch = 0;
    sendNextBatch(m_run);
}

void MirrorSnapshotSender::sendNextBatch(quint64 run)
{
    if (run != m_run)
        return;
    QVariantHash batch{{QStringLiteral("name"), m_name},
                       {QStringLiteral("reason"), m_reason},
                       {QStringLiteral("snapshot"), m_serial},
                       {QStringLiteral("batch"), m_batch}};
    if (m_compact) {
        QByteArray blob;
        nextCompactBatch(&blob);
        batch.insert(QStringLiteral("recordsForm"), CompactDownloadRecords::Form);
        batch.insert(QStringLiteral("records"), blob);
    } else {
        batch.insert(m_listKey, nextRecords());
    }
    // Ids found gone count as passed. An empty id list gives 0 >= 0, so the peer still gets one
    // empty batch marked as last and can finish its snapshot.
    const bool last = m_next >= m_pending.size();
    batch.insert(QStringLiteral("last"), last);
    emit message(batch);
    ++m_batch;
    if (last) {
        m_pending.clear();
        return;
    }
    QMetaObject::invokeMethod(this, [this, run] { sendNextBatch(run); }, Qt::QueuedConnection);
}

QVariantList MirrorSnapshotSender::nextRecords()
{
    QVariantList records;
    qint64 bytes = 0;
    // The lock is held for one batch, not for the whole run, so other threads get their turn
    // between batches.
    m_locked([&] {
        QVariantHash record;
        while (m_next < m_pending.size() && records.size() < maxBatchRecords) {
            if (!m_reader(m_pending.at(m_next), &record)) {
                ++m_next;
                continue;
            }
            const qint64 size = wireSizeBound(record);
            // That record starts the next batch, read anew then.
            if (!records.isEmpty() && bytes + size > maxBatchBytes)
                break;
            records.append(std::move(record));
            bytes += size;
            ++m_next;
        }
    });
    return records;
}

qsizetype MirrorSnapshotSender::nextCompactBatch(QByteArray* blob)
{
    *blob = CompactDownloadRecords::begin();
    qsizetype count = 0;
    qsizetype overflowAt = -1;
    m_locked([&] {
        while (m_next < m_pending.size() && count < maxBatchRecords) {
            // A compact record's size is known only once it is written, so the length before it is
            // kept to cut it off again.
            const qsizetype before = blob->size();
            // A writer that returns false must have appended nothing, since the blob is not cut
            // back here.
            if (!m_compactWriter(m_pending.at(m_next), *blob)) {
                ++m_next;
                continue;
            }
            // That record starts the next batch, written anew then.
            if (count > 0 && blob->size() > maxBatchBytes) {
                overflowAt = before;
                break;
            }
            ++count;
            ++m_next;
        }
    });
    if (overflowAt >= 0)
        blob->truncate(overflowAt);
    CompactDownloadRecords::setCount(*blob, quint32(count));
    return count;
}

QList<QVariantList> MirrorSnapshotSender::split(QVariantList records)
{
    QList<QVariantList> batches;
    QVariantList batch;
    qint64 bytes = 0;
    for (QVariant& record : records) {
        const qint64 size = wireSizeBound(record);
        // The batch is closed before a record that would break a bound. With small records, 12001
        // of them become lists of 5000, 5000 and 2001.
        if (!batch.isEmpty() && (batch.size() >= maxBatchRecords || bytes + size > maxBatchBytes)) {
            batches.append(std::move(batch));
            batch = QVariantList();
            bytes = 0;
        }
        batch.append(std::move(record));
        bytes += size;
    }
    // An empty list is still one message.
    if (!batch.isEmpty() || batches.isEmpty())
        batches.append(std::move(batch));
    return batches;
}

// Adds up nested values recursively. A hash holding one number under "id" gives 9 for itself, 9 +
// 6 for the key and 18 for the number, 42 in all. A type without its own case counts as 18 bytes,
// so a larger one needs a case here or the bound no longer holds.
qint64 MirrorSnapshotSender::wireSizeBound(const QVariant& value)
{
    switch (value.metaType().id()) {
    case QMetaType::QString:
        return textBound(value.toString().size());
    case QMetaType::QByteArray:
        return SnapshotHeadBytes + value.toByteArray().size();
    case QMetaType::QStringList: {
        qint64 n = SnapshotHeadBytes;
        for (const QString& s : value.toStringList())
            n += textBound(s.size());
        return n;
    }
    case QMetaType::QUrl:
        return SnapshotHeadBytes + textBound(value.toUrl().toEncoded().size());
    case QMetaType::QUuid:
        return textBound(38);
    case QMetaType::QDateTime:
    case QMetaType::QDate:
    case QMetaType::QTime:
        // CBOR's ISO text with its tag; QDataStream's day, time and zone.
        return textBound(40);
    case QMetaType::QVariantList: {
        qint64 n = SnapshotHeadBytes;
        for (const QVariant& v : value.toList())
            n += wireSizeBound(v);
        return n;
    }
    case QMetaType::QVariantHash: {
        const QVariantHash hash = value.toHash();
        qint64 n = SnapshotHeadBytes;
        for (auto it = hash.cbegin(); it != hash.cend(); ++it)
            n += textBound(it.key().size()) + wireSizeBound(it.value());
        return n;
    }
    case QMetaType::QVariantMap: {
        const QVariantMap map = value.toMap();
        qint64 n = SnapshotHeadBytes;
        for (auto it = map.cbegin(); it != map.cend(); ++it)
            n += textBound(it.key().size()) + wireSizeBound(it.value());
        return n;
    }
    default:
        // Numbers, flags and the empty value.
        return 2 * SnapshotHeadBytes;
    }
}
