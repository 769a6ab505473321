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

signals:
    // Emitted after the keeper's lock is released; the user interface's
    // information objects follow them.
    void reseted();
    void added(qint64 id);
    void changed(qint64 id);
    void removed(qint64 id);
};
