/*
 * Finds the nearest future opening among the schedule records and keeps it with the id of its
 * record. A full pass in calculate() runs at construction, on a reset, and when the single-shot
 * timer fires just after the stored moment. An added or changed record is first compared with the
 * stored moment alone, and the full pass follows only if the record owning that moment no longer
 * beats it. Both ways end in setClosestTime(), which rearms the timer and announces the change.
 */
#include "abstractdownloadsschedulerecordsclosestgoofftimecalculator.h"

#include "inet/qt/download/abstractdownloadsschedulerecordskeeper.h"

AbstractDownloadsScheduleRecordsClosestGoOffTimeCalculator::AbstractDownloadsScheduleRecordsClosestGoOffTimeCalculator(
    QSharedPointer<AbstractDownloadsScheduleRecordsKeeper> records, QObject* parent, Clock clock)
    : QObject(parent), m_records(std::move(records)), m_clock(std::move(clock))
{
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &AbstractDownloadsScheduleRecordsClosestGoOffTimeCalculator::calculate);
    connect(m_records.data(), &AbstractDownloadsScheduleRecordsKeeper::reseted, this,
            &AbstractDownloadsScheduleRecordsClosestGoOffTimeCalculator::onRecordsReseted);
    connect(m_records.data(), &AbstractDownloadsScheduleRecordsKeeper::added, this,
            &AbstractDownloadsScheduleRecordsClosestGoOffTimeCalculator::onRecordAdded);
    connect(m_records.data(), &AbstractDownloadsScheduleRecordsKeeper::changed, this,
            &AbstractDownloadsScheduleRecordsClosestGoOffTimeCalculator::onRecordChanged);
    connect(m_records.data(), &AbstractDownloadsScheduleRecordsKeeper::removed, this,
            &AbstractDownloadsScheduleRecordsClosestGoOffTimeCalculator::onRecordRemoved);
    calculate();
}

QDateTime AbstractDownloadsScheduleRecordsClosestGoOffTimeCalculator::now() const
{
    return m_clock ? m_clock() : QDateTime::currentDateTime();
}

QDateTime AbstractDownloadsScheduleRecordsClosestGoOffTimeCalculator::wholeSecondNow() const
{
    // The closest time is this moment plus whole seconds. Milliseconds left in would carry over
    // into it, and two calculations of the same opening would differ and be announced as a change.
    const QDateTime at = now();
    return at.addMSecs(-at.time().msec());
}

void AbstractDownloadsScheduleRecordsClosestGoOffTimeCalculator::calculate()
{
    const auto records = m_records->records();
    const QDateTime at = wholeSecondNow();
    qint64 bestId = -1;
    qint64 bestSeconds = -1;
    // With record 9 opening in 300 s, record 4 in 300 s and record 2 in 0 s, record 2 is skipped
    // as not in the future and record 4 wins with 300.
    for (auto it = records.cbegin(); it != records.cend(); ++it) {
        const qint64 seconds = it.value().secondsToGoOff(at);
        if (seconds <= 0)
            continue;
        // Ties keep the smaller id, so the result does not follow the hash order.
        if (bestSeconds < 0 || seconds < bestSeconds || (seconds == bestSeconds && it.key() < bestId)) {
            bestSeconds = seconds;
            bestId = it.key();
        }
    }
    // Set before setClosestTime(), whose signal may make a listener read the id together with the
    // time.
    m_closestId = bestId;
    setClosestTime(bestId < 0 ? QDateTime() : at.addSecs(bestSeconds));
}

void AbstractDownloadsScheduleRecordsClosestGoOffTimeCalculator::setClosestTime(const QDateTime& time)
{
    // An unchanged time neither restarts the timer nor emits. An invalid time stands for no
    // opening ahead.
    if (time == m_closestTime && time.isValid() == m_closestTime.isValid())
        return;
    m_closestTime = time;
    // Measured from the exact time, not the whole second: at 10:00:00.700 an opening at 10:05:00
    // gives 299300 + 100 = 299400 ms. A moment just passed gives a negative distance, raised to 0,
    // so the timer fires after 100 ms. The upper bound leaves room for the added 100 within an
    // int.
    if (time.isValid())
        m_timer.start(int(std::clamp<qint64>(now().msecsTo(time), 0, std::numeric_limits<int>::max() - 100) + 100));
    else
        m_timer.stop();
    emit closestTimeChanged();
}

void AbstractDownloadsScheduleRecordsClosestGoOffTimeCalculator::onRecordAddedOrChanged(qint64 id)
{
    const QDateTime at = wholeSecondNow();
    const qint64 seconds = m_records->record(id).secondsToGoOff(at);
    // Negative means no opening ahead. Zero is kept here as a candidate of this very second, and
    // the timer soon leads to calculate(), which looks past it.
    const QDateTime candidate = seconds < 0 ? QDateTime() : at.addSecs(seconds);
    if (candidate.isValid() && (!m_closestTime.isValid() || candidate < m_closestTime)) {
        m_closestId = id;
        setClosestTime(candidate);
    } else if (id == m_closestId) {
        // Later than before, or no longer valid: another record may be closer.
        calculate();
    }
}

void AbstractDownloadsScheduleRecordsClosestGoOffTimeCalculator::onRecordAdded(qlonglong id)
{
    onRecordAddedOrChanged(id);
}

void AbstractDownloadsScheduleRecordsClosestGoOffTimeCalculator::onRecordChanged(qlonglong id)
{
    onRecordAddedOrChanged(id);
}

void AbstractDownloadsScheduleRecordsClosestGoOffTimeCalculator::onRecordRemoved(qlonglong id)
{
    // Losing any other record cannot move the minimum.
    if (id == m_closestId)
        calculate();
}

void AbstractDownloadsScheduleRecordsClosestGoOffTimeCalculator::onRecordsReseted()
{
    calculate();
}
