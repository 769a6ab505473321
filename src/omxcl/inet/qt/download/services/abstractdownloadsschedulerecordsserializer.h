#pragma once

#include "qt/db/abstractsqllaterwrites.h"
#include "qt/db/downloads/abstractdownloadsschedulerecordssqltable.h"

#include <QObject>
#include <QSet>
#include <QSharedPointer>
#include <QTimer>

class AbstractDownloadsScheduleRecordsKeeper;

// Loads the schedule records from "downloadsScheduleRecords" into the keeper
// at construction and writes the keeper's changes back, batched: one write
// about a second after the first change. Network thread.
class AbstractDownloadsScheduleRecordsSerializer : public QObject
{
    Q_OBJECT
public:
    AbstractDownloadsScheduleRecordsSerializer(QSharedPointer<AbstractSqlDatabaseManager> database,
                                               QSharedPointer<AbstractDownloadsScheduleRecordsKeeper> keeper,
                                               QObject* parent = nullptr);
    ~AbstractDownloadsScheduleRecordsSerializer() override;

    QTimer& saveTimer() { return m_saveTimer; }
    // From then on its rows are written through `writes`, never waited for.
    void setLaterWrites(QSharedPointer<AbstractSqlLaterWrites> writes) { m_writes = std::move(writes); }

public slots:
    void saveAll();
    void onAdded(qlonglong id);
    void onChanged(qlonglong id);
    void onRemoved(qlonglong id);

private:
    void scheduleSave();

    // Shared with the writes handed over.
    QSharedPointer<AbstractDownloadsScheduleRecordsSqlTable> m_table;
    QSharedPointer<AbstractSqlLaterWrites> m_writes;
    QSharedPointer<AbstractDownloadsScheduleRecordsKeeper> m_keeper;
    QSet<qint64> m_toSave;
    QSet<qint64> m_toRemove;
    bool m_saveScheduled = false;
    QTimer m_saveTimer;
};
