#pragma once

#include <QDateTime>
#include <QObject>
#include <QSharedPointer>
#include <QTimer>
#include <functional>

class AbstractDownloadsScheduleRecordsKeeper;

// The closest future moment at which any schedule window opens; recomputed
// 100 ms after that moment is reached and when the record owning it changes.
// Network thread.
class AbstractDownloadsScheduleRecordsClosestGoOffTimeCalculator : public QObject
{
    Q_OBJECT
public:
    // The local date-time.
    using Clock = std::function<QDateTime()>;

    explicit AbstractDownloadsScheduleRecordsClosestGoOffTimeCalculator(
        QSharedPointer<AbstractDownloadsScheduleRecordsKeeper> records, QObject* parent = nullptr, Clock clock = {});

    QDateTime closestTime() const { return m_closestTime; }
    qint64 closestId() const { return m_closestId; }
    QTimer& timer() { return m_timer; }

signals:
    void closestTimeChanged();

public slots:
    void onRecordsReseted();
    void onRecordAdded(qlonglong id);
    void onRecordChanged(qlonglong id);
    void onRecordRemoved(qlonglong id);
    void calculate();

private:
    QDateTime now() const;
    QDateTime wholeSecondNow() const;
    void onRecordAddedOrChanged(qint64 id);
    void setClosestTime(const QDateTime& time);

    QSharedPointer<AbstractDownloadsScheduleRecordsKeeper> m_records;
    qint64 m_closestId = -1;
    QDateTime m_closestTime;
    QTimer m_timer;
    Clock m_clock;
};
