/*
 * Implements what UI modules have in common: registering the UI enumerations on construction,
 * releasing the shared services on destruction, and framing an initialization with state reports
 * and log lines. A derived module passes its own work to runInitialize as a function. That
 * function runs synchronously, in the caller's thread, between the two reports.
 */
#include "modules/appabstractuimodulebase.h"

#include "files/abstractuidownloadfilecryptographichash.h"
#include "files/abstractuidownloadsscheduler.h"
#include "files/abstractuifilesops.h"
#include "files/abstractuimovedownloadsfilesmanager.h"
#include "files/abstractuirenamedownloadsfilesmanager.h"
#include "files/abstractuistoragesmanager.h"
#include "inet/qt/download/abstractdownloadserrorsreportsmanager.h"
#include "inet/qt/download/manager/abstractdownloadstracker.h"
#include "inet/qt/download/services/abstractdownloadsspeedtracker.h"
#include "inet/qt/download/services/abstractfaileddownloadstracker.h"
#include "inet/qt/download/services/smartdownloadstracker.h"
#include "manager/abstractuidownloadsmanager.h"
#include "newdownloads/abstractuidownloadbuildandadd.h"
#include "notifications/appnotificationeventsgenerator.h"
#include "qtapplogstream.h"
#include "registeruienummetatypes.h"
#include "settings/abstractuidownloadsautoretrymanager.h"
#include "settings/abstractuidownloadsmodules.h"
#include "settings/abstractuiexportimport.h"
#include "settings/abstractuirecentfolders.h"
#include "settings/abstractuisoundnotificationsmanager.h"

AppAbstractUiModuleBase::AppAbstractUiModuleBase(QObject* parent) : QtAbstractModule(parent)
{
    registerUiEnumMetaTypes();
}

// Whatever a module left is released in the reverse order of declaration.
AppAbstractUiModuleBase::~AppAbstractUiModuleBase()
{
    // Each reset leaves a null pointer in a module that still exists, so anything that looks at a
    // field during the release finds null and not a destroyed pointer. A new field needs its line
    // here, at the place mirroring its declaration.
    m_recentFolders.reset();
    m_downloadsModules.reset();
    m_downloadsAutoRetryManager.reset();
    m_downloadsErrorsReportsManager.reset();
    m_notificationEventsGenerator.reset();
    m_soundNotificationsManager.reset();
    m_smartDownloadsTracker.reset();
    m_failedDownloadsTracker.reset();
    m_downloadsSpeedTracker.reset();
    m_downloadsTracker.reset();
    m_filesOps.reset();
    m_exportImport.reset();
    m_storagesManager.reset();
    m_downloadsScheduler.reset();
    m_downloadFileCryptographicHash.reset();
    m_renameDownloadsFilesManager.reset();
    m_moveDownloadsFilesManager.reset();
    m_downloadsManager.reset();
    m_downloadBuildAndAdd.reset();
}

void AppAbstractUiModuleBase::runInitialize(bool init, const std::function<void()>& body)
{
    setInitializeRunning(true, init);
    // metaObject() is virtual, so the log names the most derived class that has Q_OBJECT, not this
    // base.
    const char* name = metaObject()->className();
    OMX_LOG_DEFAULT << "[" << name << "]: initialize(" << (init ? 1 : 0) << ") started";
    // Has to return normally: the "finished" line and the closing report are plain statements
    // after it.
    body();
    OMX_LOG_DEFAULT << "[" << name << "]: initialize(" << (init ? 1 : 0) << ") finished";
    setInitializeRunning(false, init);
}
