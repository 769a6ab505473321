#include "appmetatypes.h"

#include "app/qt/qtmetatypeonce.h"
#include "inet/qt/download/abstractdownloadmergetaskoptions.h"
#include "inet/qt/download/abstractdownloadpersistentinfosortbyplusorder.h"
#include "inet/qt/download/qthostandport.h"
#include "inet/qt/download/registerdownloadsmetatypes.h"

#include <QMetaType>

// The download value types every module registers, and those only the
// application sends between its threads and processes. The browser kind of
// the browser integration ("known_web_browser") is registered with its type,
// which the integration brings.
void registerAppMetaTypes()
{
    registerDownloadsMetaTypes();
    // The record's creator is a plain number: the name is another name of int.
    if (!QMetaType::fromName("AbstractDownloadCreatedBy").isValid())
        QMetaType::registerNormalizedTypedef("AbstractDownloadCreatedBy", QMetaType::fromType<int>());
    qtRegisterMetaTypeOnce<AbstractDownloadPersistentInfoSortByPlusOrder>(
        "AbstractDownloadPersistentInfoSortByPlusOrder");
    qtRegisterMetaTypeOnce<QtHostAndPort>("QtHostAndPort");
    qtRegisterMetaTypeOnce<AbstractDownloadMergeTaskOptions>("AbstractDownloadMergeTaskOptions");
}
