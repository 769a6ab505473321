/*
 * Holds tag records in one hash that the methods read and write under one mutex. Writers change it
 * in an inner block, so the lock is gone before the signal goes out; setDetails and removeDetails
 * return silently when they alter nothing.
 */
#include "inet/qt/download/manager/downloadstagsdetailskeeper.h"

DownloadsTagsDetailsKeeper::DownloadsTagsDetailsKeeper(QObject* parent) : QObject(parent)
{
}

DownloadsTagsDetailsKeeper::~DownloadsTagsDetailsKeeper() = default;

DownloadsTagDetails DownloadsTagsDetailsKeeper::details(int tagId) const
{
    QMutexLocker lock(&m_mutex);
    return m_details.value(tagId);
}

void DownloadsTagsDetailsKeeper::setDetails(int tagId, const DownloadsTagDetails& details)
{
    {
        QMutexLocker lock(&m_mutex);
        // An unknown tag reads as the empty record here, so setting an empty record for one stores
        // nothing and signals nothing.
        if (m_details.value(tagId) == details)
            return;
        m_details.insert(tagId, details);
    }
    // A directly connected slot may call details() at once; the mutex is not recursive, so
    // emitting under it would deadlock.
    emit changed(tagId);
}

bool DownloadsTagsDetailsKeeper::removeDetails(int tagId)
{
    {
        QMutexLocker lock(&m_mutex);
        if (!m_details.remove(tagId))
            return false;
    }
    emit removed(tagId);
    return true;
}

void DownloadsTagsDetailsKeeper::reset(const QHash<int, DownloadsTagDetails>& all)
{
    {
        QMutexLocker lock(&m_mutex);
        m_details = all;
    }
    emit wasReset();
}

int DownloadsTagsDetailsKeeper::tagIdByFileExtension(const QString& extension) const
{
    QMutexLocker lock(&m_mutex);
    for (auto it = m_details.cbegin(); it != m_details.cend(); ++it) {
        // Lists from the table or a peer need not be sorted: a search by
        // halving would miss their extensions, so every element is looked at.
        if (it.value().defaultExtensions.contains(extension, Qt::CaseSensitive))
            return it.key();
    }
    return 0;
}
