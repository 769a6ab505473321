/*
 * Compares the largest id of an add with a bound held in memory and stores a new bound only when
 * that one is reached.
 */
#include "appdownloadidreservation.h"

#include "appmiscdata.h"

#include <algorithm>

AppDownloadIdReservation::AppDownloadIdReservation(QSharedPointer<AppMiscData> miscData)
    : m_miscData(std::move(miscData)), m_reserved(m_miscData ? m_miscData->nextDownloadId() : 0)
{
}

void AppDownloadIdReservation::added(const QList<qint64>& ids)
{
    if (!m_miscData || ids.isEmpty())
        return;
    const qint64 largest = *std::max_element(ids.cbegin(), ids.cend());
    if (largest < m_reserved)
        return;
    // Id 5000 stores 6025, so ids up to 6024 need no write.
    m_reserved = largest + 1 + Block;
    m_miscData->setNextDownloadId(m_reserved);
    ++m_writes;
}
