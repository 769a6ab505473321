/*
 * Reduces the running downloads, the schedule records and four settings to one yes-or-no decision
 * about automatic sleep. Tracker signals, schedule signals and changed settings all lead to
 * updatePreventSleepState, which works out the answer afresh from the current state. The
 * sleep-prevention object is called only when that answer differs from the last one.
 */
#include "abstractdownloadsosautosleepprevent.h"

#include "inet/qt/download/abstractdownloadsschedulerecordskeeper.h"
#include "inet/qt/download/manager/abstractdownloadstracker.h"
#include "os/power/qtosautomaticsleepprevent.h"
#include "qtapplogstream.h"

#define DOSP_LOG OMX_LOG(4, 0x2) << "[AbstractDownloadsOsAutoSleepPrevent]: "

AbstractDownloadsOsAutoSleepPrevent::AbstractDownloadsOsAutoSleepPrevent(
    QSharedPointer<QtOsAutomaticSleepPrevent> sleepPrevent, QSharedPointer<AbstractDownloadsTracker> tracker,
    QSharedPointer<AbstractDownloadsScheduleRecordsKeeper> schedules, const QString& reason, QObject* parent)
    : QObject(parent), m_sleepPrevent(std::move(sleepPrevent)), m_tracker(std::move(tracker)),
      m_schedules(std::move(schedules)), m_reason(reason)
{
    // The slot takes no arguments: the signals serve only as triggers, and the state is read back
    // from the tracker.
    connect(m_tracker.data(), &AbstractDownloadsTracker::downloadsRunning, this,
            &AbstractDownloadsOsAutoSleepPrevent::updatePreventSleepState);
    connect(m_tracker.data(), &AbstractDownloadsTracker::nonFinishedDownloadsRunning, this,
            &AbstractDownloadsOsAutoSleepPrevent::updatePreventSleepState);
    // Schedules are optional. Without them the decision rests on the tracker alone.
    if (m_schedules) {
        connect(m_schedules.data(), &AbstractDownloadsScheduleRecordsKeeper::reseted, this,
                &AbstractDownloadsOsAutoSleepPrevent::updatePreventSleepState);
        connect(m_schedules.data(), &AbstractDownloadsScheduleRecordsKeeper::added, this,
                &AbstractDownloadsOsAutoSleepPrevent::updatePreventSleepState);
        connect(m_schedules.data(), &AbstractDownloadsScheduleRecordsKeeper::removed, this,
                &AbstractDownloadsOsAutoSleepPrevent::updatePreventSleepState);
    }
}

void AbstractDownloadsOsAutoSleepPrevent::setFlag(bool& flag, bool value)
{
    // Setting a flag to the value it already has causes no evaluation, so setEnabled(false) on a
    // new object does nothing.
    if (flag == value)
        return;
    flag = value;
    updatePreventSleepState();
}

void AbstractDownloadsOsAutoSleepPrevent::setEnabled(bool enabled)
{
    setFlag(m_enabled, enabled);
}

void AbstractDownloadsOsAutoSleepPrevent::setIgnoreFinished(bool ignore)
{
    setFlag(m_ignoreFinished, ignore);
}

void AbstractDownloadsOsAutoSleepPrevent::setIgnoreDownloadsWithResumeSupport(bool ignore)
{
    setFlag(m_ignoreDownloadsWithResumeSupport, ignore);
}

void AbstractDownloadsOsAutoSleepPrevent::setIncludingScheduled(bool including)
{
    setFlag(m_includingScheduled, including);
}

void AbstractDownloadsOsAutoSleepPrevent::updatePreventSleepState()
{
    bool prevent = false;
    if (m_enabled) {
        // This mode asks only whether some download in progress could not be resumed. The setting
        // for finished downloads is not consulted in it.
        if (m_ignoreDownloadsWithResumeSupport) {
            prevent = !m_tracker->downloadingIdsWithNoResumeSupport().isEmpty();
        } else {
            // Example with no schedules: only a finished download is running, so this is false.
            // With m_ignoreFinished true sleep stays allowed; setIgnoreFinished(false)
            // re-evaluates, isDownloadsRunning() gives true and sleep is prevented.
            prevent = m_tracker->isNonFinishedDownloadsRunning();
            // Seeding finished downloads count too when they are not ignored.
            if (!prevent && !m_ignoreFinished)
                prevent = m_tracker->isDownloadsRunning();
        }
        // A schedule keeps the computer awake so that its window can open.
        if (!prevent && m_includingScheduled && m_schedules && !m_schedules->isEmpty())
            prevent = true;
    }
    // m_preventing starts false, so a first evaluation that allows sleep makes no call at all.
    if (prevent == m_preventing)
        return;
    m_preventing = prevent;
    DOSP_LOG << (prevent ? "preventing" : "allowing") << " automatic sleep";
    if (m_sleepPrevent)
        m_sleepPrevent->setPrevent(prevent, m_reason);
}
