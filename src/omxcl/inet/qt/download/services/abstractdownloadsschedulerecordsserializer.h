#pragma once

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

public slots:
    void saveAll();
    void onAdded(qlonglong id);
    void onChanged(qlonglong id);
    void onRemoved(qlonglong id);

private:
    void scheduleSave();

    AbstractDownloadsScheduleRecordsSqlTable m_table;
    QSharedPointer<AbstractDownloadsScheduleRecordsKeeper> m_keeper;
    QSet<qint64> m_toSave;
    QSet<qint64> m_toRemove;
    bool m_saveScheduled = false;
    QTimer m_saveTimer;
};
