#pragma once

#include "inet/qt/download/manager/abstractdownloadpersistentinfo3.h"

// The companion records of converted files as their writers need them; the
// engine's caching keeper implements it over the table keeper.
class AbstractDownloadsInfos3Access
{
public:
    virtual ~AbstractDownloadsInfos3Access() = default;

    // False when the record cannot be had at once.
    virtual bool isInfoAvailable(qint64 id) const = 0;
    virtual AbstractDownloadPersistentInfo3 availableInfo(qint64 id) const = 0;
    // Stores the parts that `fields` selects.
    virtual void update(qint64 id, const AbstractDownloadPersistentInfo3& info, quint64 fields) = 0;
};
