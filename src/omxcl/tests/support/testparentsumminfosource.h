/*
 * Implements the parent summary interface over a hash that a test fills directly. The lookups do
 * not lock, with or without NoLock in the name; readLock() hands the lock to the caller to hold.
 */
#pragma once

#include "data/qt/qtreadlock.h"
#include "inet/qt/download/manager/abstractparentdownloadssumminfosource.h"

#include <QHash>
#include <QReadWriteLock>

// Parent summaries a test sets by hand, behind a real lock.
class TestParentSummInfoSource : public AbstractParentDownloadsSummInfoSource
{
public:
    QHash<qint64, AbstractDownloadSummInfo> summaries;
    // Mutable because the const readLock() passes on its non-const address.
    mutable QReadWriteLock lock;

    bool hasSummInfo(qint64 id) const override { return summaries.contains(id); }
    // An unknown id gives a default-constructed summary, so hasSummInfo() is what tells the two
    // apart.
    AbstractDownloadSummInfo summInfo(qint64 id) const override { return summaries.value(id); }
    QtReadLock readLock() const override { return QtReadLock(&lock); }
    bool hasSummInfoNoLock(qint64 id) const override { return summaries.contains(id); }
    AbstractDownloadSummInfo summInfoNoLock(qint64 id) const override { return summaries.value(id); }
};
