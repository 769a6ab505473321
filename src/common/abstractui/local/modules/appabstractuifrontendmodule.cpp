/*
 * Builds the part of the front-end module that does not depend on the variant: it keeps the
 * incoming-downloads handles and makes or drops the requests object over them. The handles are
 * stored once, at construction, and a release leaves them alone, so a module can be initialized
 * again over the same keeper and id counter. The requests object is the only service this code
 * creates.
 */
#include "modules/appabstractuifrontendmodule.h"

#include "app/qt/qtabstracttwowaynetworkauthrequestor.h"
#include "app/qt/qtappabstractsettingsmanager.h"
#include "app/qt/qtqobjectstracker.h"
#include "downloads/abstractuidownloadsinfos.h"
#include "downloads/abstractuidownloadsinfos3.h"
#include "downloads/abstractuidownloadspreviewsinfos.h"
#include "frontend/appabstractuifrontendasyncloadmanager.h"
#include "frontend/appabstractuisettingsapply.h"
#include "inet/qt/download/abstractdownloadsschedulerecordskeeper.h"
#include "inet/qt/download/abstractnewdownloadsrequestskeeper.h"
#include "inet/qt/download/manager/abstractdownloadmanagerkpi.h"
#include "inet/qt/download/manager/abstractdownloadsinfos3keeper.h"
#include "inet/qt/download/manager/abstractdownloadsinfoskeeper.h"
#include "inet/qt/download/manager/abstractdownloadsruntimeinfoskeeper.h"
#include "inet/qt/download/manager/abstractdownloadsstatskeeper.h"
#include "inet/qt/download/manager/parentswithchilddownloadssumminfomanager.h"
#include "inet/qt/download/services/abstractdownloadsinfosflagstracker.h"
#include "inet/qt/download/services/abstractdownloadsruntimeinfosflagstracker.h"
#include "inet/qt/download/services/defaultdownloadoptionsmanager.h"
#include "models/abstractuidownloadsmodel.h"
#include "models/abstractuidownloadsmodeltracker.h"
#include "newdownloads/abstractuinewdownloadsrequests.h"
#include "qt/misc/qttoggleswitchmirrorobject.h"
#include "qt/network/qtabstractignoresslcertificateerrorsrequestor.h"
#include "qt/preview/abstractitemspreviewsasyncprovider.h"
#include "settings/abstractuidownloadspowermanagement.h"
#include "tags/abstractuidownloadstagshelper.h"
#include "tags/abstractuidownloadstagsmanager.h"
#include "tags/abstractuidownloadstagsmanagerhelper.h"
#include "trackers/abstractuidownloadslogics.h"
#include "trackers/abstractuidownloadsspeedtracker.h"
#include "trackers/abstractuidownloadsstats.h"
#include "trackers/abstractuidownloadstracker.h"
#include "trafficusagemodessettings.h"

// Both handles are moved out of the by-value argument into a const member, so they can't be
// replaced later.
AppAbstractUiFrontendModule::AppAbstractUiFrontendModule(AppUiIncomingDownloads incomingDownloads, QObject* parent)
    : AppAbstractUiModuleBase(parent), m_incomingDownloadsModule(std::move(incomingDownloads))
{
}

// The fields declared by this class go first, from the last to the first; then the base destructor
// resets its own services.
AppAbstractUiFrontendModule::~AppAbstractUiFrontendModule() = default;

void AppAbstractUiFrontendModule::createNewDownloadsRequests(bool create)
{
    // A new object is complete before the assignment drops an old one; reset() gives up only this
    // module's reference, so a copy held elsewhere keeps the object alive.
    if (create)
        m_newDownloadsRequests = makeTrackedQObject<AbstractUiNewDownloadsRequests>(
            m_incomingDownloadsModule.requestsKeeper, m_incomingDownloadsModule.nextDownloadId);
    else
        m_newDownloadsRequests.reset();
}
