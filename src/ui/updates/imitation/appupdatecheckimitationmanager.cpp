/*
 * Runs a repeating check that starts an imitation when none of the reasons against it holds. Every
 * check arms the timer for the next one, whether or not it started anything.
 */
#include "appupdatecheckimitationmanager.h"

#include <QElapsedTimer>

#include "appmiscdata.h"
#include "appupdateimitationmanager.h"
#include "update/qt/qtappupdateschecksmanager.h"

AppUpdateCheckImitationManager::AppUpdateCheckImitationManager(Sources sources, QObject* parent)
    : QObject(parent), m_sources(std::move(sources))
{
    // Single shot, so the pause counts from the end of one check to the next.
    m_timer.setSingleShot(true);
    m_timer.setInterval(m_sources.pauseMs);
    connect(&m_timer, &QTimer::timeout, this, &AppUpdateCheckImitationManager::check);
    // Queued, so the first check runs from the event loop and not inside the constructor.
    QMetaObject::invokeMethod(this, &AppUpdateCheckImitationManager::check, Qt::QueuedConnection);
}

qint64 AppUpdateCheckImitationManager::monotonicNow() const
{
    if (m_sources.monotonicMs)
        return m_sources.monotonicMs();
    // Shared by all instances and started on first use.
    static QElapsedTimer clock;
    if (!clock.isValid())
        clock.start();
    return clock.elapsed();
}

bool AppUpdateCheckImitationManager::isDue()
{
    const auto& imitation = m_sources.imitationManager;
    const auto& checks = m_sources.checksManager;
    if (!imitation || !checks || imitation->isRunning() || checks->isAutoCheckEnabled())
        return false;
    const int sinceAuto = checks->secsSinceLastAutoCheck(m_sources.moduleName);
    const int since = checks->secsSinceLastCheck(m_sources.moduleName);
    // -1 is left out of the comparison; otherwise it would pass for a very recent check.
    if ((sinceAuto != -1 && sinceAuto < RecentSecs) || (since != -1 && since < RecentSecs))
        return false;
    // m_started is needed because m_lastStartMs begins at 0, which would hold back the first
    // imitation for three hours.
    if (m_started && monotonicNow() - m_lastStartMs < MinStartDistanceMs)
        return false;
    const QDateTime last =
        m_sources.miscData ? m_sources.miscData->lastAppSuccUpdCheckImitationTime() : QDateTime();
    const QDateTime now = m_sources.clock ? m_sources.clock() : QDateTime::currentDateTime();
    // A time ahead of now counts too, so a clock set back does not send at once.
    if (last.isValid() && qAbs(last.secsTo(now)) < RecentSecs)
        return false;
    return true;
}

void AppUpdateCheckImitationManager::check()
{
    if (isDue()) {
        m_started = true;
        m_lastStartMs = monotonicNow();
        m_sources.imitationManager->start();
    }
    m_timer.start();
}
