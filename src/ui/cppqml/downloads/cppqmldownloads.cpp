/*
 * Gathers the download objects for QML in one place. The constructor registers the QML types,
 * makes the merge options chooser and, given a frontend, up to three managers of its own; the
 * getters then pass on either these or the frontend's members as plain QObject pointers. A getter
 * hands over no ownership: the frontend's objects stay with the frontend, the chooser with its
 * shared pointer, and the managers with this object as their QObject parent.
 */
#include "downloads/cppqmldownloads.h"

#include "abstractuierror.h"
#include "app/qt/qtqobjectstracker.h"
#include "download/abstractuidownloadinfo.h"
#include "downloads/abstractuidownloadinfo3.h"
#include "downloads/abstractuidownloadpreviewinfo.h"
#include "downloads/abstractuidownloadsinfos.h"
#include "downloads/abstractuidownloadsinfos3.h"
#include "downloads/abstractuidownloadspreviewsinfos.h"
#include "downloads/cppqmlabstractdownloadsmergeoptionschooser.h"
#include "downloads/cppqmlexpireddownloadsnotifier.h"
#include "files/abstractuidownloadfilecryptographichash.h"
#include "files/abstractuidownloadsscheduler.h"
#include "files/abstractuimovedownloadsfilesmanager.h"
#include "files/abstractuirenamedownloadsfilesmanager.h"
#include "inet/qt/download/abstractdownloadoption.h"
#include "inet/qt/download/abstractdownloadsui.h"
#include "modules/appabstractuifrontendmodule.h"
#include "manager/abstractuidownloadfileexistsactionrequest.h"
#include "manager/abstractuidownloadsmanager.h"
#include "manager/abstractuidownloadserrorsreportsmanager.h"
#include "manager/abstractuidownloadsfilesexistsactionsmanager.h"
#include "models/abstractuidownloadsmodel.h"
#include "models/abstractuidownloadsmodeltracker.h"
#include "newdownloads/abstractuidownloadbuildandadd.h"
#include "newdownloads/abstractuidownloadresourceversionselector.h"
#include "newdownloads/abstractuinewdownloadsrequest.h"
#include "newdownloads/abstractuinewdownloadsrequests.h"
#include "settings/abstractuidownloadsautoretrymanager.h"
#include "tags/abstractuidownloadstagmanager.h"
#include "tags/abstractuidownloadstagmanagerhelper.h"
#include "tags/abstractuidownloadstagshelper.h"
#include "tags/abstractuidownloadstagsmanager.h"
#include "tags/abstractuidownloadstagsmanagerhelper.h"
#include "tags/abstractuidownloadtagshelper.h"
#include "trackers/abstractuidownloadslogics.h"
#include "trackers/abstractuidownloadsspeedtracker.h"
#include "trackers/abstractuidownloadsstats.h"
#include "trackers/abstractuidownloadstracker.h"

#include <QQmlEngine>

// Static, so it can run before a CppQmlDownloads exists; the constructor calls it as well, which
// covers the case that nobody did.
void CppQmlDownloads::registerQmlTypes()
{
    const char* uri = "App";
    // An anonymous type has no name in QML: its properties and methods can be used on objects that
    // C++ hands over, but a QML file cannot create one.
    qmlRegisterAnonymousType<AbstractUiError>(uri, 1);
    qmlRegisterAnonymousType<AbstractUiNewDownloadsRequest>(uri, 1);
    qmlRegisterAnonymousType<AbstractUiDownloadInfo>(uri, 1);
    qmlRegisterAnonymousType<AbstractUiDownloadInfo3>(uri, 1);
    qmlRegisterAnonymousType<AbstractUiDownloadResourceVersionSelector>(uri, 1);
    qmlRegisterAnonymousType<AbstractUiDownloadPreviewInfo>(uri, 1);
    qmlRegisterAnonymousType<AbstractUiDownloadsTagManager>(uri, 1);
    qmlRegisterAnonymousType<AbstractUiDownloadsTagsManager>(uri, 1);
    qmlRegisterAnonymousType<AbstractUiDownloadTagsHelper>(uri, 1);
    qmlRegisterAnonymousType<AbstractUiDownloadsTagsHelper>(uri, 1);
    qmlRegisterAnonymousType<AbstractUiDownloadsTagsManagerHelper>(uri, 1);
    qmlRegisterAnonymousType<AbstractUiDownloadsTagManagerHelper>(uri, 1);
    qmlRegisterAnonymousType<AbstractUiDownloadFileExistsActionRequest>(uri, 1);

    // QML reports this text when a file tries to create one of the two types below. Registering
    // the meta-object alone exposes just their enums, the first one after an import of
    // org.veltrane.vlt.abstractdownloadsui 1.0.
    const QString onlyEnums = QStringLiteral("Error: only enums");
    qmlRegisterUncreatableMetaObject(AbstractDownloadsUi::staticMetaObject, "org.veltrane.vlt.abstractdownloadsui", 1,
                                     0, "AbstractDownloadsUi", onlyEnums);
    qmlRegisterUncreatableMetaObject(AbstractDownloadOption::staticMetaObject,
                                     "org.veltrane.vlt.abstractdownloadoption", 1, 0, "AbstractDownloadOption",
                                     onlyEnums);
}

CppQmlDownloads::CppQmlDownloads(QSharedPointer<AppAbstractUiFrontendModule> frontend, QObject* parent)
    : QObject(parent), m_frontend(std::move(frontend))
{
    // The parameter was moved into m_frontend above and is null by now, so the body has to use the
    // member.
    registerQmlTypes();

    // Shared with the engine's united chooser, so no QObject parent.
    m_mergeOptionsChooser = makeTrackedQObject<CppQmlAbstractDownloadsMergeOptionsChooser>();

    // Without a frontend (no engine yet) App.downloads exists with nothing below it.
    if (!m_frontend)
        return;
    // A child of this object, so the raw pointer member needs no delete; the same holds for the
    // two managers made after it.
    m_filesExistsActionsManager = trackQObject(new AbstractUiDownloadsFilesExistsActionsManager(
        m_frontend->m_downloadsManager, m_frontend->m_downloadsInfos, this));
    // A frontend may come without an errors reports manager; errorsReportsMgr() then returns null,
    // while the other getters are unaffected.
    if (m_frontend->m_downloadsErrorsReportsManager)
        m_errorsReportsManager = trackQObject(
            new AbstractUiDownloadsErrorsReportsManager(m_frontend->m_downloadsErrorsReportsManager, this));
    // The notifier takes shared pointers and keeps the run-time infos keeper itself. That matters
    // at destruction, because m_frontend is released before QObject deletes the children.
    m_expiredDownloadsNotifier = trackQObject(
        new CppQmlExpiredDownloadsNotifier(m_frontend->m_downloadsTracker, m_frontend->m_infosKeeper,
                                           m_frontend->m_runTimeInfosKeeper, m_frontend->m_runTimeInfosFlagsTracker,
                                           this));
}

CppQmlDownloads::~CppQmlDownloads() = default;

// These getters serve properties, and QML does not take ownership of an object read from a
// property, so the frontend's objects need no QObject parent here. Converting to QObject* needs
// the full class, hence a header for each of them above.
QObject* CppQmlDownloads::model() const { return m_frontend ? m_frontend->m_downloadsModel.get() : nullptr; }
QObject* CppQmlDownloads::modelTracker() const { return m_frontend ? m_frontend->m_downloadsModelTracker.get() : nullptr; }
QObject* CppQmlDownloads::creator() const { return m_frontend ? m_frontend->m_downloadBuildAndAdd.get() : nullptr; }
QObject* CppQmlDownloads::mgr() const { return m_frontend ? m_frontend->m_downloadsManager.get() : nullptr; }
QObject* CppQmlDownloads::infos() const { return m_frontend ? m_frontend->m_downloadsInfos.get() : nullptr; }
QObject* CppQmlDownloads::infos3() const { return m_frontend ? m_frontend->m_downloadsInfos3.get() : nullptr; }
QObject* CppQmlDownloads::stats() const { return m_frontend ? m_frontend->m_downloadsStats.get() : nullptr; }
// A member that the frontend leaves empty comes out as null too, so one getter returning an object
// does not prove that the next one will.
QObject* CppQmlDownloads::newDownloadsRequests() const { return m_frontend ? m_frontend->m_newDownloadsRequests.get() : nullptr; }
// Not the tracker the expired downloads notifier listens to: that one is m_downloadsTracker, a
// separate member of the frontend.
QObject* CppQmlDownloads::tracker() const { return m_frontend ? m_frontend->m_uiDownloadsTracker.get() : nullptr; }
QObject* CppQmlDownloads::speedTracker() const { return m_frontend ? m_frontend->m_uiDownloadsSpeedTracker.get() : nullptr; }
// Needs no frontend test, since the constructor makes the chooser before its early return.
QObject* CppQmlDownloads::mergeOptionsChooser() const { return m_mergeOptionsChooser.get(); }
QObject* CppQmlDownloads::moveFilesMgr() const { return m_frontend ? m_frontend->m_moveDownloadsFilesManager.get() : nullptr; }
QObject* CppQmlDownloads::renameFilesMgr() const { return m_frontend ? m_frontend->m_renameDownloadsFilesManager.get() : nullptr; }
QObject* CppQmlDownloads::filesHash() const { return m_frontend ? m_frontend->m_downloadFileCryptographicHash.get() : nullptr; }
QObject* CppQmlDownloads::scheduler() const { return m_frontend ? m_frontend->m_downloadsScheduler.get() : nullptr; }
QObject* CppQmlDownloads::previews() const { return m_frontend ? m_frontend->m_downloadsPreviewsInfos.get() : nullptr; }
QObject* CppQmlDownloads::tags() const { return m_frontend ? m_frontend->m_downloadsTagsManager.get() : nullptr; }
// tagsHelper and tagsHelper2 read different members, m_downloadsTagsHelper and
// m_downloadsTagsManagerHelper, so they are not interchangeable.
QObject* CppQmlDownloads::tagsHelper() const { return m_frontend ? m_frontend->m_downloadsTagsHelper.get() : nullptr; }
QObject* CppQmlDownloads::tagsHelper2() const { return m_frontend ? m_frontend->m_downloadsTagsManagerHelper.get() : nullptr; }
// Null without a frontend, because the constructor then returns before making it.
QObject* CppQmlDownloads::filesExistsActionsMgr() const { return m_filesExistsActionsManager; }
// Null in two cases: no frontend, or a frontend without an errors reports manager.
QObject* CppQmlDownloads::errorsReportsMgr() const { return m_errorsReportsManager; }
QObject* CppQmlDownloads::logics() const { return m_frontend ? m_frontend->m_downloadsLogics.get() : nullptr; }
// Present whenever there is a frontend, even one that lacks a tracker or keeper, because the
// notifier's constructor skips null sources.
QObject* CppQmlDownloads::expiredDownloads() const { return m_expiredDownloadsNotifier; }
QObject* CppQmlDownloads::autoRetryMgr() const { return m_frontend ? m_frontend->m_downloadsAutoRetryManager.get() : nullptr; }
