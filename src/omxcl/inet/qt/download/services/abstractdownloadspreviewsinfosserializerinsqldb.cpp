#include "abstractdownloadspreviewsinfosserializerinsqldb.h"

#include "abstractdownloadspreviewsinfoskeeper.h"

#include <QTimer>

AbstractDownloadsPreviewsInfosSerializerInSqlDb::AbstractDownloadsPreviewsInfosSerializerInSqlDb(
    QSharedPointer<AbstractDownloadsPreviewsInfosKeeper> keeper, QSharedPointer<AbstractSqlDatabaseManager> database,
    QObject* parent, int saveIntervalMs)
    : QObject(parent), m_keeper(std::move(keeper)), m_table(std::move(database)), m_timer(new QTimer(this))
{
    m_keeper->reset(m_table.readAll());
    connect(m_keeper.data(), &AbstractDownloadsPreviewsInfosKeeper::changed, this,
            &AbstractDownloadsPreviewsInfosSerializerInSqlDb::onChanged);
    connect(m_keeper.data(), &AbstractDownloadsPreviewsInfosKeeper::removed, this,
            &AbstractDownloadsPreviewsInfosSerializerInSqlDb::onRemoved);
    connect(m_timer, &QTimer::timeout, this, &AbstractDownloadsPreviewsInfosSerializerInSqlDb::saveAll);
    m_timer->start(saveIntervalMs);
}

AbstractDownloadsPreviewsInfosSerializerInSqlDb::~AbstractDownloadsPreviewsInfosSerializerInSqlDb()
{
    saveAll();
}

void AbstractDownloadsPreviewsInfosSerializerInSqlDb::onChanged(qlonglong id)
{
    m_pendingRemoved.remove(id);
    m_pendingChanged.insert(id);
}

void AbstractDownloadsPreviewsInfosSerializerInSqlDb::onRemoved(QList<qint64> ids)
{
    for (qint64 id : std::as_const(ids)) {
        m_pendingChanged.remove(id);
        m_pendingRemoved.insert(id);
    }
}

void AbstractDownloadsPreviewsInfosSerializerInSqlDb::saveAll()
{
    if (m_pendingChanged.isEmpty() && m_pendingRemoved.isEmpty())
        return;
    const bool inTransaction = m_pendingChanged.size() + m_pendingRemoved.size() >= 2 && m_table.beginTransaction();
    QList<std::pair<qint64, AbstractDownloadPreviewsInfo>> rows;
    rows.reserve(m_pendingChanged.size());
    for (qint64 id : std::as_const(m_pendingChanged))
        rows.append({id, m_keeper->info(id)});
    m_table.save(rows);
    for (qint64 id : std::as_const(m_pendingRemoved))
        m_table.remove(id);
    if (inTransaction)
        m_table.endTransaction(true);
    m_pendingChanged.clear();
    m_pendingRemoved.clear();
}
