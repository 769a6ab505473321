/*
 * Registers the sort key as a named Qt meta-type during static initialisation; the function-local
 * static keeps further calls from registering it again.
 */
#include "inet/qt/download/abstractdownloadpersistentinfosortbyplusorder.h"

void AbstractDownloadPersistentInfoSortByPlusOrder::registerMetaType()
{
    static const int id = qRegisterMetaType<AbstractDownloadPersistentInfoSortByPlusOrder>(
        "AbstractDownloadPersistentInfoSortByPlusOrder");
    Q_UNUSED(id);
}

namespace {
const int s_sortByPlusOrderRegistered = (AbstractDownloadPersistentInfoSortByPlusOrder::registerMetaType(), 0);
}
