/*
 * Guards two texts with one mutex, so threads may set and read them concurrently; each getter
 * returns a copy made under the lock.
 */
#include "appcoreinitstates.h"

QString AppCoreInitStates::uuidState() const
{
    QMutexLocker locker(&m_mutex);
    return m_uuidState;
}

void AppCoreInitStates::setUuidState(const QString& text)
{
    QMutexLocker locker(&m_mutex);
    m_uuidState = text;
}

QString AppCoreInitStates::dbInitState() const
{
    QMutexLocker locker(&m_mutex);
    return m_dbInitState;
}

void AppCoreInitStates::setDbInitState(const QString& text)
{
    QMutexLocker locker(&m_mutex);
    m_dbInitState = text;
}
