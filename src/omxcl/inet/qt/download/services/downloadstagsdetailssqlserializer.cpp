/*
 * Mirrors the tag details keeper into a database table. The constructor fills the keeper from the
 * table and then listens; from there a changed or removed signal becomes one save or remove,
 * handed as a closure to the write helper.
 */
#include "downloadstagsdetailssqlserializer.h"

#include "inet/qt/download/manager/downloadstagsdetailskeeper.h"
#include "qt/misc/portablepathsmapper.h"

DownloadsTagsDetailsSqlSerializer::DownloadsTagsDetailsSqlSerializer(
    QSharedPointer<AbstractSqlDatabaseManager> database, QSharedPointer<DownloadsTagsDetailsKeeper> keeper,
    QSharedPointer<const PortablePathsMapper> mapper, QObject* parent)
    : QObject(parent), m_table(QSharedPointer<AbstractDownloadsTagsDetailsSqlTable>::create(std::move(database), std::move(mapper))), m_keeper(std::move(keeper))
{
    // Filled before the signals are connected, so that loading the rows does not write them back.
    m_keeper->reset(m_table->readAll());
    connect(m_keeper.data(), &DownloadsTagsDetailsKeeper::changed, this,
            &DownloadsTagsDetailsSqlSerializer::onDetailsChanged);
    connect(m_keeper.data(), &DownloadsTagsDetailsKeeper::removed, this,
            &DownloadsTagsDetailsSqlSerializer::onDetailsRemoved);
}

DownloadsTagsDetailsSqlSerializer::~DownloadsTagsDetailsSqlSerializer() = default;

void DownloadsTagsDetailsSqlSerializer::onDetailsChanged(int id)
{
    using Table = AbstractDownloadsTagsDetailsSqlTable;
    // The details are taken into the closure now, so a write that runs later saves them as they
    // were at this signal.
    AbstractSqlLaterWrites::write<Table>(m_writes.data(), m_table,
                                         [id, details = m_keeper->details(id)](Table& table) { return table.save(id, details); });
}

void DownloadsTagsDetailsSqlSerializer::onDetailsRemoved(int id)
{
    using Table = AbstractDownloadsTagsDetailsSqlTable;
    AbstractSqlLaterWrites::write<Table>(m_writes.data(), m_table, [id](Table& table) { return table.remove(id); });
}
