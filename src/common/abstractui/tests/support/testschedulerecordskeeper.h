#pragma once

#include "inet/qt/download/abstractdownloadsschedulerecordskeeper.h"

#include <QSet>

// Schedule records a test sets by hand, with the keeper's signals.
class TestScheduleRecordsKeeper : public AbstractDownloadsScheduleRecordsKeeper
{
    Q_OBJECT
public:
    bool contains(qint64 id) const override { return m_ids.contains(id); }

    void setRecord(qint64 id);
    void remove(qint64 id);
    void reset(const QSet<qint64>& ids);

private:
    QSet<qint64> m_ids;
};
