#pragma once

#include "inet/qt/download/manager/abstractdownloadsserializer.h"
#include "qt/db/downloads/abstractdownloadssqltable.h"

#include <QSet>

class AbstractSqlDatabaseManager;
class PortablePathsMapper;

// The serializer over the table "downloads".
class AbstractDownloadsSqlSerializer : public AbstractDownloadsSerializer
{
    Q_OBJECT
public:
    AbstractDownloadsSqlSerializer(QSharedPointer<AbstractDownloadsInfosKeeper> infos,
                                   QSharedPointer<AbstractSqlDatabaseManager> database,
                                   QSharedPointer<const PortablePathsMapper> mapper, QObject* parent = nullptr);
    ~AbstractDownloadsSqlSerializer() override;

    // Rows whose delete failed; retried at every save until it works.
    QSet<qint64> failedRemovals() const { return m_failedRemovals; }

public slots:
    void loadAll() override;

protected:
    void saveInfos(QList<qint64> ids) override;
    void removeInfos(QList<qint64> ids) override;

private:
    void retryFailedRemovals();

    AbstractDownloadsSqlTable m_table;
    QSet<qint64> m_failedRemovals;
};
