#pragma once

#include <QObject>
#include <QSharedPointer>

class AbstractAppStartScheduler;
class AbstractDownloadsScheduleRecordsClosestGoOffTimeCalculator;

// Keeps the application's start task on the closest schedule window, or
// cancels it once no window is left. Network thread.
class AppStartSchedulerByDownloadsScheduler : public QObject
{
    Q_OBJECT
public:
    AppStartSchedulerByDownloadsScheduler(
        QSharedPointer<AbstractAppStartScheduler> appStartScheduler,
        QSharedPointer<AbstractDownloadsScheduleRecordsClosestGoOffTimeCalculator> calculator,
        QObject* parent = nullptr);

    static QString taskId() { return QStringLiteral("downloadsScheduler"); }

public slots:
    void onClosestGoOffTimeChanged();

private:
    QSharedPointer<AbstractAppStartScheduler> m_appStartScheduler;
    QSharedPointer<AbstractDownloadsScheduleRecordsClosestGoOffTimeCalculator> m_calculator;
};
