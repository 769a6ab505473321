#pragma once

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

private slots:
    void onDetailsChanged(int id);
    void onDetailsRemoved(int id);

private:
    AbstractDownloadsTagsDetailsSqlTable m_table;
    QSharedPointer<DownloadsTagsDetailsKeeper> m_keeper;
};
