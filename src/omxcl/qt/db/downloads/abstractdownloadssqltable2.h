#pragma once

#include <QList>
#include <QSharedPointer>
#include "inet/qt/download/manager/abstractdownloadpersistentinfo3.h"
#include "qt/db/sqleasytablemanager.h"

class PortablePathsMapper;

// The table "downloads2": what conversions made of a download's files.
class AbstractDownloadsSqlTable2 : public SqlEasyTableManager<AbstractDownloadsSqlTable2>
{
public:
    AbstractDownloadsSqlTable2(QSharedPointer<AbstractSqlDatabaseManager> database,
                               QSharedPointer<const PortablePathsMapper> mapper);

    static QString sqlTableName();
    static Columns sqlTableColumns();

    // The empty record when there is no row.
    AbstractDownloadPersistentInfo3 read(qint64 id);
    // Writes only the parts that `fields` selects; the other column keeps its value.
    bool save(qint64 id, const AbstractDownloadPersistentInfo3& info,
              quint64 fields = AbstractDownloadPersistentInfo3::AllFields);
    bool remove(const QList<qint64>& ids);

private:
    QByteArray partBlob(const AbstractDownloadPersistentInfo3::Part& part) const;
    AbstractDownloadPersistentInfo3::Part partFromBlob(const QByteArray& blob) const;
    // Paths relative to the part's folder ("./name") are kept as they are.
    QString mapped(const QString& path, bool toStored) const;

    QSharedPointer<const PortablePathsMapper> m_mapper;
};
