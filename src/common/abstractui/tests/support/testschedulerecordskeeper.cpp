/*
 * Keeps a set of ids and updates it before each signal, so a slot that calls contains sees the new
 * state.
 */
#include "testschedulerecordskeeper.h"

void TestScheduleRecordsKeeper::setRecord(qint64 id)
{
    const bool isNew = !m_ids.contains(id);
    m_ids.insert(id);
    if (isNew)
        emit added(id);
    else
        emit changed(id);
}

void TestScheduleRecordsKeeper::remove(qint64 id)
{
    if (m_ids.remove(id))
        emit removed(id);
}

void TestScheduleRecordsKeeper::reset(const QSet<qint64>& ids)
{
    m_ids = ids;
    emit reseted();
}
