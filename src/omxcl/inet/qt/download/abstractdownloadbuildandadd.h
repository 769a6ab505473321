#pragma once

#include "app/qt/abstracterror.h"
#include "inet/qt/download/abstractcreatingdownloads.h"
#include "inet/qt/download/abstractdownloadabortreason.h"
#include "inet/qt/download/abstractnewdownloadsrequestjob.h"
#include "inet/qt/download/creatingdownloadaccompanyinginfo.h"

#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QObject>
#include <QReadWriteLock>
#include <QSet>
#include <QSharedPointer>
#include <QVariant>
#include <atomic>
#include <tuple>
#include <utility>

class AbstractDownload;
class AbstractDownloadAlreadyExistsCheckManager;
class AbstractDownloadPersistentInfoManager;
class AbstractDownloadResourceVersionSelector;
class AbstractDownloadsCreateHelper;
class AbstractDownloadsManager;
class AbstractDownloadsScheduleRecordsKeeper;
class AbstractFinalDownloadBuilder;
class AbstractPersistentFinalDownloadPostBuildLogics;
class BatchDownloadsHelper;
class QTimer;

// Turns a new-downloads request into downloads of the engine: drops invalid
// and duplicate entries, creates the downloads (two or more under a batch
// parent), checks them against the existing downloads before and after their
// final build and hands them to the downloads manager on `add`. The requests
// wait in a table under their job's id, which the user interface reads from
// its own thread. Engine thread; the public slots accept any thread.
// Past the longest hand-over wait: a sender still waiting then is answered by its own bound.
constexpr int AddedBatchWatchBoundMs = 60000;

class AbstractDownloadBuildAndAdd : public QObject, public AbstractCreatingDownloads
{
    Q_OBJECT
public:
    using IdCounter = std::atomic<qint64>;

    struct DownloadState
    {
        QSharedPointer<AbstractDownload> download;
        QSharedPointer<CreatingDownloadAccompanyingInfo> accInfo;
        QSharedPointer<AbstractDownloadResourceVersionSelector> resourceVersionSelector;
        QSharedPointer<AbstractDownloadPersistentInfoManager> infoManager;
        bool checkingIfAlreadyExists = false;
        QList<qint64> downloadsToRenew;
        bool built = false;
        bool markedAsExcluded = false;
        // Its info manager and version selector are made when first read.
        bool uiObjectsDeferred = false;
        int tagId = 0;
        AbstractError error;
    };

    struct RequestState
    {
        QList<DownloadState> downloads;
        int ignoredDuplicateDownloadsCount = 0;
        int ignoredInvalidDownloadsCount = 0;
        int ignoredUnsupportedDownloadsCount = 0;
        bool silentMode = false;
        bool addRequested = false;
        bool canRetrieveMoreDownloads = false;
        bool dontAllowAutoStart = false;
    };

    AbstractDownloadBuildAndAdd(QSharedPointer<IdCounter> idCounter,
                                QSharedPointer<AbstractDownloadsCreateHelper> createHelper,
                                QSharedPointer<AbstractFinalDownloadBuilder> finalBuilder,
                                QSharedPointer<AbstractDownloadsManager> downloadsManager,
                                QSharedPointer<AbstractDownloadAlreadyExistsCheckManager> checkManager,
                                QSharedPointer<BatchDownloadsHelper> batchHelper,
                                QSharedPointer<AbstractDownloadsScheduleRecordsKeeper> scheduleRecordsKeeper,
                                QSharedPointer<AbstractPersistentFinalDownloadPostBuildLogics> postBuildLogics,
                                QObject* parent = nullptr);
    ~AbstractDownloadBuildAndAdd() override;

    // Queries, any thread; the empty value for an unknown id or index.
    int downloadCount(qint64 id) const;
    QSharedPointer<AbstractDownload> download(qint64 id, int index) const;
    QSharedPointer<CreatingDownloadAccompanyingInfo> accInfo(qint64 id, int index) const;
    QSharedPointer<AbstractDownloadResourceVersionSelector> resourceVersionSelector(qint64 id, int index) const;
    QSharedPointer<AbstractDownloadPersistentInfoManager> infoManager(qint64 id, int index) const;
    // Those of every download from `first` on, read at once: an add taking
    // the request meanwhile can't leave half of them.
    QList<QSharedPointer<AbstractDownloadPersistentInfoManager>> infoManagers(qint64 id, int first = 0) const;
    // The first download's manager and the request's download count, read at
    // once; the other downloads' objects are not made for it.
    std::pair<QSharedPointer<AbstractDownloadPersistentInfoManager>, int> firstInfoManagerAndCount(qint64 id) const;
    // Info managers made so far, with their changers and record copies.
    qint64 uiObjectsMadeCount() const { return m_uiObjectsMade.load(); }
    AbstractError downloadError(qint64 id, int index) const;
    // Duplicates, invalid, unsupported.
    std::tuple<int, int, int> ignoredCounts(qint64 id) const;

    // Entry 0 can't be excluded.
    void markDownloadAsExcluded(qint64 id, int index, bool mark);
    bool isDownloadMarkedAsExcluded(qint64 id, int index) const;
    int tagId(qint64 id) const;
    bool canRetrieveMoreDownloads(qint64 id) const;

    // Adds asked for within this many milliseconds of the last go to the
    // manager together, as one write of their records; -1 (the default) adds
    // each at once. Engine thread.
    void setAddBatchWindowMs(int ms);
    int addBatchWindowMs() const { return m_addBatchWindowMs; }
    // Adds what is queued now.
    void flushAdds();

    QSharedPointer<AbstractDownload> creatingDownload(qint64 id, int index) const override;
    AbstractError creationError(qint64 id, int index) const override;

public slots:
    void create(AbstractNewDownloadsRequestJob request);
    void add(qint64 id, bool dontAllowAutoStart);
    void abort(qint64 id, AbstractDownloadAbortReason reason);
    void ignoreUnwantedBehErrorAndContinueToBuild(qint64 id);
    void retrieveMoreDownloads(qint64 id);
    void setDownloadOption(qint64 id, int index, quint64 option, QVariant value);

signals:
    void built(qint64 id);
    void failed(qint64 id, AbstractError error);
    void added(qint64 id, bool silentMode);
    // Follows every `added`, once the added downloads' build ended: at once
    // when it ended before the add, else when the download, added while it
    // was built, built (code 0), failed or was aborted. A silent batch's
    // follows once each of its downloads failed, finished or took bytes (the
    // first failure's error), or after AddedBatchWatchBoundMs.
    void addedBuildEnded(qint64 id, AbstractError error);
    void aborted(qint64 id, AbstractDownloadAbortReason reason);
    void finishedRetrievingMoreDownloads(qint64 id);
    void tagIdChanged(qint64 id);
    void downloadsToBeAdded(QList<QSharedPointer<AbstractDownload>> downloads);

private slots:
    void onDownloadBuildFinished(QSharedPointer<AbstractDownload> d,
                                 QSharedPointer<CreatingDownloadAccompanyingInfo> accInfo);
    void onDownloadBuildFailed(QSharedPointer<AbstractDownload> d,
                               QSharedPointer<CreatingDownloadAccompanyingInfo> accInfo, AbstractError error);
    void onDownloadBuildAborted(qint64 id, AbstractDownloadAbortReason reason);
    void onCheckIfAlreadyExistsFinished(QSharedPointer<AbstractDownload> newDownload, bool abortDownload);
    void onCheckIfAlreadyExistsIgnoredDownloadsWithMissingFiles(QSharedPointer<AbstractDownload> newDownload,
                                                                QList<qint64> downloadsIds);
    void onFinishedRetrievingMoreDownloads();
    void onAutomaticallyAssignedTagIdChanged(qint64 id, int newTagId);

private:
    void reportBuildFailure(qint64 id, const AbstractError& error);

    struct PreparedAdd
    {
        qint64 id = 0;
        RequestState request;
        QList<QSharedPointer<AbstractDownload>> downloads;
    };

    bool isInObjectThread() const;
    void addNow(const QList<std::pair<qint64, bool>>& jobs);
    // Takes the job's request out for adding; false when there is nothing to add yet.
    bool prepareAdd(qint64 id, bool dontAllowAutoStart, PreparedAdd& out);
    void announceAdd(const PreparedAdd& one);
    // Why a job can't be taken under its id; code 0 when it can.
    AbstractError refusalOfJobId(qint64 id) const;
    void sendAbortSignal(qint64 id, AbstractDownloadAbortReason reason);
    bool appendChildrenFromSource(RequestState& request, bool initial);
    void prepareDownloadUiObjects(DownloadState& entry);
    bool hasDeferredUiObjects(qint64 id, int first, int last) const;
    // Makes the deferred objects of the downloads in [first, last) in this
    // object's thread, where the downloads' records change; any thread.
    void makeDeferredUiObjects(qint64 id, int first, int last);
    // Children to add (one child promoted in the parent's place), or an empty list.
    QList<QSharedPointer<AbstractDownload>> composeDownloadsToAdd(qint64 id, const RequestState& request,
                                                                  QList<qint64>& idsToRenew) const;
    void applyAutoStartChoice(qint64 id, const QList<QSharedPointer<AbstractDownload>>& downloads,
                              bool dontAllowAutoStart) const;
    const DownloadState* entryNoLock(qint64 id, int index) const;
    void forgetScheduleOfUnadded(qint64 id) const;

    QSharedPointer<IdCounter> m_idCounter;
    QSharedPointer<AbstractDownloadsCreateHelper> m_createHelper;
    QSharedPointer<AbstractFinalDownloadBuilder> m_finalBuilder;
    QSharedPointer<AbstractDownloadsManager> m_downloadsManager;
    QSharedPointer<AbstractDownloadAlreadyExistsCheckManager> m_checkManager;
    QSharedPointer<BatchDownloadsHelper> m_batchHelper;
    QSharedPointer<AbstractDownloadsScheduleRecordsKeeper> m_scheduleRecordsKeeper;
    QSharedPointer<AbstractPersistentFinalDownloadPostBuildLogics> m_postBuildLogics;

    QHash<qint64, RequestState> m_requests;
    // Added while their build went on; engine thread only.
    QSet<qint64> m_buildingAfterAdd;
    int m_addBatchWindowMs = -1;
    QList<std::pair<qint64, bool>> m_addQueue;
    // Inside create()'s check and build: their failures are reported a turn later.
    int m_createDepth = 0;
    QTimer* m_addTimer = nullptr;
    QElapsedTimer m_lastAddFlush;
    // Shared with the info references of the user interface's objects.
    QSharedPointer<QReadWriteLock> m_lock;
    std::atomic<qint64> m_uiObjectsMade{0};
};
