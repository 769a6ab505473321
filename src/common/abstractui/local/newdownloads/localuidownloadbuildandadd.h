#pragma once

#include "inet/qt/download/abstractdownloadabortreason.h"
#include "inet/qt/download/abstractdownloadpersistentinfo.h"
#include "inet/qt/download/abstractdownloadtypes.h"
#include "inet/qt/download/abstractnewdownloadsrequestjob.h"
#include "newdownloads/abstractuidownloadbuildandadd.h"

#include <QHash>
#include <QMutex>
#include <QSet>
#include <QSharedPointer>

class AbstractDownloadBuildAndAdd;
class AbstractDownloadsNonDlThreadTools;
class DmAppUserActionsManager;
class LocalUiDownloadResourceVersionSelector;

// Build-and-add on the engine of this process. Besides forwarding, it keeps a
// snapshot of each built request so that, when the request is added, it can
// tell the user-actions relay what the user changed on the first download in
// the new-download dialog: folder, title, options and chosen version.
// Main thread; the LxIpc server part may call it from its own thread.
class LocalUiDownloadBuildAndAdd : public AbstractUiDownloadBuildAndAdd
{
    Q_OBJECT
public:
    // A null relay of user actions hears nothing.
    LocalUiDownloadBuildAndAdd(QSharedPointer<AbstractDownloadBuildAndAdd> engineBuildAndAdd,
                               QSharedPointer<DmAppUserActionsManager> userActions,
                               QSharedPointer<AbstractDownloadsNonDlThreadTools> nonDlTools,
                               QObject* parent = nullptr);
    ~LocalUiDownloadBuildAndAdd() override;

    void create(AbstractUiNewDownloadsRequest* request) override;
    void createAndAdd(AbstractUiNewDownloadsRequest* request, qlonglong id, bool dontAllowAutoStart) override;
    int downloadCount(qlonglong id) override;
    AbstractUiDownloadInfo* downloadInfo(qlonglong id, int index) override;
    AbstractUiDownloadResourceVersionSelector* resourceVersionSelector(qlonglong id, int index) override;
    void markDownloadAsExcluded(qlonglong id, int index, bool mark) override;
    bool isDownloadMarkedAsExcluded(qlonglong id, int index) override;
    void setDownloadOption(qlonglong id, int index, qulonglong option, QVariant value) override;
    bool canRetrieveMoreDownloads(qlonglong id) const override;
    int tagId(qlonglong id) const override;
    int ignoredDuplicateDownloadsCount(qlonglong id) const override;
    int ignoredInvalidDownloadsCount(qlonglong id) const override;
    int ignoredUnsupportedDownloadsCount(qlonglong id) const override;

    // QML numbers arrive as whatever type the engine reads best.
    static QVariant normalizedOptionValue(const QVariant& value);

public slots:
    void checkIfAcceptableUrl(QString text) override;
    void checkIfAcceptableUrls(QStringList urls) override;
    void add(qlonglong id, bool dontAllowAutoStart) override;
    void abort(qlonglong id, AbstractDownloadsUi::DownloadAbortReason reason) override;
    void retrieveMoreDownloads(qlonglong id) override;
    void ignoreUnwantedBehErrorAndContinueToBuild(qlonglong id) override;

private slots:
    void onDownloadBuilt(qlonglong id);
    void onDownloadFailed(qlonglong id, AbstractError err);
    void onDownloadAdded(qlonglong id, bool silentMode);
    void onDownloadAborted(qlonglong id, AbstractDownloadAbortReason reason);
    void onFinishedRetrievingMoreDownloads(qlonglong id);
    void onAcceptableUrl(QString text, bool acceptable, QStringList modulesUids, QStringList urlDesciptions,
                         QList<AbstractDownloadType> downloadsTypes, bool requiresAddon);
    void onResourceSelectedVersionChanged();
    void onResourceVersionSelectorDestroyed(QObject* o);

private:
    struct BuiltDownloadEntry
    {
        AbstractDownloadPersistentInfo snapshot;
        QSharedPointer<LocalUiDownloadResourceVersionSelector> versionSelector;
    };
    struct BuiltRequestState
    {
        QList<BuiltDownloadEntry> entries;
        QHash<int, QVariant> dialogOptions;
        bool versionChanged = false;
    };

    bool isInObjectThread() const;
    // The engine's copy of the request: its records of its own.
    static AbstractNewDownloadsRequestJob engineJob(AbstractUiNewDownloadsRequest* request);
    Qt::ConnectionType engineCallType() const;
    // Appends entries for the built downloads from `first` on, with the
    // first download's record; false when a record could not be read.
    bool appendSnapshots(qint64 id, int first, QList<BuiltDownloadEntry>& entries) const;
    void reportUserChanges(qint64 id, const BuiltRequestState& state);
    void forgetEarlyAdd(qlonglong id);

    QSharedPointer<AbstractDownloadBuildAndAdd> m_engineBuildAndAdd;
    QSharedPointer<DmAppUserActionsManager> m_userActions;
    QSharedPointer<AbstractDownloadsNonDlThreadTools> m_nonDlTools;
    // Guards the two tables; never held while the engine is called, a
    // selector is built or a signal is emitted.
    mutable QMutex m_statesMutex;
    QHash<qint64, BuiltRequestState> m_requestStates;
    // Added before their build report: no state is kept for them.
    QSet<qint64> m_addedBeforeBuilt;
    // Selectors of download index 0 only.
    QHash<QObject*, qint64> m_selectorsRequests;
};
