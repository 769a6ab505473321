#include "appmetatypes.h"

#include "app/qt/abstracterror.h"
#include "inet/qt/download/abstractdownloadabortreason.h"
#include "inet/qt/download/abstractdownloadfileops.h"
#include "inet/qt/download/abstractdownloadmergeoptions.h"
#include "inet/qt/download/abstractdownloadmergetaskoptions.h"
#include "inet/qt/download/abstractdownloadpersistentinfo.h"
#include "inet/qt/download/abstractdownloadpersistentinfosortbyplusorder.h"
#include "inet/qt/download/abstractdownloadpriority.h"
#include "inet/qt/download/abstractdownloadsettings.h"
#include "inet/qt/download/abstractdownloadsourceinfo.h"
#include "inet/qt/download/abstractdownloadtypes.h"
#include "inet/qt/download/abstractnewdownloadsrequest.h"
#include "inet/qt/download/abstractnewdownloadsrequestjob.h"
#include "inet/qt/download/manager/abstractdownloadpersistentinfo3.h"
#include "inet/qt/download/networktrafficdirection.h"
#include "inet/qt/download/qtconnectionsmap.h"
#include "inet/qt/download/qthostandport.h"

#include <QMetaType>
#include <QNetworkCookie>
#include <QVector>

namespace {

template <class T>
void registerAppMetaTypeOnce(const char* name)
{
    if (!QMetaType::fromName(name).isValid())
        qRegisterMetaType<T>(name);
}

} // namespace

// The browser kind of the browser integration ("known_web_browser") is
// registered with its type, which the integration brings.
void registerAppMetaTypes()
{
    registerAppMetaTypeOnce<AbstractDownloadPersistentInfo>("AbstractDownloadPersistentInfo");
    registerAppMetaTypeOnce<AbstractDownloadPersistentInfo3>("AbstractDownloadPersistentInfo3");
    registerAppMetaTypeOnce<BitFlagsUpdateMode>("BitFlagsUpdateMode");
    registerAppMetaTypeOnce<AbstractDownloadCommand>("AbstractDownloadCommand");
    registerAppMetaTypeOnce<NetworkTrafficDirection>("NetworkTrafficDirection");
    registerAppMetaTypeOnce<AbstractDownloadSourceInfo>("AbstractDownloadSourceInfo");
    registerAppMetaTypeOnce<AbstractError>("AbstractError");
    registerAppMetaTypeOnce<QVector<qint64>>("QVector<qint64>");
    registerAppMetaTypeOnce<QVector<quint64>>("QVector<quint64>");
    // The record's creator is a plain number: the name is another name of int.
    if (!QMetaType::fromName("AbstractDownloadCreatedBy").isValid())
        QMetaType::registerNormalizedTypedef("AbstractDownloadCreatedBy", QMetaType::fromType<int>());
    registerAppMetaTypeOnce<AbstractDownloadPersistentInfoSortByPlusOrder>(
        "AbstractDownloadPersistentInfoSortByPlusOrder");
    registerAppMetaTypeOnce<QtHostAndPort>("QtHostAndPort");
    registerAppMetaTypeOnce<QtConnectionsMap>("QtConnectionsMap");
    registerAppMetaTypeOnce<AbstractNewDownloadsRequest>("AbstractNewDownloadsRequest");
    registerAppMetaTypeOnce<AbstractNewDownloadsRequestJob>("AbstractNewDownloadsRequestJob");
    registerAppMetaTypeOnce<AbstractDownloadFileOps::FileInitializeOperation>(
        "AbstractDownloadFileOps::FileInitializeOperation");
    registerAppMetaTypeOnce<QVector<AbstractDownloadFileOps::FileInitializeOperation>>(
        "QVector<AbstractDownloadFileOps::FileInitializeOperation>");
    registerAppMetaTypeOnce<AbstractDownloadPriority>("AbstractDownloadPriority");
    registerAppMetaTypeOnce<AbstractDownloadMergeOptions>("AbstractDownloadMergeOptions");
    registerAppMetaTypeOnce<AbstractDownloadMergeTaskOptions>("AbstractDownloadMergeTaskOptions");
    registerAppMetaTypeOnce<CompareDownloadsResult>("CompareDownloadsResult");
    registerAppMetaTypeOnce<AbstractDownloadAbortReason>("AbstractDownloadAbortReason");
    registerAppMetaTypeOnce<AbstractDownloadType>("AbstractDownloadType");
    registerAppMetaTypeOnce<QVector<AbstractDownloadType>>("QVector<AbstractDownloadType>");
    registerAppMetaTypeOnce<AbstractDownloadFileExistsAction>("AbstractDownloadFileExistsAction");
    registerAppMetaTypeOnce<QList<QNetworkCookie>>("QList<QNetworkCookie>");
}
