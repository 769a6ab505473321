/*
 * Declares a table class that reads all schedule records at once and saves or removes them singly
 * by download id. The two static methods give the table's name and columns to the base template.
 */
#pragma once

#include <QHash>
#include "inet/qt/download/downloadschedulerecord.h"
#include "qt/db/sqleasytablemanager.h"

// The table "downloadsScheduleRecords": the weekly window of each scheduled download.
class AbstractDownloadsScheduleRecordsSqlTable : public SqlEasyTableManager<AbstractDownloadsScheduleRecordsSqlTable>
{
public:
    explicit AbstractDownloadsScheduleRecordsSqlTable(QSharedPointer<AbstractSqlDatabaseManager> database);

    static QString sqlTableName();
    static Columns sqlTableColumns();

    QHash<qint64, DownloadScheduleRecord> readAll();
    bool save(qint64 downloadId, const DownloadScheduleRecord& record);
    bool remove(qint64 downloadId);
};
