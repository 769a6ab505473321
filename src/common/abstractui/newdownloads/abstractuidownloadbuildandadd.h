#pragma once

#include "app/qt/abstracterror.h"
#include "inet/qt/download/abstractdownloadsui.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>

class AbstractUiDownloadInfo;
class AbstractUiDownloadResourceVersionSelector;
class AbstractUiError;
class AbstractUiNewDownloadsRequest;

// Turns a request into built downloads that the user interface reads and
// tunes, then adds them to the engine or aborts them. Every operation and
// answer carries the request id (the job's id). Queries about an unknown id
// answer 0, false or null. Local and remote implementations share the order
// of the operations.
class AbstractUiDownloadBuildAndAdd : public QObject
{
    Q_OBJECT
public:
    explicit AbstractUiDownloadBuildAndAdd(QObject* parent = nullptr);
    ~AbstractUiDownloadBuildAndAdd() override;

    // Answered by built or failed.
    Q_INVOKABLE virtual void create(AbstractUiNewDownloadsRequest* request) = 0;
    // create() and add() as one step: a build that fails at once cannot come
    // between them. Answered by added or failed.
    virtual void createAndAdd(AbstractUiNewDownloadsRequest* request, qlonglong id, bool dontAllowAutoStart)
    {
        create(request);
        add(id, dontAllowAutoStart);
    }
    // One download at index 0, or a batch parent there and its children after it.
    Q_INVOKABLE virtual int downloadCount(qlonglong id) = 0;
    // A new object without a parent; the caller owns it.
    Q_INVOKABLE virtual AbstractUiDownloadInfo* downloadInfo(qlonglong id, int index) = 0;
    // Kept by the implementation: the same object on every call.
    Q_INVOKABLE virtual AbstractUiDownloadResourceVersionSelector* resourceVersionSelector(qlonglong id, int index) = 0;
    // Children only (index 1 and up).
    Q_INVOKABLE virtual void markDownloadAsExcluded(qlonglong id, int index, bool mark) = 0;
    Q_INVOKABLE virtual bool isDownloadMarkedAsExcluded(qlonglong id, int index) = 0;
    // `option` is an AbstractDownloadOption bit.
    Q_INVOKABLE virtual void setDownloadOption(qlonglong id, int index, qulonglong option, QVariant value) = 0;
    Q_INVOKABLE virtual bool canRetrieveMoreDownloads(qlonglong id) const = 0;
    // 0: none.
    Q_INVOKABLE virtual int tagId(qlonglong id) const = 0;
    Q_INVOKABLE virtual int ignoredDuplicateDownloadsCount(qlonglong id) const = 0;
    Q_INVOKABLE virtual int ignoredInvalidDownloadsCount(qlonglong id) const = 0;
    Q_INVOKABLE virtual int ignoredUnsupportedDownloadsCount(qlonglong id) const = 0;

    // Emits failed with a temporary error object, then failed_nonQml.
    void emitFailed(qint64 id, const AbstractError& error, bool allowedToReport);

public slots:
    virtual void checkIfAcceptableUrl(QString text) = 0;
    virtual void checkIfAcceptableUrls(QStringList urls) = 0;
    // May come while the request still builds: it is added once built.
    virtual void add(qlonglong id, bool dontAllowAutoStart) = 0;
    virtual void abort(qlonglong id, AbstractDownloadsUi::DownloadAbortReason reason) = 0;
    virtual void retrieveMoreDownloads(qlonglong id) = 0;
    virtual void ignoreUnwantedBehErrorAndContinueToBuild(qlonglong id) = 0;

signals:
    // `text` is the asked text, so that answers can be matched.
    void acceptableUrl(QString text, bool acceptable, QStringList modulesUids, QStringList urlDescriptions,
                       QList<int> downloadsTypes, bool requiresAddonInstallation);
    // One byte per URL: 1 acceptable, 0 not.
    void acceptableUrls(QStringList urls, QByteArray acceptable);
    void built(qlonglong id);
    // The error lives only while the signal is delivered; keep a clone().
    void failed(qlonglong id, AbstractUiError* error, bool allowedToReport);
    void failed_nonQml(qlonglong id, AbstractError error, bool allowedToReport);
    void added(qlonglong id, bool silentMode);
    // Follows every `added` once the added downloads' build ended (at once
    // when it had): code 0, or why the added download failed to build.
    void addedBuildEnded(qlonglong id, AbstractError error);
    void aborted(qlonglong id, AbstractDownloadsUi::DownloadAbortReason reason);
    void finishedRetrievingMoreDownloads(qlonglong id);
    void tagIdChanged(qlonglong id);
};
