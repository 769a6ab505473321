#pragma once

#include "inet/qt/download/downloadschedulerecord.h"

#include <QHash>
#include <QMutex>
#include <QObject>

// The weekly schedule record of every scheduled download. Every operation
// may be called from any thread; the signals follow once the lock is
// released, in the calling thread.
class AbstractDownloadsScheduleRecordsKeeper : public QObject
{
    Q_OBJECT

public:
    using Records = QHash<qint64, DownloadScheduleRecord>;

    explicit AbstractDownloadsScheduleRecordsKeeper(QObject* parent = nullptr);
    ~AbstractDownloadsScheduleRecordsKeeper() override;

    Records records() const;
    virtual bool contains(qint64 id) const;
    bool isEmpty() const;
    // All zeros when the download has none.
    DownloadScheduleRecord record(qint64 id) const;

    // An invalid record (days outside 1-127, a time outside 0-1440) is
    // refused and logged: false. An equal record changes nothing.
    bool setRecord(qint64 id, const DownloadScheduleRecord& record);
    void remove(qint64 id);
    // Invalid records are left out and logged; reseted() follows always.
    void setRecords(const Records& records);

signals:
    void reseted();
    void added(qlonglong id);
    void changed(qlonglong id);
    void removed(qlonglong id);

private:
    mutable QMutex m_mutex;
    Records m_records;
};
