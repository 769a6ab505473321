#pragma once

#include <QObject>
#include <QSharedPointer>
#include <QString>

class AbstractDownloadsScheduleRecordsKeeper;
class AbstractDownloadsTracker;
class QtOsAutomaticSleepPrevent;

// Decides whether the computer may sleep by itself while downloads run or
// schedules wait; the system call is the sleep-prevention object's. Network
// thread; nothing is evaluated before the first setting or signal.
class AbstractDownloadsOsAutoSleepPrevent : public QObject
{
    Q_OBJECT
public:
    AbstractDownloadsOsAutoSleepPrevent(QSharedPointer<QtOsAutomaticSleepPrevent> sleepPrevent,
                                        QSharedPointer<AbstractDownloadsTracker> tracker,
                                        QSharedPointer<AbstractDownloadsScheduleRecordsKeeper> schedules,
                                        const QString& reason = {}, QObject* parent = nullptr);

    bool isPreventing() const { return m_preventing; }
    bool isEnabled() const { return m_enabled; }
    bool isIncludingScheduled() const { return m_includingScheduled; }

    void setEnabled(bool enabled);
    void setIgnoreFinished(bool ignore);
    void setIgnoreDownloadsWithResumeSupport(bool ignore);
    void setIncludingScheduled(bool including);

public slots:
    void updatePreventSleepState();

private:
    void setFlag(bool& flag, bool value);

    QSharedPointer<QtOsAutomaticSleepPrevent> m_sleepPrevent;
    QSharedPointer<AbstractDownloadsTracker> m_tracker;
    QSharedPointer<AbstractDownloadsScheduleRecordsKeeper> m_schedules;
    QString m_reason;
    bool m_enabled = false;
    bool m_preventing = false;
    bool m_ignoreFinished = true;
    bool m_ignoreDownloadsWithResumeSupport = false;
    bool m_includingScheduled = true;
};
