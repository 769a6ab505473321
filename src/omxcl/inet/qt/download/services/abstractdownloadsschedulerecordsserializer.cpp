/*
 * Loads the schedule records from their table into the keeper once, at construction, then follows
 * the keeper's signals to write changes back. Signals only note ids in m_toSave or m_toRemove and
 * start a one-second timer; saveAll() then reads the current records and hands over a single
 * batch. An id is in at most one of the two sets, so the order of saves and removals within a
 * batch does not matter.
 */
#include "abstractdownloadsschedulerecordsserializer.h"

#include "inet/qt/download/abstractdownloadsschedulerecordskeeper.h"
#include "qtapplogstream.h"

#define DSRS_LOG OMX_LOG(4, 0x2) << "[AbstractDownloadsScheduleRecordsSerializer]: "

AbstractDownloadsScheduleRecordsSerializer::AbstractDownloadsScheduleRecordsSerializer(
    QSharedPointer<AbstractSqlDatabaseManager> database, QSharedPointer<AbstractDownloadsScheduleRecordsKeeper> keeper,
    QObject* parent)
    : QObject(parent), m_table(QSharedPointer<AbstractDownloadsScheduleRecordsSqlTable>::create(std::move(database))), m_keeper(std::move(keeper))
{
    m_saveTimer.setSingleShot(true);
    m_saveTimer.setInterval(1000);
    connect(&m_saveTimer, &QTimer::timeout, this, &AbstractDownloadsScheduleRecordsSerializer::saveAll);

    AbstractDownloadsScheduleRecordsKeeper::Records records = m_table->readAll();
    // A damaged or foreign row would never open its window and so stop its
    // download for good: it goes, with a line in the log.
    for (auto it = records.begin(); it != records.end();) {
        if (it.value().isValid()) {
            ++it;
            continue;
        }
        DSRS_LOG << "removing the invalid schedule row of download #" << it.key() << ": days " << it.value().days
                 << ", from " << it.value().fromTime << ", to " << it.value().toTime;
        m_table->remove(it.key());
        it = records.erase(it);
    }
    // Filled before the signals are connected, so the rows just read are not noted as changes and
    // written back.
    m_keeper->setRecords(records);

    connect(m_keeper.data(), &AbstractDownloadsScheduleRecordsKeeper::added, this,
            &AbstractDownloadsScheduleRecordsSerializer::onAdded);
    connect(m_keeper.data(), &AbstractDownloadsScheduleRecordsKeeper::changed, this,
            &AbstractDownloadsScheduleRecordsSerializer::onChanged);
    connect(m_keeper.data(), &AbstractDownloadsScheduleRecordsKeeper::removed, this,
            &AbstractDownloadsScheduleRecordsSerializer::onRemoved);
}

AbstractDownloadsScheduleRecordsSerializer::~AbstractDownloadsScheduleRecordsSerializer()
{
    // Hands over what was noted since the last batch and would otherwise be lost with the timer.
    saveAll();
}

void AbstractDownloadsScheduleRecordsSerializer::onAdded(qlonglong id)
{
    // Removed and added again within one second, an id ends up only in m_toSave: its row is saved
    // and not deleted.
    m_toRemove.remove(id);
    m_toSave.insert(id);
    scheduleSave();
}

void AbstractDownloadsScheduleRecordsSerializer::onChanged(qlonglong id)
{
    // A pending removal wins over a late change; only onAdded() takes it back.
    if (m_toRemove.contains(id))
        return;
    m_toSave.insert(id);
    scheduleSave();
}

void AbstractDownloadsScheduleRecordsSerializer::onRemoved(qlonglong id)
{
    m_toSave.remove(id);
    m_toRemove.insert(id);
    scheduleSave();
}

void AbstractDownloadsScheduleRecordsSerializer::scheduleSave()
{
    // The running timer is not restarted, so a steady stream of changes cannot put the write off.
    // Changes at 0 s and 0.9 s both go out at 1 s.
    if (m_saveScheduled)
        return;
    m_saveScheduled = true;
    m_saveTimer.start();
}

void AbstractDownloadsScheduleRecordsSerializer::saveAll()
{
    m_saveScheduled = false;
    // A direct call, such as the destructor's, may come while the timer still runs.
    m_saveTimer.stop();
    if (m_toSave.isEmpty() && m_toRemove.isEmpty())
        return;
    // Emptied before the write, so ids noted from here on gather for the next batch.
    const QSet<qint64> toSave = std::exchange(m_toSave, {});
    const QSet<qint64> toRemove = std::exchange(m_toRemove, {});
    // Taken now: the write may run later, in another thread.
    QList<std::pair<qint64, DownloadScheduleRecord>> saves;
    QList<qint64> removals(toRemove.cbegin(), toRemove.cend());
    for (qint64 id : toSave) {
        // Gone from the keeper meanwhile: a row of zeros would be no schedule.
        if (m_keeper->contains(id))
            saves.append({id, m_keeper->record(id)});
        else
            removals.append(id);
    }
    using Table = AbstractDownloadsScheduleRecordsSqlTable;
    // The lists are captured by value and the table is shared, so the write does not depend on
    // this object's sets or on the keeper.
    AbstractSqlLaterWrites::write<Table>(m_writes.data(), m_table, [saves, removals](Table& table) {
        // If no transaction could be begun, the rows are still written, and none is ended below.
        const bool inTransaction = table.beginTransaction();
        bool ok = true;
        // The call stands before "&& ok" on purpose: the other way round, the first failure would
        // skip the remaining rows.
        for (const auto& [id, record] : saves)
            ok = table.save(id, record) && ok;
        for (qint64 id : removals)
            ok = table.remove(id) && ok;
        if (inTransaction)
            ok = table.endTransaction(true) && ok;
        return ok;
    });
}
