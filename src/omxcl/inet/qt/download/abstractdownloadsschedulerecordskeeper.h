#pragma once

#include <QObject>

// Which downloads have a schedule record. The scheduling subsystem keeps the
// records; the downloads core only asks whether one exists.
class AbstractDownloadsScheduleRecordsKeeper : public QObject
{
    Q_OBJECT

public:
    explicit AbstractDownloadsScheduleRecordsKeeper(QObject* parent = nullptr);
    ~AbstractDownloadsScheduleRecordsKeeper() override;

    // Takes the keeper's own lock.
    virtual bool contains(qint64 id) const = 0;
};
