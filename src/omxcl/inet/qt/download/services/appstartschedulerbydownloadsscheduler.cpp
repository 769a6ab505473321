/*
 * Hands the calculator's closest time to the application start scheduler under one fixed task id,
 * at construction and after each change. The signal is just a prompt: the slot reads the time
 * itself, so it may be called at any moment.
 */
#include "appstartschedulerbydownloadsscheduler.h"

#include "abstractappstartscheduler.h"
#include "abstractdownloadsschedulerecordsclosestgoofftimecalculator.h"
#include "qtapplogstream.h"

AppStartSchedulerByDownloadsScheduler::AppStartSchedulerByDownloadsScheduler(
    QSharedPointer<AbstractAppStartScheduler> appStartScheduler,
    QSharedPointer<AbstractDownloadsScheduleRecordsClosestGoOffTimeCalculator> calculator, QObject* parent)
    : QObject(parent), m_appStartScheduler(std::move(appStartScheduler)), m_calculator(std::move(calculator))
{
    connect(m_calculator.data(), &AbstractDownloadsScheduleRecordsClosestGoOffTimeCalculator::closestTimeChanged, this,
            &AppStartSchedulerByDownloadsScheduler::onClosestGoOffTimeChanged);
    // The signal tells of changes alone; a time already known at construction has to be fetched
    // here.
    onClosestGoOffTimeChanged();
}

void AppStartSchedulerByDownloadsScheduler::onClosestGoOffTimeChanged()
{
    // An invalid time means that there is nothing to start for, and the task is cancelled.
    const QDateTime time = m_calculator->closestTime();
    if (time.isValid())
        OMX_ASSERT(m_appStartScheduler->scheduleAppStart( taskId(), time.toSecsSinceEpoch()));
    else
        OMX_ASSERT(m_appStartScheduler->cancelScheduleAppStart( taskId()));
}
