/*
 * Builds, for one accepted connection, a composite root part whose children serve the shared
 * objects held in m_sources, and hands that root to the caller, who owns it. Two switches made per
 * connection, one for the handshake and one for the password, are shared between the root and the
 * parts that deal with them, so the root can hold back the rest. The manager itself keeps just the
 * root's address, paired with that connection's merge-options chooser. The pair goes, and the
 * chooser leaves the common one, when releaseProcessor is called or the root is destroyed,
 * whichever comes first.
 */
#include "appremotebackendlxipcprocessorsmanager.h"

#include "app/qt/qtqobjectstracker.h"
#include "inet/qt/download/uniteddownloadsmergeoptionschooser.h"
#include "lxipcdownloadsinfoschangerserver.h"
#include "lxipcdownloadsinfosserver.h"
#include "lxipcitemspreviewspartname.h"
#include "lxipcitemspreviewsserver.h"
#include "lxipcremotedownloadsmergeoptionschooserclient.h"
#include "lxipctwowayignoresslcertserrsrequestor.h"
#include "lxipctwowaynetworkauthrequestor.h"
#include "lxipcdownloadspreviewsinfosserver.h"
#include "lxipcdownloadsruntimeinfosserver.h"
#include "lxipcdownloadsschedulerecordsserver.h"
#include "lxipcremotedownloadsinfos3keeperserver.h"
#include "lxipcmiscthingsserver.h"
#include "lxipcsettings.h"
#include "lxipctoggleswitchobjectserver.h"
#include "lxipcdownloadserrorsreportsmanagerserver.h"
#include "lxipcshortbloburlsmanagerserver.h"
#include "lxipcuidownloadsmodulesserver.h"
#include "settings/localuidownloadsmodules.h"
#include "lxipcuidownloadbuildandaddserver.h"
#include "lxipcuidownloadfilecryptographichashserver.h"
#include "lxipcuidownloadsautoretrymanagerserver.h"
#include "lxipcuidownloadsschedulerserver.h"
#include "lxipcuidownloadstagsmanagerserver.h"
#include "lxipcuiexportimportserver.h"
#include "lxipcuifilesopsserver.h"
#include "lxipcuimovedownloadsfilesmanagerserver.h"
#include "lxipcuirenamedownloadsfilesmanagerserver.h"
#include "lxipcuisoundnotificationsmanagerserver.h"
#include "lxipcuistoragesmanagerserver.h"
#include "lxipcuidownloadsmanagerserver.h"
#include "lxipcuirecentfolders.h"
#include "qt/misc/qttoggleswitchsimpleobject.h"
#include "remotedownloadsmergeoptionschooser.h"
#include "remoteprotectedsettings.h"
#include "settings/abstractuirecentfolders.h"
#include "qtlxipccompositepart.h"
#include "qtlxipchandshakepart.h"
#include "qtlxipcpasswordcheckserverpart.h"
#include "qtpasswordcheck.h"

// The united chooser exists from construction on, before any connection, so the engine can take it
// early through mergeOptionsChooser() and still reach peers that connect later.
AppRemoteBackendLxIpcProcessorsManager::AppRemoteBackendLxIpcProcessorsManager(AppRemoteBackendPartsSources sources,
                                                                               QObject* parent)
    : QObject(parent), m_sources(std::move(sources)),
      m_mergeOptionsChooser(makeTrackedQObject<UnitedDownloadsMergeOptionsChooser>())
{
}

// Roots may outlive the manager, since their owners hold them. Qt then drops their destroyed
// connections along with the receiver.
AppRemoteBackendLxIpcProcessorsManager::~AppRemoteBackendLxIpcProcessorsManager() = default;

// Parts are added conditionally on their source pointers, so two engines with different sources
// offer different sets of parts. localPeer doesn't choose which parts exist; it is passed to some
// of them or narrows what they accept and send.
QSharedPointer<QtAbstractLxIpcPart> AppRemoteBackendLxIpcProcessorsManager::createProcessor(
    bool localPeer, QSharedPointer<QtPasswordCheck> passwordCheck)
{
    const bool checksPassword = !passwordCheck.isNull();
    // Stays null without a password check. That is fine because the parts below are then added
    // with their password flag false, so none is tied to the missing switch.
    QSharedPointer<QtToggleSwitchSimpleObject> authorized;
    if (checksPassword)
        authorized = makeTrackedQObject<QtToggleSwitchSimpleObject>();
    const auto handshake = makeTrackedQObject<QtToggleSwitchSimpleObject>();
    // The root gets the same switch objects as the handshake and password parts, which is how a
    // result reached inside a child opens the other children.
    const auto root = makeTrackedQObject<QtLxIpcCompositePart>(authorized, handshake);
    // Connected before any part is added, so the entry made at the end is removed even if the
    // owner simply drops its last pointer without calling releaseProcessor.
    connect(root.data(), &QObject::destroyed, this, &AppRemoteBackendLxIpcProcessorsManager::onProcessorDestroyed);

    const auto handshakePart = makeTrackedQObject<QtLxIpcHandshakePart>(handshake, apiLevel, minPeerApiLevel, 0);
    // Both flags are false: this part has to be reachable first, as it is the one given the
    // handshake switch. Making it wait for that switch would lock the connection for good.
    root->addPart(QtLxIpcHandshakePart::name(), handshakePart, false, false);
    if (checksPassword) {
        // Waits for the handshake but not for authorization, because the password exchange is what
        // brings authorization about.
        root->addPart(QStringLiteral("auth"),
                      makeTrackedQObject<QtLxIpcPasswordCheckServerPart>(QStringLiteral("auth"), authorized,
                                                                          passwordCheck),
                      false, true);
    }
    // Common gate for the remaining parts: the handshake is always required, authorization just
    // when there is a password check. So a part gets the flags (false, true) without one and
    // (true, true) with one. New parts should go through here rather than call addPart directly,
    // or they could miss the password gate.
    const auto add = [&](const QString& name, QSharedPointer<QtAbstractLxIpcPart> part) {
        root->addPart(name, std::move(part), checksPassword, true);
    };
    if (m_sources.infos)
        add(LxIpcDownloadsInfosServer::name(), makeTrackedQObject<LxIpcDownloadsInfosServer>(m_sources.infos));
    if (m_sources.runTimeInfos) {
        add(LxIpcDownloadsRunTimeInfosServer::name(),
            makeTrackedQObject<LxIpcDownloadsRunTimeInfosServer>(m_sources.runTimeInfos));
    }
    if (m_sources.infos3) {
        add(LxIpcRemoteDownloadsInfos3KeeperServer::name(),
            makeTrackedQObject<LxIpcRemoteDownloadsInfos3KeeperServer>(m_sources.infos3));
    }
    // Only buildAndAdd decides whether the part exists; incomingDownloads is handed over as it is,
    // even when null.
    if (m_sources.buildAndAdd) {
        add(LxIpcUiDownloadBuildAndAddServer::name(),
            makeTrackedQObject<LxIpcUiDownloadBuildAndAddServer>(m_sources.buildAndAdd, m_sources.incomingDownloads));
    }
    if (m_sources.downloadsManager) {
        add(LxIpcUiDownloadsManagerServer::name(),
            makeTrackedQObject<LxIpcUiDownloadsManagerServer>(m_sources.downloadsManager, localPeer));
    }
    if (m_sources.infosChanger) {
        add(QStringLiteral("downloadsInfosChanger"),
            makeTrackedQObject<LxIpcDownloadsInfosChangerServer>(m_sources.infosChanger));
    }
    // The connection's chooser is asked with the others until the connection goes.
    const auto mergeChooserPart = makeTrackedQObject<LxIpcRemoteDownloadsMergeOptionsChooserClient>();
    // Added without a condition, since it needs no shared source: here the engine asks the peer,
    // not the other way round.
    add(QStringLiteral("downloadsMergeOptionsChooser"), mergeChooserPart);
    const QSharedPointer<AbstractDownloadsMergeOptionsChooser> connectionChooser = mergeChooserPart->chooser();
    // Must be matched by removeChooser with the same pointer, which is why the pointer is stored
    // in m_processors below.
    m_mergeOptionsChooser->addChooser(connectionChooser);
    if (m_sources.networkAuthRequestor) {
        add(QStringLiteral("networkAuthRequestor"),
            makeTrackedQObject<LxIpcTwoWayNetworkAuthRequestor>(m_sources.networkAuthRequestor));
    }
    if (m_sources.sslErrorsRequestor) {
        add(QStringLiteral("ignoreSslCertsErrsRequestor"),
            makeTrackedQObject<LxIpcTwoWayIgnoreSslCertsErrsRequestor>(m_sources.sslErrorsRequestor));
    }
    if (m_sources.settings) {
        // A peer on another computer may not name the programs this one runs,
        // and is never sent the stored secrets.
        auto settings = makeTrackedQObject<LxIpcSettings>(m_sources.settings, 63,
                                                          localPeer ? QSet<QString>() : remoteProtectedSettings());
        // Set before the part joins the root, so it is never reachable there without its list of
        // withheld names.
        if (!localPeer)
            settings->setUnsentNames(remoteSecretSettings());
        add(LxIpcSettings::name(), settings);
    }
    // The toggle server is generic, used here and for the online monitor, so the name is given
    // twice: to the part itself and as its key in the root. Keep the two equal.
    if (m_sources.allowedNetworkMonitor) {
        add(QStringLiteral("allowedNetMon"), makeTrackedQObject<LxIpcToggleSwitchObjectServer>(
                                                 QStringLiteral("allowedNetMon"), m_sources.allowedNetworkMonitor));
    }
    if (m_sources.networkOnlineMonitor) {
        add(QStringLiteral("netOnlineMon"), makeTrackedQObject<LxIpcToggleSwitchObjectServer>(
                                                QStringLiteral("netOnlineMon"), m_sources.networkOnlineMonitor));
    }
    if (m_sources.recentFolders) {
        add(QStringLiteral("recentFolders"), makeTrackedQObject<LxIpcUiRecentFolders>(true, m_sources.recentFolders));
    }
    if (m_sources.moveFilesManager) {
        add(LxIpcUiMoveDownloadsFilesManagerServer::name(),
            makeTrackedQObject<LxIpcUiMoveDownloadsFilesManagerServer>(m_sources.moveFilesManager));
    }
    if (m_sources.renameFilesManager) {
        add(LxIpcUiRenameDownloadsFilesManagerServer::name(),
            makeTrackedQObject<LxIpcUiRenameDownloadsFilesManagerServer>(m_sources.renameFilesManager));
    }
    if (m_sources.fileHash) {
        add(LxIpcUiDownloadFileCryptographicHashServer::name(),
            makeTrackedQObject<LxIpcUiDownloadFileCryptographicHashServer>(m_sources.fileHash));
    }
    if (m_sources.scheduleRecords) {
        add(LxIpcDownloadsScheduleRecordsServer::name(),
            makeTrackedQObject<LxIpcDownloadsScheduleRecordsServer>(m_sources.scheduleRecords));
    }
    if (m_sources.scheduler) {
        add(LxIpcUiDownloadsSchedulerServer::name(),
            makeTrackedQObject<LxIpcUiDownloadsSchedulerServer>(m_sources.scheduler));
    }
    if (m_sources.previewsInfos) {
        add(LxIpcDownloadsPreviewsInfosServer::name(),
            makeTrackedQObject<LxIpcDownloadsPreviewsInfosServer>(m_sources.previewsInfos));
    }
    if (m_sources.itemsPreviews) {
        add(LxIpcItemsPreviewsPartName, makeTrackedQObject<LxIpcItemsPreviewsServer>(m_sources.itemsPreviews));
    }

    if (m_sources.storagesManager) {
        add(LxIpcUiStoragesManagerServer::name(),
            makeTrackedQObject<LxIpcUiStoragesManagerServer>(m_sources.storagesManager));
    }
    if (m_sources.shortBlobs) {
        add(LxIpcShortBlobUrlsManagerServer::name(),
            makeTrackedQObject<LxIpcShortBlobUrlsManagerServer>(m_sources.shortBlobs));
    }
    // One part serves both objects, so if either is null the whole part is left out.
    if (m_sources.tagsManager && m_sources.tagsDetails) {
        add(LxIpcUiDownloadsTagsManagerServer::name(),
            makeTrackedQObject<LxIpcUiDownloadsTagsManagerServer>(m_sources.tagsManager, m_sources.tagsDetails));
    }
    if (m_sources.exportImport) {
        add(LxIpcUiExportImportServer::name(),
            makeTrackedQObject<LxIpcUiExportImportServer>(m_sources.exportImport, localPeer));
    }
    if (m_sources.filesOps)
        add(LxIpcUiFilesOpsServer::name(), makeTrackedQObject<LxIpcUiFilesOpsServer>(m_sources.filesOps));
    if (m_sources.soundNotifications) {
        add(LxIpcUiSoundNotificationsManagerServer::name(),
            makeTrackedQObject<LxIpcUiSoundNotificationsManagerServer>(m_sources.soundNotifications, localPeer));
    }
    // Present with the UI backend, whether or not the engine reports errors.
    if (m_sources.buildAndAdd) {
        add(LxIpcDownloadsErrorsReportsManagerServer::name(),
            makeTrackedQObject<LxIpcDownloadsErrorsReportsManagerServer>(m_sources.errorsReports));
    }

    const auto miscThings = makeTrackedQObject<LxIpcMiscThingsServer>();
    // Signal to signal: the manager shuts nothing down itself but passes the request on, from
    // whichever connection it came. Whoever owns the servers has to listen.
    connect(miscThings.data(), &LxIpcMiscThingsServer::serverShutdownRequested, this,
            &AppRemoteBackendLxIpcProcessorsManager::serverShutdownRequested);
    add(QStringLiteral("miscThings"), miscThings);

    if (m_sources.autoRetry) {
        add(LxIpcUiDownloadsAutoRetryManagerServer::name(),
            makeTrackedQObject<LxIpcUiDownloadsAutoRetryManagerServer>(m_sources.autoRetry));
    }

    // The view takes a weak reference, so a connection doesn't prolong the life of the shared
    // modules; the strong one is in m_sources.
    if (m_sources.downloadsModules) {
        // Each connection's own view of the shared modules, gone with it.
        add(LxIpcUiDownloadsModulesServer::name(),
            makeTrackedQObject<LxIpcUiDownloadsModulesServer>(
                makeTrackedQObject<LocalUiDownloadsModules>(m_sources.downloadsModules.toWeakRef())));
    }

    // From here the connection counts in processorsCount(). The key is a bare address that keeps
    // nothing alive, while the value keeps the chooser alive until forget() runs.
    m_processors.insert(root.data(), connectionChooser);
    return root;
}

// Ends the bookkeeping without destroying the root, which lives on while its owner holds it. Null
// is ignored, and so is a root already forgotten.
void AppRemoteBackendLxIpcProcessorsManager::releaseProcessor(QObject* rootPart)
{
    if (!rootPart)
        return;
    // Cuts all connections from the root to this manager, so its later destruction doesn't call
    // back here.
    disconnect(rootPart, nullptr, this, nullptr);
    forget(rootPart);
}

void AppRemoteBackendLxIpcProcessorsManager::onProcessorDestroyed(QObject* obj)
{
    // QObject's destructor emits this signal, so the derived part is already gone: use the pointer
    // as a key and never cast it or call the part through it.
    QObject* rootPart = obj ? obj : sender();
    if (rootPart)
        forget(rootPart);
}

void AppRemoteBackendLxIpcProcessorsManager::forget(QObject* rootPart)
{
    const auto it = m_processors.find(rootPart);
    if (it == m_processors.end())
        return;
    // Copied before the erase, which invalidates the iterator and drops the hash's own reference.
    // With the entry gone first, a repeated call for the same root during removeChooser would find
    // nothing and return.
    const auto chooser = it.value();
    m_processors.erase(it);
    if (chooser)
        m_mergeOptionsChooser->removeChooser(chooser);
}
