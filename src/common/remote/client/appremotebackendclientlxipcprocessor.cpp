/*
 * Builds the user interface's end of one engine connection as a composite of named parts and
 * decides when each may talk. The constructor makes two gate switches, hands them to the base
 * composite, then creates the parts and registers them behind those gates: handshake first,
 * password next if required, the rest after both. Parts that fill a mirror are given that keeper
 * on creation, so keepers are made before their clients, and some keepers are shared by several
 * parts. When the connection drops, onConnectChanged closes the gates again so that the next peer
 * has to pass them from the start.
 */
#include "appremotebackendclientlxipcprocessor.h"

#include "lxipcdownloadserrorsreportsmanagerclient.h"
#include "lxipcuidownloadfilecryptographichashclient.h"
#include "lxipcuidownloadsautoretrymanagerclient.h"
#include "lxipcuidownloadsmodulesclient.h"
#include "lxipcuidownloadsschedulerclient.h"
#include "lxipcuidownloadstagsmanagerclient.h"
#include "lxipcuiexportimportclient.h"
#include "lxipcuifilesopsclient.h"
#include "lxipcuimovedownloadsfilesmanagerclient.h"
#include "lxipcuirenamedownloadsfilesmanagerclient.h"
#include "lxipcuisoundnotificationsmanagerclient.h"
#include "lxipcuistoragesmanagerclient.h"
#include "lxipcshortbloburlsmanagerclient.h"
#include "lxipcshortbloburlsmanagerserver.h"
#include "lxipcuidownloadbuildandaddclient.h"
#include "lxipcuidownloadbuildandaddserver.h"
#include "lxipcuidownloadsmanagerclient.h"
#include "lxipcuidownloadsmanagerserver.h"
#include "remoteuinewdownloadsrequestspreprocessor.h"

#include "app/qt/qtqobjectstracker.h"
#include "inet/qt/download/abstractdownloadsschedulerecordskeeper.h"
#include "inet/qt/download/manager/abstractdownloadsinfos3keeperincache.h"
#include "inet/qt/download/manager/abstractdownloadsinfoskeeper.h"
#include "inet/qt/download/manager/abstractdownloadsruntimeinfoskeeper.h"
#include "inet/qt/download/services/abstractdownloadspreviewsinfoskeeper.h"
#include "inet/qt/download/uniteddownloadsmergeoptionschooser.h"
#include "lxipcdownloadsinfoschangerclient.h"
#include "lxipcdownloadsinfosclient.h"
#include "lxipcitemspreviewsclient.h"
#include "lxipcitemspreviewspartname.h"
#include "lxipcremotedownloadsmergeoptionschooserserver.h"
#include "lxipctwowayignoresslcertserrsrequestor.h"
#include "lxipctwowaynetworkauthrequestor.h"
#include "lxipcmiscthingsclient.h"
#include "lxipcsettings.h"
#include "lxipctoggleswitchobjectclient.h"
#include "lxipcuirecentfolders.h"
#include "settings/uirecentfoldersinmemory.h"
#include "lxipcdownloadspreviewsinfosclient.h"
#include "lxipcdownloadsruntimeinfosclient.h"
#include "lxipcdownloadsschedulerecordsclient.h"
#include "lxipcremotedownloadsinfos3keeperclient.h"
#include "qt/db/qtappsettingsinmemorymanager.h"
#include "qt/misc/qttoggleswitchsimpleobject.h"
#include "qt/network/qttwowayignoresslcertificateerrorsrequestor.h"
#include "qt/network/qttwowaynetworkauthrequestor.h"
#include "qtlxipchandshakepart.h"
#include "qtlxipcpasswordcheckclientpart.h"
#include "qtthreadawaredeleter.h"
#include "remotedownloadsinfos3keeper.h"

// Static because it runs while the constructor's arguments are still being evaluated, when no
// object exists yet. A null authorized switch is how "no password needed" travels from here on:
// the main constructor and onConnectChanged both test that pointer and not a separate flag.
AppRemoteBackendClientLxIpcProcessor::Switches AppRemoteBackendClientLxIpcProcessor::makeSwitches(
    bool requireAuthorization)
{
    Switches s;
    s.handshake = makeTrackedQObject<QtToggleSwitchSimpleObject>();
    if (requireAuthorization)
        s.authorized = makeTrackedQObject<QtToggleSwitchSimpleObject>();
    return s;
}

// Only delegates. The switches have to exist before the base class is constructed, and the same
// two objects must also reach m_switches, so they are made once here and passed on as an argument
// to the private constructor.
AppRemoteBackendClientLxIpcProcessor::AppRemoteBackendClientLxIpcProcessor(
    QThread* uiThread, bool localBackend, bool requireAuthorization,
    QSharedPointer<QtAppSettingsInMemoryManager> settings,
    QSharedPointer<UnitedDownloadsMergeOptionsChooser> mergeOptionsChooser,
    QSharedPointer<QtTwoWayNetworkAuthRequestor> networkAuthRequestor,
    QSharedPointer<QtTwoWayIgnoreSslCertificateErrorsRequestor> sslErrorsRequestor, QObject* parent)
    : AppRemoteBackendClientLxIpcProcessor(makeSwitches(requireAuthorization), uiThread, localBackend,
                                           std::move(settings), std::move(mergeOptionsChooser),
                                           std::move(networkAuthRequestor), std::move(sslErrorsRequestor), parent)
{
}

// The base is initialized before the members, so it is given the switches from the parameter;
// m_switches is still unset at that point. Copying the struct copies shared pointers, so base,
// member and parts refer to the same switch objects. For the same reason the requestors and the
// chooser must be read through their members below: the parameters have been moved from and are
// null by then.
AppRemoteBackendClientLxIpcProcessor::AppRemoteBackendClientLxIpcProcessor(
    Switches switches, QThread* uiThread, bool localBackend, QSharedPointer<QtAppSettingsInMemoryManager> settings,
    QSharedPointer<UnitedDownloadsMergeOptionsChooser> mergeOptionsChooser,
    QSharedPointer<QtTwoWayNetworkAuthRequestor> networkAuthRequestor,
    QSharedPointer<QtTwoWayIgnoreSslCertificateErrorsRequestor> sslErrorsRequestor, QObject* parent)
    : QtLxIpcCompositePart(switches.authorized, switches.handshake, parent), m_switches(switches),
      m_uiThread(uiThread), m_localBackend(localBackend), m_settings(std::move(settings)),
      m_mergeOptionsChooser(std::move(mergeOptionsChooser)), m_networkAuthRequestor(std::move(networkAuthRequestor)),
      m_sslErrorsRequestor(std::move(sslErrorsRequestor))
{
    // Recovered from the pointer, since the private constructor is not passed the flag itself.
    const bool requireAuthorization = !switches.authorized.isNull();
    // The handshake part is handed the very switch that gates the other parts, together with the
    // API levels and the time limit from the header.
    handshake = makeTrackedQObject<QtLxIpcHandshakePart>(switches.handshake, apiLevel, minEngineApiLevel,
                                                         handshakeTimeoutMs);
    // The two flags say which gates a part waits for, authorization first and handshake second.
    // The handshake part waits for neither, because it has to talk while both are still closed.
    addPart(QtLxIpcHandshakePart::name(), handshake, false, false);
    if (requireAuthorization) {
        // Flagged false, true: it waits for the handshake but not for authorization. It is given
        // the authorized switch, so putting it behind that same switch would leave it waiting for
        // itself.
        passwordCheckClient =
            makeTrackedQObject<QtLxIpcPasswordCheckClientPart>(QStringLiteral("auth"), switches.authorized, QString());
        addPart(QStringLiteral("auth"), passwordCheckClient, false, true);
    }
    // Registers a part behind the normal gates. With a password the flags are true, true; without
    // one they are false, true, so the handshake alone opens the part. New parts should go through
    // this helper, as a direct addPart call with other flags could let them talk too early.
    const auto add = [&](const QString& name, QSharedPointer<QtAbstractLxIpcPart> part) {
        addPart(name, std::move(part), requireAuthorization, true);
    };

    // These mirrors are empty shells until their client parts fill them from the engine. Each
    // client takes its keeper in the constructor, so the keeper has to be made first.
    // downloadsInfos is handed to downloadsManagerClient further down as well, so both must get
    // this one instance.
    downloadsInfos = makeTrackedQObject<AbstractDownloadsInfosKeeper>();
    downloadsRunTimeInfos = makeTrackedQObject<AbstractDownloadsRunTimeInfosKeeper>();
    downloadsInfosClient = makeTrackedQObject<LxIpcDownloadsInfosClient>(downloadsInfos);
    add(LxIpcDownloadsInfosClient::name(), downloadsInfosClient);
    downloadsRunTimeInfosClient = makeTrackedQObject<LxIpcDownloadsRunTimeInfosClient>(downloadsRunTimeInfos);
    add(LxIpcDownloadsRunTimeInfosClient::name(), downloadsRunTimeInfosClient);

    settingsClient = makeTrackedQObject<LxIpcSettings>(m_settings, -1);
    add(LxIpcSettings::name(), settingsClient);
    // The name is given twice, to the part itself and to the registration, and the two must stay
    // equal. The same holds for the second monitor below.
    allowedNetworkMonitorClient = makeTrackedQObject<LxIpcToggleSwitchObjectClient>(QStringLiteral("allowedNetMon"));
    add(QStringLiteral("allowedNetMon"), allowedNetworkMonitorClient);
    networkOnlineMonitorClient = makeTrackedQObject<LxIpcToggleSwitchObjectClient>(QStringLiteral("netOnlineMon"));
    add(QStringLiteral("netOnlineMon"), networkOnlineMonitorClient);
    // Made without a parent, because Qt refuses to move an object that has one to another thread.
    // The thread-aware deleter is used since the last reference may be dropped on a different
    // thread from the one the object lives in.
    recentFolders = QtThreadAwareDeleter::share(trackQObject(new UiRecentFoldersInMemory));
    // The check matters: moveToThread with a null thread would stop event processing for the
    // object. Without a UI thread it simply stays in the thread that runs this constructor.
    if (m_uiThread)
        recentFolders->moveToThread(m_uiThread);
    recentFoldersClient = makeTrackedQObject<LxIpcUiRecentFolders>(false, recentFolders);
    add(QStringLiteral("recentFolders"), recentFoldersClient);
    // The user interface services take the UI thread as an argument and are not moved here;
    // m_uiThread may be null, and is passed on as it is.
    moveFilesClient = makeTrackedQObject<LxIpcUiMoveDownloadsFilesManagerClient>(m_uiThread);
    add(QStringLiteral("uiMoveDownloadsFilesManager"), moveFilesClient);
    renameFilesClient = makeTrackedQObject<LxIpcUiRenameDownloadsFilesManagerClient>(m_uiThread);
    add(QStringLiteral("uiRenameDownloadsFilesManager"), renameFilesClient);
    filesHashClient = makeTrackedQObject<LxIpcUiDownloadFileCryptographicHashClient>(m_uiThread);
    add(QStringLiteral("uiDownloadsFilesHash"), filesHashClient);

    // One records keeper serves two parts: the records client fills it and the scheduler client is
    // given it too. Making a second keeper for the scheduler would leave it looking at records
    // nobody updates.
    downloadsScheduleRecords = makeTrackedQObject<AbstractDownloadsScheduleRecordsKeeper>();
    downloadsScheduleRecordsClient =
        makeTrackedQObject<LxIpcDownloadsScheduleRecordsClient>(downloadsScheduleRecords);
    add(LxIpcDownloadsScheduleRecordsClient::name(), downloadsScheduleRecordsClient);
    schedulerClient = makeTrackedQObject<LxIpcUiDownloadsSchedulerClient>(m_uiThread, downloadsScheduleRecords);
    add(QStringLiteral("uiDownloadsScheduler"), schedulerClient);

    downloadsPreviewsInfos = makeTrackedQObject<AbstractDownloadsPreviewsInfosKeeper>();
    downloadsPreviewsInfosClient = makeTrackedQObject<LxIpcDownloadsPreviewsInfosClient>(downloadsPreviewsInfos);
    add(LxIpcDownloadsPreviewsInfosClient::name(), downloadsPreviewsInfosClient);

    downloadsInfosChangerClient = makeTrackedQObject<LxIpcDownloadsInfosChangerClient>();
    add(QStringLiteral("downloadsInfosChanger"), downloadsInfosChangerClient);
    // Here the roles turn round: the engine asks and this side answers with the chooser it was
    // given. Without a chooser the part is not registered at all, so the name is absent from this
    // end of the connection.
    if (m_mergeOptionsChooser) {
        mergeOptionsChooserServer =
            makeTrackedQObject<LxIpcRemoteDownloadsMergeOptionsChooserServer>(m_mergeOptionsChooser);
        add(QStringLiteral("downloadsMergeOptionsChooser"), mergeOptionsChooserServer);
    }
    // Behind the same gates as every other part: an engine not yet verified
    // must not ask for credentials and read what the user types.
    if (m_networkAuthRequestor) {
        networkAuthRequestorPart = makeTrackedQObject<LxIpcTwoWayNetworkAuthRequestor>(m_networkAuthRequestor);
        add(QStringLiteral("networkAuthRequestor"), networkAuthRequestorPart);
    }
    // Independent of the credentials part above: either requestor can be supplied without the
    // other.
    if (m_sslErrorsRequestor) {
        sslErrorsRequestorPart = makeTrackedQObject<LxIpcTwoWayIgnoreSslCertsErrsRequestor>(m_sslErrorsRequestor);
        add(QStringLiteral("ignoreSslCertsErrsRequestor"), sslErrorsRequestorPart);
    }
    itemsPreviewsClient = makeTrackedQObject<LxIpcItemsPreviewsClient>();
    add(LxIpcItemsPreviewsPartName, itemsPreviewsClient);

    storagesClient = makeTrackedQObject<LxIpcUiStoragesManagerClient>(m_uiThread);
    add(QStringLiteral("uiStoragesManager"), storagesClient);
    tagsClient = makeTrackedQObject<LxIpcUiDownloadsTagsManagerClient>(m_uiThread);
    add(QStringLiteral("uiDownloadsTagsManager"), tagsClient);
    exportImportClient = makeTrackedQObject<LxIpcUiExportImportClient>(m_uiThread);
    add(QStringLiteral("uiExportImport"), exportImportClient);
    filesOpsClient = makeTrackedQObject<LxIpcUiFilesOpsClient>(m_uiThread);
    add(QStringLiteral("uiFilesOps"), filesOpsClient);
    soundsClient = makeTrackedQObject<LxIpcUiSoundNotificationsManagerClient>(m_uiThread);
    add(QStringLiteral("uiSoundNotifManager"), soundsClient);
    errorsReportsClient = makeTrackedQObject<LxIpcDownloadsErrorsReportsManagerClient>(m_uiThread);
    add(QStringLiteral("downloadsErrsReportsManager"), errorsReportsClient);

    miscThingsClient = makeTrackedQObject<LxIpcMiscThingsClient>();
    add(LxIpcMiscThingsClient::name(), miscThingsClient);
    autoRetryClient = makeTrackedQObject<LxIpcUiDownloadsAutoRetryManagerClient>(m_uiThread);
    add(QStringLiteral("uiDownloadsAutoRetryManager"), autoRetryClient);
    downloadsModulesClient = makeTrackedQObject<LxIpcUiDownloadsModulesClient>(m_uiThread, false);
    add(QStringLiteral("uiDownloadsModules"), downloadsModulesClient);

    // The remote keeper is shared by the client part, which talks to the engine, and by the cache
    // laid over it. Both must get the same instance, or the cache would ask a keeper with no
    // connection behind it. The processor exposes just the cache and the client.
    const auto remoteInfos3 = QtThreadAwareDeleter::share(trackQObject(new RemoteDownloadsInfos3Keeper));
    downloadsInfos3Client = makeTrackedQObject<LxIpcRemoteDownloadsInfos3KeeperClient>(remoteInfos3);
    add(LxIpcRemoteDownloadsInfos3KeeperClient::name(), downloadsInfos3Client);
    downloadsInfos3 = makeTrackedQObject<AbstractDownloadsInfos3KeeperInCache>(remoteInfos3);
    // An engine on another machine reads no file of this one: local torrents are uploaded first.
    shortBlobUrlsClient = makeTrackedQObject<LxIpcShortBlobUrlsManagerClient>();
    // The blob client is created above but registered at the very end, since its manager is needed
    // here first. For a local engine this block is skipped and preprocessor stays null; the
    // build-and-add client below is then created with that null pointer.
    if (!m_localBackend) {
        preprocessor = QtThreadAwareDeleter::share(
            trackQObject(new RemoteUiNewDownloadsRequestsPreprocessor(false, shortBlobUrlsClient->manager())));
        if (m_uiThread)
            preprocessor->moveToThread(m_uiThread);
    }
    // Must come after the block above, because the pointer is passed by value at this moment: a
    // preprocessor created later would not reach this client. The name is taken from the server
    // class, so both ends use one definition.
    buildAndAddClient = makeTrackedQObject<LxIpcUiDownloadBuildAndAddClient>(preprocessor, m_uiThread);
    add(LxIpcUiDownloadBuildAndAddServer::name(), buildAndAddClient);
    // Opens files here only when the engine reads this machine's files.
    downloadsManagerClient = makeTrackedQObject<LxIpcUiDownloadsManagerClient>(m_uiThread, m_localBackend,
                                                                               downloadsInfos);
    add(LxIpcUiDownloadsManagerServer::name(), downloadsManagerClient);
    add(LxIpcShortBlobUrlsManagerServer::name(), shortBlobUrlsClient);
}

// Nothing is torn down by hand. The members release their references in reverse order of
// declaration, so the requestors and switches go first and the mirrors at the top of the class
// last, followed by the base composite.
AppRemoteBackendClientLxIpcProcessor::~AppRemoteBackendClientLxIpcProcessor() = default;

// Runs on both edges of the connection. With a password, a drop turns both switches off and then
// informs the base; the following connect touches no switch here, so the gates stay shut until the
// handshake and password parts open them.
void AppRemoteBackendClientLxIpcProcessor::onConnectChanged(bool connected)
{
    // A new connection is a new peer: until it has answered the handshake (and
    // the password) the gated parts must not talk, or their first requests
    // reach an engine that drops them and they wait for ever.
    if (!connected) {
        // Done before the base call, so that parts told about the drop already find the gates
        // closed. No null check is needed, as makeSwitches always creates this switch, while the
        // authorized one may be missing.
        m_switches.handshake->setSwitchedOn(false);
        if (m_switches.authorized)
            m_switches.authorized->setSwitchedOn(false);
    }
    QtLxIpcCompositePart::onConnectChanged(connected);
}
