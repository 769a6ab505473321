#pragma once

#include <QSharedPointer>
#include <QVariantHash>

#include "files/abstractuidownloadsscheduler.h"

class AbstractDownloadsScheduleRecordsKeeper;

// Schedules of an engine in another process: reads come from the mirror of
// its schedule records, which only the engine's reports change.
class RemoteUiDownloadsScheduler : public AbstractUiDownloadsScheduler
{
    Q_OBJECT
public:
    static QString name() { return QStringLiteral("uiDownloadsScheduler"); }

    explicit RemoteUiDownloadsScheduler(QSharedPointer<AbstractDownloadsScheduleRecordsKeeper> records,
                                        QObject* parent = nullptr);

    bool isScheduled(qlonglong downloadId) const override;
    int days(qlonglong downloadId) const override;
    int fromTime(qlonglong downloadId) const override;
    int toTime(qlonglong downloadId) const override;

public slots:
    void setSchedule(qlonglong downloadId, int days, int fromTime, int toTime) override;
    void removeSchedule(qlonglong downloadId) override;

signals:
    void sendRequest(QVariantHash hash);

private:
    QSharedPointer<AbstractDownloadsScheduleRecordsKeeper> m_records;
};
