/*
 * Keeps the schedule records by download id in a hash behind one mutex and announces changes by
 * signal. Writers change the hash inside a short locked block and emit after it: the mutex is not
 * recursive, so a directly connected slot that calls back in would otherwise deadlock.
 */
#include "inet/qt/download/abstractdownloadsschedulerecordskeeper.h"

#include "data/qt/qtunsharedcopy.h"
#include "qtapplogstream.h"

#define DSRK_LOG OMX_LOG(4, 0x2) << "[AbstractDownloadsScheduleRecordsKeeper]: "

AbstractDownloadsScheduleRecordsKeeper::AbstractDownloadsScheduleRecordsKeeper(QObject* parent) : QObject(parent)
{
}

AbstractDownloadsScheduleRecordsKeeper::~AbstractDownloadsScheduleRecordsKeeper() = default;

AbstractDownloadsScheduleRecordsKeeper::Records AbstractDownloadsScheduleRecordsKeeper::records() const
{
    QMutexLocker lock(&m_mutex);
    return qtUnsharedCopy(m_records);
}

bool AbstractDownloadsScheduleRecordsKeeper::contains(qint64 id) const
{
    QMutexLocker lock(&m_mutex);
    return m_records.contains(id);
}

bool AbstractDownloadsScheduleRecordsKeeper::isEmpty() const
{
    QMutexLocker lock(&m_mutex);
    return m_records.isEmpty();
}

DownloadScheduleRecord AbstractDownloadsScheduleRecordsKeeper::record(qint64 id) const
{
    QMutexLocker lock(&m_mutex);
    return m_records.value(id);
}

bool AbstractDownloadsScheduleRecordsKeeper::setRecord(qint64 id, const DownloadScheduleRecord& record)
{
    // A window that never opens would take the download's permission to start away.
    if (!record.isValid()) {
        DSRK_LOG << "refusing the invalid schedule of download #" << id << ": days " << record.days << ", from "
                 << record.fromTime << ", to " << record.toTime;
        return false;
    }
    bool isNew = false;
    {
        QMutexLocker lock(&m_mutex);
        const auto it = m_records.constFind(id);
        if (it != m_records.cend() && *it == record)
            return true;
        // Must be settled before insert(), which may rehash and leave the iterator invalid. It
        // also has to happen under the same lock, or another thread could add the id in between.
        isNew = it == m_records.cend();
        m_records.insert(id, record);
    }
    if (isNew)
        emit added(id);
    else
        emit changed(id);
    return true;
}

void AbstractDownloadsScheduleRecordsKeeper::remove(qint64 id)
{
    {
        QMutexLocker lock(&m_mutex);
        // An id without a record ends here, so removed() is emitted only for a record that was
        // really there.
        if (!m_records.remove(id))
            return;
    }
    emit removed(id);
}

void AbstractDownloadsScheduleRecordsKeeper::setRecords(const Records& records)
{
    // The filtered copy is built before locking, so checking and logging do not hold up other
    // threads; the lock covers only the replacement.
    Records valid;
    valid.reserve(records.size());
    for (auto it = records.cbegin(); it != records.cend(); ++it) {
        if (it.value().isValid())
            valid.insert(it.key(), it.value());
        else
            DSRK_LOG << "leaving out the invalid schedule of download #" << it.key();
    }
    {
        QMutexLocker lock(&m_mutex);
        m_records = std::move(valid);
    }
    emit reseted();
}
