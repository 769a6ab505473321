/*
 * Declares the object that holds the client side of one engine connection, from which the rest of
 * the interface takes its data mirrors and service clients. The public constructor builds the
 * whole set in one go, so the public pointers are settled once it returns and are meant to be
 * read, not replaced. Traffic starts later, when onConnectChanged reports a connection and the
 * handshake, plus the password where one is required, has opened the gates held in Switches.
 */
#pragma once

#include <QSharedPointer>

#include "qtlxipccompositepart.h"

class AbstractDownloadsInfos3KeeperInCache;
class AbstractDownloadsInfosKeeper;
class AbstractDownloadsPreviewsInfosKeeper;
class AbstractDownloadsRunTimeInfosKeeper;
class AbstractDownloadsScheduleRecordsKeeper;
class LxIpcDownloadsInfosChangerClient;
class LxIpcDownloadsErrorsReportsManagerClient;
class LxIpcUiDownloadFileCryptographicHashClient;
class LxIpcUiDownloadsAutoRetryManagerClient;
class LxIpcUiDownloadsModulesClient;
class LxIpcUiDownloadsSchedulerClient;
class LxIpcUiDownloadsTagsManagerClient;
class LxIpcUiExportImportClient;
class LxIpcUiFilesOpsClient;
class LxIpcUiMoveDownloadsFilesManagerClient;
class LxIpcUiRenameDownloadsFilesManagerClient;
class LxIpcUiSoundNotificationsManagerClient;
class LxIpcUiStoragesManagerClient;
class LxIpcDownloadsInfosClient;
class LxIpcItemsPreviewsClient;
class LxIpcRemoteDownloadsMergeOptionsChooserServer;
class LxIpcTwoWayIgnoreSslCertsErrsRequestor;
class LxIpcTwoWayNetworkAuthRequestor;
class LxIpcMiscThingsClient;
class LxIpcSettings;
class LxIpcShortBlobUrlsManagerClient;
class RemoteUiNewDownloadsRequestsPreprocessor;
class LxIpcUiDownloadBuildAndAddClient;
class LxIpcUiDownloadsManagerClient;
class LxIpcToggleSwitchObjectClient;
class LxIpcUiRecentFolders;
class UiRecentFoldersInMemory;
class LxIpcDownloadsPreviewsInfosClient;
class LxIpcDownloadsRunTimeInfosClient;
class LxIpcDownloadsScheduleRecordsClient;
class LxIpcRemoteDownloadsInfos3KeeperClient;
class QThread;
class QtAppSettingsInMemoryManager;
class QtLxIpcHandshakePart;
class QtLxIpcPasswordCheckClientPart;
class QtToggleSwitchSimpleObject;
class QtTwoWayIgnoreSslCertificateErrorsRequestor;
class QtTwoWayNetworkAuthRequestor;
class UnitedDownloadsMergeOptionsChooser;

// The user interface's root part of one engine connection: the client parts
// under the engine registry's names, with the record mirrors they fill. A
// member whose part is not built here stays null.
class AppRemoteBackendClientLxIpcProcessor : public QtLxIpcCompositePart
{
    Q_OBJECT
public:
    // Passed to the handshake part as this side's own level, with the lowest engine level next to
    // it. An engine at level 1 or 2 is therefore still within the stated range, although this side
    // is at 3.
    static constexpr int apiLevel = 3;
    static constexpr int minEngineApiLevel = 1;
    // In milliseconds, so the handshake is given 15 seconds.
    static constexpr int handshakeTimeoutMs = 15000;

    // uiThread may be null, and the chooser and the two requestors may be null as well, which
    // leaves their parts out. localBackend says whether the engine reads this machine's files, and
    // requireAuthorization adds the password part and its gate.
    AppRemoteBackendClientLxIpcProcessor(QThread* uiThread, bool localBackend, bool requireAuthorization,
                                         QSharedPointer<QtAppSettingsInMemoryManager> settings,
                                         QSharedPointer<UnitedDownloadsMergeOptionsChooser> mergeOptionsChooser,
                                         QSharedPointer<QtTwoWayNetworkAuthRequestor> networkAuthRequestor,
                                         QSharedPointer<QtTwoWayIgnoreSslCertificateErrorsRequestor> sslErrorsRequestor,
                                         QObject* parent = nullptr);
    ~AppRemoteBackendClientLxIpcProcessor() override;

public slots:
    // Has to be told of disconnects as well as connects: the gates are closed on the drop, not on
    // the next connect, so a missed drop would leave them open for a new peer.
    void onConnectChanged(bool connected) override;

public:

    // Filled through downloadsInfosClient and also given to downloadsManagerClient. Replacing the
    // pointer from outside would not redirect either of them.
    QSharedPointer<AbstractDownloadsInfosKeeper> downloadsInfos;
    QSharedPointer<AbstractDownloadsRunTimeInfosKeeper> downloadsRunTimeInfos;
    // A cache over the remote keeper that downloadsInfos3Client serves, not a mirror of its own.
    QSharedPointer<AbstractDownloadsInfos3KeeperInCache> downloadsInfos3;
    QSharedPointer<LxIpcDownloadsInfosClient> downloadsInfosClient;
    QSharedPointer<LxIpcDownloadsRunTimeInfosClient> downloadsRunTimeInfosClient;
    QSharedPointer<LxIpcRemoteDownloadsInfos3KeeperClient> downloadsInfos3Client;
    QSharedPointer<LxIpcUiDownloadBuildAndAddClient> buildAndAddClient;
    QSharedPointer<LxIpcUiDownloadsManagerClient> downloadsManagerClient;
    // Its manager is also used by preprocessor when the engine is remote.
    QSharedPointer<LxIpcShortBlobUrlsManagerClient> shortBlobUrlsClient;
    // Only for an engine on another machine.
    QSharedPointer<RemoteUiNewDownloadsRequestsPreprocessor> preprocessor;
    QSharedPointer<LxIpcSettings> settingsClient;
    QSharedPointer<LxIpcToggleSwitchObjectClient> allowedNetworkMonitorClient;
    QSharedPointer<LxIpcToggleSwitchObjectClient> networkOnlineMonitorClient;
    // Lives in the UI thread when one was given, so it should be used from there and not from the
    // thread that made the processor.
    QSharedPointer<UiRecentFoldersInMemory> recentFolders;
    QSharedPointer<LxIpcUiRecentFolders> recentFoldersClient;
    QSharedPointer<LxIpcUiMoveDownloadsFilesManagerClient> moveFilesClient;
    QSharedPointer<LxIpcUiRenameDownloadsFilesManagerClient> renameFilesClient;
    QSharedPointer<LxIpcUiDownloadFileCryptographicHashClient> filesHashClient;
    // Shared by the records client and the scheduler client.
    QSharedPointer<AbstractDownloadsScheduleRecordsKeeper> downloadsScheduleRecords;
    QSharedPointer<LxIpcDownloadsScheduleRecordsClient> downloadsScheduleRecordsClient;
    QSharedPointer<LxIpcUiDownloadsSchedulerClient> schedulerClient;
    QSharedPointer<AbstractDownloadsPreviewsInfosKeeper> downloadsPreviewsInfos;
    QSharedPointer<LxIpcDownloadsPreviewsInfosClient> downloadsPreviewsInfosClient;
    QSharedPointer<LxIpcUiStoragesManagerClient> storagesClient;
    QSharedPointer<LxIpcUiDownloadsTagsManagerClient> tagsClient;
    QSharedPointer<LxIpcUiExportImportClient> exportImportClient;
    QSharedPointer<LxIpcUiFilesOpsClient> filesOpsClient;
    QSharedPointer<LxIpcUiSoundNotificationsManagerClient> soundsClient;
    QSharedPointer<LxIpcDownloadsErrorsReportsManagerClient> errorsReportsClient;
    QSharedPointer<LxIpcMiscThingsClient> miscThingsClient;
    QSharedPointer<LxIpcUiDownloadsAutoRetryManagerClient> autoRetryClient;
    QSharedPointer<LxIpcUiDownloadsModulesClient> downloadsModulesClient;
    QSharedPointer<LxIpcDownloadsInfosChangerClient> downloadsInfosChangerClient;
    // Null when the constructor got no chooser.
    QSharedPointer<LxIpcRemoteDownloadsMergeOptionsChooserServer> mergeOptionsChooserServer;
    // Null when no credentials requestor was given; the SSL part below depends on its own
    // requestor in the same way.
    QSharedPointer<LxIpcTwoWayNetworkAuthRequestor> networkAuthRequestorPart;
    QSharedPointer<LxIpcTwoWayIgnoreSslCertsErrsRequestor> sslErrorsRequestorPart;
    QSharedPointer<LxIpcItemsPreviewsClient> itemsPreviewsClient;
    // Null when no password is required, so test it before use.
    QSharedPointer<QtLxIpcPasswordCheckClientPart> passwordCheckClient;
    QSharedPointer<QtLxIpcHandshakePart> handshake;

private:
    // Holds shared pointers, so a copy of the struct still refers to the same two switches, and
    // flipping one through any copy is seen wherever it was handed out.
    struct Switches
    {
        QSharedPointer<QtToggleSwitchSimpleObject> handshake;
        // Null means that the connection needs no password.
        QSharedPointer<QtToggleSwitchSimpleObject> authorized;
    };
    static Switches makeSwitches(bool requireAuthorization);
    // Target of the public constructor. It exists so that one set of switches can go to the base
    // class and to m_switches alike.
    AppRemoteBackendClientLxIpcProcessor(Switches switches, QThread* uiThread, bool localBackend,
                                         QSharedPointer<QtAppSettingsInMemoryManager> settings,
                                         QSharedPointer<UnitedDownloadsMergeOptionsChooser> mergeOptionsChooser,
                                         QSharedPointer<QtTwoWayNetworkAuthRequestor> networkAuthRequestor,
                                         QSharedPointer<QtTwoWayIgnoreSslCertificateErrorsRequestor> sslErrorsRequestor,
                                         QObject* parent);

    // Kept so that onConnectChanged can close the gates after the base has been given the same
    // objects.
    Switches m_switches;
    // Not owned, and may be null. Objects are moved to it or told of it during construction, so it
    // has to be set up before this class is created.
    QThread* m_uiThread;
    // Decides two things: false creates the preprocessor that uploads local torrents, and the
    // value itself is passed to downloadsManagerClient to allow opening files here.
    bool m_localBackend;
    QSharedPointer<QtAppSettingsInMemoryManager> m_settings;
    QSharedPointer<UnitedDownloadsMergeOptionsChooser> m_mergeOptionsChooser;
    QSharedPointer<QtTwoWayNetworkAuthRequestor> m_networkAuthRequestor;
    QSharedPointer<QtTwoWayIgnoreSslCertificateErrorsRequestor> m_sslErrorsRequestor;
};
