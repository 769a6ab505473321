/*
 * Turns a sort key and order into a less-than over two download records. The ascending comparison
 * for the key is picked first, and a descending order is then made from it by swapping the
 * operands. A key without a comparison here yields an empty function, which callers must test for
 * before calling it.
 */
#include "inet/qt/download/abstractdownloadspersistentinfocompfunction.h"

#include "qt/misc/naturalcompare.h"

namespace {

using Info = AbstractDownloadPersistentInfo;

// Sorting calls this millions of times: the stored title is read in place, as
// copying it would touch its shared counter in every record compared.
int compareEffectiveTitles(const Info& a, const Info& b)
{
    if (!a.title.isEmpty() && !b.title.isEmpty())
        return naturalCompare(a.title, b.title, true);
    return naturalCompare(a.effectiveTitle(), b.effectiveTitle(), true);
}

AbstractDownloadPersistentInfoLessThan ascendingLessThan(AbstractDownloadPersistentInfoSortBy sortBy)
{
    switch (sortBy) {
    case AdpiSortByCreationTime:
        return [](const Info& a, const Info& b) { return a.creationTime < b.creationTime; };
    case AdpiSortByTitle:
        return [](const Info& a, const Info& b) { return compareEffectiveTitles(a, b) < 0; };
    case AdpiSortBySize:
        return [](const Info& a, const Info& b) { return a.totalSize(true, true, true) < b.totalSize(true, true, true); };
    case AdpiSortByOrder:
        return [](const Info& a, const Info& b) { return a.order < b.order; };
    default:
        return {};
    }
}

} // namespace

AbstractDownloadPersistentInfoLessThan
abstractDownloadsPeristentInfoCompFunction(AbstractDownloadPersistentInfoSortByPlusOrder sortByPlusOrder)
{
    AbstractDownloadPersistentInfoLessThan lessThan = ascendingLessThan(sortByPlusOrder.sortBy);
    if (!lessThan || !sortByPlusOrder.isDescending())
        return lessThan;
    // Swapping the operands, instead of negating the result, keeps the order strict: for two equal
    // values both directions give false, whereas a negation would give true and break what
    // std::sort requires.
    return [lessThan](const Info& a, const Info& b) { return lessThan(b, a); };
}
