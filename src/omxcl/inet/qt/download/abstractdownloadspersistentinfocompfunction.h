#pragma once

#include "inet/qt/download/abstractdownloadpersistentinfo.h"
#include "inet/qt/download/abstractdownloadpersistentinfosortbyplusorder.h"

#include <functional>

using AbstractDownloadPersistentInfoLessThan =
    std::function<bool(const AbstractDownloadPersistentInfo& a, const AbstractDownloadPersistentInfo& b)>;

// The less-than of two records for a sort key and order: creation time,
// title (natural order, case-insensitive), size (unknown first) or order
// value. Empty for the keys the sorted list handles itself (id, status).
AbstractDownloadPersistentInfoLessThan
abstractDownloadsPeristentInfoCompFunction(AbstractDownloadPersistentInfoSortByPlusOrder sortByPlusOrder);
