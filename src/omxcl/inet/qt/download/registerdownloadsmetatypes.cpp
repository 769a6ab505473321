#include "inet/qt/download/registerdownloadsmetatypes.h"

#include "app/qt/abstracterror.h"
#include "inet/qt/download/abstractdownloadabortreason.h"
#include "inet/qt/download/abstractdownloadfileops.h"
#include "inet/qt/download/abstractdownloadmergeoptions.h"
#include "inet/qt/download/abstractdownloadpersistentinfo.h"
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

namespace {

template <class T>
void registerDownloadsMetaTypeOnce(const char* name)
{
    if (!QMetaType::fromName(name).isValid())
        qRegisterMetaType<T>(name);
}

} // namespace

void registerDownloadsMetaTypes()
{
    registerAbstractErrorMetaType();
    registerConnectionsMapMetaTypes();
    registerDownloadsMetaTypeOnce<AbstractDownloadPersistentInfo>("AbstractDownloadPersistentInfo");
    registerDownloadsMetaTypeOnce<AbstractDownloadPersistentInfo3>("AbstractDownloadPersistentInfo3");
    registerDownloadsMetaTypeOnce<BitFlagsUpdateMode>("BitFlagsUpdateMode");
    registerDownloadsMetaTypeOnce<AbstractDownloadCommand>("AbstractDownloadCommand");
    registerDownloadsMetaTypeOnce<NetworkTrafficDirection>("NetworkTrafficDirection");
    registerDownloadsMetaTypeOnce<AbstractDownloadSourceInfo>("AbstractDownloadSourceInfo");
    registerDownloadsMetaTypeOnce<QList<qint64>>("QVector<qint64>");
    registerDownloadsMetaTypeOnce<QList<quint64>>("QVector<quint64>");
    registerDownloadsMetaTypeOnce<AbstractNewDownloadsRequest>("AbstractNewDownloadsRequest");
    registerDownloadsMetaTypeOnce<AbstractNewDownloadsRequestJob>("AbstractNewDownloadsRequestJob");
    registerDownloadsMetaTypeOnce<AbstractDownloadFileOps::FileInitializeOperation>(
        "AbstractDownloadFileOps::FileInitializeOperation");
    registerDownloadsMetaTypeOnce<AbstractDownloadFileOps::Operations>(
        "QVector<AbstractDownloadFileOps::FileInitializeOperation>");
    registerDownloadsMetaTypeOnce<AbstractDownloadMergeOptions>("AbstractDownloadMergeOptions");
    registerDownloadsMetaTypeOnce<CompareDownloadsResult>("CompareDownloadsResult");
    registerDownloadsMetaTypeOnce<AbstractDownloadAbortReason>("AbstractDownloadAbortReason");
    registerDownloadsMetaTypeOnce<AbstractDownloadType>("AbstractDownloadType");
    registerDownloadsMetaTypeOnce<QList<AbstractDownloadType>>("QVector<AbstractDownloadType>");
    registerDownloadsMetaTypeOnce<AbstractDownloadFileExistsAction>("AbstractDownloadFileExistsAction");
    registerDownloadsMetaTypeOnce<QList<QNetworkCookie>>("QList<QNetworkCookie>");
}
