#pragma once

#include <QMetaType>

// The fields downloads can be sorted by.
enum AbstractDownloadPersistentInfoSortBy : qint32 {
    AdpiSortByCreationTime = 1,
    AdpiSortByTitle = 2,
    AdpiSortBySize = 3,
    AdpiSortById = 4,
    AdpiSortByOrder = 5,
    AdpiSortByStatus = 6,
};

// A sort key with its order: 0 ascending, any other value descending.
struct AbstractDownloadPersistentInfoSortByPlusOrder
{
    AbstractDownloadPersistentInfoSortBy sortBy = AdpiSortByCreationTime;
    qint32 order = 0;

    bool operator==(const AbstractDownloadPersistentInfoSortByPlusOrder&) const = default;
    bool isDescending() const { return order != 0; }

    // Once per process, so that the value travels through queued calls.
    static void registerMetaType();
};

Q_DECLARE_METATYPE(AbstractDownloadPersistentInfoSortByPlusOrder)
