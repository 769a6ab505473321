#pragma once

#include "qt/db/abstractsqllaterwrites.h"
#include "qt/db/downloads/abstractdownloadstagsdetailssqltable.h"

#include <QObject>
#include <QSharedPointer>

class AbstractSqlDatabaseManager;
class DownloadsTagsDetailsKeeper;
class PortablePathsMapper;

// Loads the tags' details into the keeper once and writes each later change
// back to "downloadsTagsDetails", in this object's thread.
class DownloadsTagsDetailsSqlSerializer : public QObject
{
    Q_OBJECT

public:
    // The mapper may be null: folders are then stored as they are.
    DownloadsTagsDetailsSqlSerializer(QSharedPointer<AbstractSqlDatabaseManager> database,
                                      QSharedPointer<DownloadsTagsDetailsKeeper> keeper,
                                      QSharedPointer<const PortablePathsMapper> mapper, QObject* parent = nullptr);
    ~DownloadsTagsDetailsSqlSerializer() override;

    // From then on its rows are written through `writes`, never waited for.
    void setLaterWrites(QSharedPointer<AbstractSqlLaterWrites> writes) { m_writes = std::move(writes); }

private slots:
    void onDetailsChanged(int id);
    void onDetailsRemoved(int id);

private:
    // Shared with the writes handed over.
    QSharedPointer<AbstractDownloadsTagsDetailsSqlTable> m_table;
    QSharedPointer<AbstractSqlLaterWrites> m_writes;
    QSharedPointer<DownloadsTagsDetailsKeeper> m_keeper;
};
