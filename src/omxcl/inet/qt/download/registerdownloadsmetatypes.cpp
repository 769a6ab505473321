/*
 * Makes the download value types known to Qt's meta-type system under fixed names. It first calls
 * the registrations that the error type and the connections map bring along, then registers the
 * rest through qtRegisterMetaTypeOnce. The names matter as much as the types: a connection made
 * from signature text, or a lookup by name, finds a type only under a registered spelling.
 */
#include "inet/qt/download/registerdownloadsmetatypes.h"

#include "app/qt/abstracterror.h"
#include "app/qt/qtmetatypeonce.h"
#include "inet/qt/download/abstractdownloadabortreason.h"
#include "inet/qt/download/abstractdownloadfileops.h"
#include "inet/qt/download/abstractdownloadmergeoptions.h"
#include "inet/qt/download/abstractdownloadpersistentinfo.h"
#include "inet/qt/download/abstractdownloadpriority.h"
#include "inet/qt/download/abstractdownloadsettings.h"
#include "inet/qt/download/abstractdownloadsourceinfo.h"
#include "inet/qt/download/abstractdownloadtypes.h"
#include "inet/qt/download/abstractnewdownloadsrequest.h"
#include "inet/qt/download/abstractnewdownloadsrequestjob.h"
#include "inet/qt/download/manager/abstractdownloadpersistentinfo3.h"
#include "inet/qt/download/networktrafficdirection.h"
#include "inet/qt/download/qtconnectionsmap.h"

#include <QList>
#include <QMetaType>
#include <QNetworkCookie>

void registerDownloadsMetaTypes()
{
    registerAbstractErrorMetaType();
    // Covers QtHostAndPort and QtConnectionsMapEntry as well as the map, so they are not repeated
    // below.
    registerConnectionsMapMetaTypes();
    qtRegisterMetaTypeOnce<AbstractDownloadPersistentInfo>("AbstractDownloadPersistentInfo");
    qtRegisterMetaTypeOnce<AbstractDownloadPersistentInfo3>("AbstractDownloadPersistentInfo3");
    qtRegisterMetaTypeOnce<BitFlagsUpdateMode>("BitFlagsUpdateMode");
    qtRegisterMetaTypeOnce<AbstractDownloadCommand>("AbstractDownloadCommand");
    qtRegisterMetaTypeOnce<NetworkTrafficDirection>("NetworkTrafficDirection");
    qtRegisterMetaTypeOnce<AbstractDownloadSourceInfo>("AbstractDownloadSourceInfo");
    // In Qt 6 QVector is an alias of QList, so the type's own name is spelled with QList; this
    // makes the QVector spelling resolve to the same type.
    qtRegisterMetaTypeOnce<QList<qint64>>("QVector<qint64>");
    qtRegisterMetaTypeOnce<QList<quint64>>("QVector<quint64>");
    qtRegisterMetaTypeOnce<AbstractNewDownloadsRequest>("AbstractNewDownloadsRequest");
    qtRegisterMetaTypeOnce<AbstractNewDownloadsRequestJob>("AbstractNewDownloadsRequestJob");
    qtRegisterMetaTypeOnce<AbstractDownloadFileOps::FileInitializeOperation>(
        "AbstractDownloadFileOps::FileInitializeOperation");
    // The name spells out container and element instead of the alias Operations, so signature text
    // has to use this long form to match this registration.
    qtRegisterMetaTypeOnce<AbstractDownloadFileOps::Operations>(
        "QVector<AbstractDownloadFileOps::FileInitializeOperation>");
    qtRegisterMetaTypeOnce<AbstractDownloadPriority>("AbstractDownloadPriority");
    qtRegisterMetaTypeOnce<AbstractDownloadMergeOptions>("AbstractDownloadMergeOptions");
    qtRegisterMetaTypeOnce<CompareDownloadsResult>("CompareDownloadsResult");
    qtRegisterMetaTypeOnce<AbstractDownloadAbortReason>("AbstractDownloadAbortReason");
    qtRegisterMetaTypeOnce<AbstractDownloadType>("AbstractDownloadType");
    qtRegisterMetaTypeOnce<QList<AbstractDownloadType>>("QVector<AbstractDownloadType>");
    qtRegisterMetaTypeOnce<AbstractDownloadFileExistsAction>("AbstractDownloadFileExistsAction");
    qtRegisterMetaTypeOnce<QList<QNetworkCookie>>("QList<QNetworkCookie>");
}
