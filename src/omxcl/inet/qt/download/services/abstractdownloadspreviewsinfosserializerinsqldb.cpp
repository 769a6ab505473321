/*
 * Mirrors the keeper's map in a database table. Construction loads the table into the keeper;
 * afterwards the keeper's signals only collect ids in two pending sets and start a timer. saveAll
 * reads the current records for those ids, hands one batch of saves and removals to the write
 * helper and empties the sets.
 */
#include "abstractdownloadspreviewsinfosserializerinsqldb.h"

#include "abstractdownloadspreviewsinfoskeeper.h"

#include <QTimer>

#include <algorithm>

AbstractDownloadsPreviewsInfosSerializerInSqlDb::AbstractDownloadsPreviewsInfosSerializerInSqlDb(
    QSharedPointer<AbstractDownloadsPreviewsInfosKeeper> keeper, QSharedPointer<AbstractSqlDatabaseManager> database,
    QObject* parent, int saveIntervalMs)
    : QObject(parent), m_keeper(std::move(keeper)), m_table(QSharedPointer<AbstractDownloadsPreviewsInfosSqlTable>::create(std::move(database))), m_timer(new QTimer(this))
{
    // Loading emits reseted, which is not connected here, so the rows just read are not queued to
    // be written back.
    m_keeper->reset(m_table->readAll());
    connect(m_keeper.data(), &AbstractDownloadsPreviewsInfosKeeper::changed, this,
            &AbstractDownloadsPreviewsInfosSerializerInSqlDb::onChanged);
    connect(m_keeper.data(), &AbstractDownloadsPreviewsInfosKeeper::removed, this,
            &AbstractDownloadsPreviewsInfosSerializerInSqlDb::onRemoved);
    connect(m_timer, &QTimer::timeout, this, &AbstractDownloadsPreviewsInfosSerializerInSqlDb::saveAll);
    // Started by the first change and stopped by a save: an idle engine has nothing to write.
    m_timer->setInterval(saveIntervalMs);
}

AbstractDownloadsPreviewsInfosSerializerInSqlDb::~AbstractDownloadsPreviewsInfosSerializerInSqlDb()
{
    saveAll();
}

void AbstractDownloadsPreviewsInfosSerializerInSqlDb::onChanged(QList<qint64> ids)
{
    for (qint64 id : std::as_const(ids)) {
        // An id is in at most one pending set, and the latest event decides: changed, removed,
        // changed again leaves it only among the changed.
        m_pendingRemoved.remove(id);
        m_pendingChanged.insert(id);
    }
    // A running timer is not restarted, so steady changes cannot put off the save: with 10000 ms,
    // changes at 0 s and 9 s are both written at about 10 s.
    if (!ids.isEmpty() && !m_timer->isActive())
        m_timer->start();
}

void AbstractDownloadsPreviewsInfosSerializerInSqlDb::onRemoved(QList<qint64> ids)
{
    for (qint64 id : std::as_const(ids)) {
        m_pendingChanged.remove(id);
        m_pendingRemoved.insert(id);
    }
    if (!ids.isEmpty() && !m_timer->isActive())
        m_timer->start();
}

void AbstractDownloadsPreviewsInfosSerializerInSqlDb::saveAll()
{
    m_timer->stop();
    if (m_pendingChanged.isEmpty() && m_pendingRemoved.isEmpty())
        return;
    // In the ids' order: a first pass writes a row for every finished download,
    // and rows in a set's order touch a different page of the table each.
    QList<qint64> changedIds(m_pendingChanged.cbegin(), m_pendingChanged.cend());
    std::sort(changedIds.begin(), changedIds.end());
    QList<std::pair<qint64, AbstractDownloadPreviewsInfo>> rows;
    rows.reserve(changedIds.size());
    // Records are fetched now, not when the change was signalled, so several changes to one id
    // become a single row with the latest values.
    m_keeper->readEach(changedIds, [&rows](qint64 id, const AbstractDownloadPreviewsInfo& info) {
        rows.append({id, info});
    });
    QList<qint64> removedIds(m_pendingRemoved.cbegin(), m_pendingRemoved.cend());
    std::sort(removedIds.begin(), removedIds.end());
    using Table = AbstractDownloadsPreviewsInfosSqlTable;
    // Rows and ids are captured by value because the write may run later, when the pending sets
    // are already cleared.
    AbstractSqlLaterWrites::write<Table>(m_writes.data(), m_table, [rows, removedIds](Table& table) {
        // A single operation gets no explicit transaction; one row plus one removal makes two and
        // asks for it. If it cannot be opened, the operations still run without it.
        const bool inTransaction = rows.size() + removedIds.size() >= 2 && table.beginTransaction();
        bool ok = rows.isEmpty() || table.save(rows);
        // The call stands left of && so that a removal is attempted even after an earlier failure.
        for (qint64 id : removedIds)
            ok = table.remove(id) && ok;
        if (inTransaction)
            ok = table.endTransaction(true) && ok;
        return ok;
    });
    m_pendingChanged.clear();
    m_pendingRemoved.clear();
}
