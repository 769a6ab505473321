#pragma once

#include "inet/qt/download/compactdownloadrecords.h"
#include "mirrorrecordsreader.h"

#include <QList>
#include <QString>
#include <QVariantHash>
#include <utility>

// A user interface's end of a mirror's snapshot: asks for it in batches and
// follows the run of batches that answers, so that a part takes each batch
// whole or not at all. An engine that answers in one message, or with records
// in their key/value form, is read as before.
class MirrorSnapshotReceiver
{
public:
    enum class Step {
        Whole,   // the one-message form
        First,   // batch 0 of the snapshot asked for: it replaces the mirror's records
        Next,    // the batch that follows the last one taken
        Ignored, // a batch of a snapshot no longer asked for
        Refused  // out of order or without its keys: `why` says which
    };

    // A new request; batches of earlier requests are ignored from now on.
    QVariantHash request(const QString& name, const QString& reason);
    Step check(const QVariantHash& message, QString* why) const;
    // A batch's records, in the compact form it names or as a list of maps
    // under `listKey`; false, with `why`, unless every record reads.
    template <typename Info>
    static bool readRecords(const QVariantHash& message, const QString& listKey,
                            Info (*fromHash)(const QVariantHash&), QList<std::pair<qint64, Info>>* records,
                            QString* why);
    // After the part took a First or Next batch; true when it was the last.
    bool taken(const QVariantHash& message);
    // A snapshot is half taken: its first batch is in, its last is not.
    bool inProgress() const { return m_nextBatch > 0; }
    // The run was cut or refused: its other batches are ignored.
    void abandon()
    {
        m_nextBatch = -1;
        m_abandoned = true;
    }
    // One new request per connection after a refused batch.
    bool mayRetry();
    void onConnected() { m_retried = false; }

private:
    qint64 m_serial = 0;
    qint64 m_nextBatch = -1;
    bool m_abandoned = false;
    bool m_retried = false;
};

template <typename Info>
bool MirrorSnapshotReceiver::readRecords(const QVariantHash& message, const QString& listKey,
                                         Info (*fromHash)(const QVariantHash&),
                                         QList<std::pair<qint64, Info>>* records, QString* why)
{
    records->clear();
    const QVariant form = message.value(QStringLiteral("recordsForm"));
    if (!form.isValid()) {
        QList<std::pair<qint64, QVariantHash>> hashes;
        if (!readRecordsStrictly(message.value(listKey), &hashes, why))
            return false;
        records->reserve(hashes.size());
        for (const auto& [id, hash] : hashes)
            records->append({id, fromHash(hash)});
        return true;
    }
    bool ok = false;
    if (form.toInt(&ok) != CompactDownloadRecords::Form || !ok) {
        *why = QStringLiteral("its records are in form %1, which this client does not read").arg(form.toString());
        return false;
    }
    const QVariant blob = message.value(QStringLiteral("records"));
    if (blob.metaType().id() != QMetaType::QByteArray) {
        *why = QStringLiteral("its records are no byte string");
        return false;
    }
    return CompactDownloadRecords::read(blob.toByteArray(), records, why);
}
