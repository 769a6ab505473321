#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QVariantHash>
#include <QVariantList>
#include <functional>


// The engine's end of a mirror's snapshot. A user interface that asks with
// "inBatches" gets the records as a run of bounded messages ("batch" from 0,
// "last" on the final one, its "snapshot" number echoed), one per turn of the
// event loop, so the socket sends each while the next is made and the thread
// keeps answering; any other peer gets the one message it has always read.
// A part with a compact writer sends each batch's records as one byte string
// to a user interface that names the compact form, maps to any other.
class MirrorSnapshotSender : public QObject
{
    Q_OBJECT
public:
    static constexpr int maxBatchRecords = 5000;
    // Of the estimate below, which is above either framing's size, or of the
    // compact bytes themselves, so that a batch stays well under the 32 MiB a
    // message may take.
    static constexpr qint64 maxBatchBytes = 16 * 1024 * 1024;

    // The current form of a download's record; false once it is gone.
    using Reader = std::function<bool(qint64 id, QVariantHash* record)>;
    // Runs `reads` under whatever lock the records need.
    using Locked = std::function<void(const std::function<void()>& reads)>;

    // Writes a download's id and record in the compact form; false once it is gone.
    using CompactWriter = std::function<bool(qint64 id, QByteArray& blob)>;

    MirrorSnapshotSender(QString name, QString listKey, Reader reader, Locked locked, QObject* parent = nullptr);

    // A part whose records have a compact form sends it to a peer that names it.
    void setCompactWriter(CompactWriter writer) { m_compactWriter = std::move(writer); }

    // Notes whether this connection's peer takes snapshots in batches.
    void noteRequest(const QVariantHash& request);
    bool peerTakesBatches() const { return m_inBatches; }
    bool peerTakesCompactRecords() const { return m_compact; }

    // Sends the records of `ids` under `reason`, replacing a run in progress.
    // A record is read when its batch is made, so each batch is current and an
    // event sent between two batches is never undone by a later one.
    void send(const QString& reason, QList<qint64> ids);

    // Cuts records into lists bounded in count and size; a record larger than
    // the bound travels alone.
    static QList<QVariantList> split(QVariantList records);
    // At least the bytes a value takes as QDataStream and as CBOR.
    static qint64 wireSizeBound(const QVariant& value);

signals:
    void message(const QVariantHash& hash);

private:
    void sendNextBatch(quint64 run);
    QVariantList nextRecords();
    // The next batch's records as one byte string; returns their count.
    qsizetype nextCompactBatch(QByteArray* blob);

    QString m_name;
    QString m_listKey;
    Reader m_reader;
    Locked m_locked;
    CompactWriter m_compactWriter;
    bool m_inBatches = false;
    bool m_compact = false;
    qint64 m_serial = 0;
    quint64 m_run = 0;
    QString m_reason;
    QList<qint64> m_pending;
    qsizetype m_next = 0;
    qint64 m_batch = 0;
};
