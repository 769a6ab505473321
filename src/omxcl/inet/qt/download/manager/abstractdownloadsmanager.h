#pragma once

#include "app/qt/abstracterror.h"
#include "inet/qt/download/abstractdownload.h"
#include "inet/qt/download/abstractdownloadabortreason.h"
#include "inet/qt/download/abstractdownloadsettings.h"
#include "inet/qt/download/abstractdownloadtypes.h"
#include "inet/qt/download/creatingdownloadaccompanyinginfo.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QSharedPointer>
#include <QStringList>
#include <QVariant>

class AbstractDownloadsAuthManager;
class AbstractDownloadsCreateHelper;
class AbstractDownloadsFileExistsActionRequiredManager;
class AbstractDownloadsForcedSaver;
class AbstractDownloadsIgnoreSslCertsErrorsManager;
class AbstractDownloadsInfosKeeper;
class AbstractDownloadsLocksManager;
class AbstractDownloadsModulesTools;
class AbstractDownloadsPack;
class AbstractDownloadsRunTimeInfosKeeper;
class AbstractDownloadsRunTimeInfosUpdater;
class AbstractDownloadsSerializer;
class AbstractFinalDownloadBuilder;
class AbstractPersistentFinalDownloadPostBuildLogics;
class QtFileOpsThreadsManager;

// Owns the live objects of the downloads whose records the keeper holds:
// creates them from their records when needed (animation), releases them
// again (deanimation), adds built downloads, removes downloads with their
// records and passes commands, building a download first when it never was.
// Engine thread; the command slots and removeDownloads accept any thread.
class AbstractDownloadsManager : public QObject
{
    Q_OBJECT
public:
    using DownloadPtr = QSharedPointer<AbstractDownload>;

    // Auth and SSL managers may be null; the file-exists manager is only held.
    AbstractDownloadsManager(QSharedPointer<AbstractDownloadsPack> pack,
                             QSharedPointer<AbstractDownloadsModulesTools> modulesTools,
                             QSharedPointer<AbstractDownloadsSerializer> serializer,
                             QSharedPointer<AbstractDownloadsInfosKeeper> infosKeeper,
                             QSharedPointer<AbstractDownloadsRunTimeInfosKeeper> runTimeInfos,
                             QSharedPointer<AbstractFinalDownloadBuilder> finalBuilder,
                             QSharedPointer<QtFileOpsThreadsManager> fileOpsThreads,
                             QSharedPointer<AbstractDownloadsAuthManager> authManager,
                             QSharedPointer<AbstractDownloadsIgnoreSslCertsErrorsManager> ignoreSslErrorsManager,
                             QSharedPointer<AbstractDownloadsLocksManager> locksManager,
                             QSharedPointer<AbstractDownloadsCreateHelper> createHelper,
                             QSharedPointer<AbstractPersistentFinalDownloadPostBuildLogics> postBuildLogics,
                             QSharedPointer<AbstractDownloadsFileExistsActionRequiredManager> fileExistsActionRequiredManager,
                             QObject* parent = nullptr);
    // Writes every pending record first.
    ~AbstractDownloadsManager() override;

    QSharedPointer<AbstractDownloadsPack> pack() const { return m_pack; }
    QSharedPointer<AbstractDownloadsInfosKeeper> infosKeeper() const { return m_infosKeeper; }
    AbstractDownloadsRunTimeInfosUpdater* runTimeInfosUpdater() const { return m_runTimeInfosUpdater; }
    AbstractDownloadsForcedSaver* forcedSaver() const { return m_forcedSaver; }

    void registerDownload(DownloadPtr d, bool add);
    // Null when the download can't be had (no record, no module, locked, being released).
    DownloadPtr animateDownload(qint64 id);
    // False: the release is under way and the pack's downloadsRemoved reports the id later.
    bool deanimateDownload(qint64 id);
    void setDownloadsSettings(const AbstractDownloadSettings& settings);

    void setDownloadForbiddenToStart(qint64 id, bool isForbidden, bool runHeldCommand);
    bool isDownloadForbiddenToStart(qint64 id) const { return m_forbiddenToStartIds.contains(id); }
    bool canFinalizeInsteadOfStop(qint64 id) const;
    void setCommandsBlocked(bool blocked) { m_commandsBlocked = blocked; }

signals:
    void added(QList<qint64> ids);
    void transformed(qint64 id);
    void forbiddenToStart(qint64 id, bool isForbidden);
    void mediaReadyToPlay(qint64 id, int fileIndex);

public slots:
    // A download whose id the keeper already holds, or that the list repeats, is refused.
    void addDownloads(QList<QSharedPointer<AbstractDownload>> downloads);
    void doDownloadCommand(qint64 id, AbstractDownloadCommand cmd, bool useQueuedConnection = false,
                           bool finalizeInsteadOfStopIfPossible = false);
    void doDownloadCustomCommand(qint64 id, QVariant cmd, QVariant data, bool useQueuedConnection = false);
    void removeDownloads(QList<qint64> ids, QString reason);
    virtual void stopAllDownloads();
    void animateDownloads(QList<qint64> ids, bool animate = true);
    void deanimateDownloadsAsap(QList<qint64> ids);
    void deanimateModulesDownloadsAsap(QStringList modulesUids);

private slots:
    void onFinalDownloadBuildFinished(QSharedPointer<AbstractDownload> d);
    void onFinalDownloadBuildFailed(QSharedPointer<AbstractDownload> d,
                                    QSharedPointer<CreatingDownloadAccompanyingInfo> accInfo, AbstractError error);
    void onFinalDownloadBuildAborted(qint64 id, AbstractDownloadAbortReason reason);
    void startJustBuiltDownload(qint64 id);
    void onDownloadErrorRequestProcessed(const AbstractDownload* d, bool retryDownload);
    void onDownloadRunning(bool running);
    void onLiveDownloadsRemoved(QList<qint64> ids);
    void onDownloadMediaReadyToPlay(int fileIndex);
    void onDownloadLockChanged(qint64 id, bool isLocked);
    void onModulesAdded();

private:
    // Whether the stored download's module is not loaded (yet): a plug-in that loads late.
    bool isModuleMissing(qint64 id) const;
    DownloadPtr animateDownloadOnce(qint64 id);
    // Folders already made and resolved in this call, by their path: a batch
    // of adds into one folder asks the disk once.
    using FoldersSeen = QHash<QString, QString>;
    void ensureDestinationFolder(const DownloadPtr& d, FoldersSeen* seen = nullptr);
    void giveWritersThread(const DownloadPtr& d);
    void watchRunning(const DownloadPtr& d);
    void removeRecords(const QList<qint64>& ids);
    // Whether the outcome of the ended build is to be applied.
    bool onFinalDownloadBuildEnded(const DownloadPtr& live, bool dropAwaitingCommand);
    bool isInManagerThread() const;

    QSharedPointer<AbstractDownloadsPack> m_pack;
    QSharedPointer<AbstractDownloadsModulesTools> m_modulesTools;
    QSharedPointer<AbstractDownloadsSerializer> m_serializer;
    QSharedPointer<AbstractDownloadsInfosKeeper> m_infosKeeper;
    QSharedPointer<AbstractDownloadsRunTimeInfosKeeper> m_runTimeInfos;
    QSharedPointer<AbstractFinalDownloadBuilder> m_finalBuilder;
    QSharedPointer<QtFileOpsThreadsManager> m_fileOpsThreads;
    QSharedPointer<AbstractDownloadsAuthManager> m_authManager;
    QSharedPointer<AbstractDownloadsIgnoreSslCertsErrorsManager> m_ignoreSslErrorsManager;
    QSharedPointer<AbstractDownloadsLocksManager> m_locksManager;
    QSharedPointer<AbstractDownloadsCreateHelper> m_createHelper;
    QSharedPointer<AbstractPersistentFinalDownloadPostBuildLogics> m_postBuildLogics;
    QSharedPointer<AbstractDownloadsFileExistsActionRequiredManager> m_fileExistsActionRequiredManager;

    AbstractDownloadsRunTimeInfosUpdater* m_runTimeInfosUpdater = nullptr;
    AbstractDownloadsForcedSaver* m_forcedSaver = nullptr;

    QHash<qint64, AbstractDownloadCommand> m_commandsAwaitingBuild;
    QSet<qint64> m_deanimatingIds;
    QSet<qint64> m_removeWhenDeanimatedIds;
    QSet<qint64> m_deanimateAsapIds;
    bool m_commandsBlocked = false;
    QSet<qint64> m_forbiddenToStartIds;
    QHash<qint64, AbstractDownloadCommand> m_heldCommands;
    // Started while a lock (a move, a check) kept them from being animated.
    QSet<qint64> m_startsAwaitingUnlock;
    // Started (or queried) while their module was not loaded: they stay as they are
    // and get the command once it is.
    QHash<qint64, AbstractDownloadCommand> m_startsAwaitingModule;
};
