#pragma once

#include <QString>
#include <QVariantHash>

// A user interface's end of a mirror's snapshot: asks for it in batches and
// follows the run of batches that answers, so that a part takes each batch
// whole or not at all. An engine that answers in one message is read as before.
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
