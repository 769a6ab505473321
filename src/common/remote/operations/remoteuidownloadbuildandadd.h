/*
 * Keeps a local picture of download requests that are being built elsewhere, so reads such as
 * tagId() need no round trip. Messages leave through sendRequest and come back through
 * processResponse(); a request is named by its id, the key of m_requests. Its entry holds the
 * counters and a list of Download values, which join a record manager and a version selector for
 * one download. A preprocessor, if given, works on a request first and its result arrives at
 * onFinishedPreprocessingRequest().
 */
#pragma once

#include <QHash>
#include <QList>
#include <QReadWriteLock>
#include <QSharedPointer>
#include <functional>

#include "newdownloads/abstractuidownloadbuildandadd.h"

class AbstractDownloadPersistentInfoManager;
class RemoteUiDownloadBuildAndAddDownloadResourceVersionSelector;
class RemoteUiNewDownloadsRequestsPreprocessor;

// The build-and-add of a user interface whose engine runs in another process:
// each change is one "uiDownloadBuildAndAdd" request, each event a signal,
// and every query is answered from what earlier events brought.
class RemoteUiDownloadBuildAndAdd : public AbstractUiDownloadBuildAndAdd
{
    Q_OBJECT
public:
    // Without a preprocessor no request is preprocessed.
    explicit RemoteUiDownloadBuildAndAdd(QSharedPointer<RemoteUiNewDownloadsRequestsPreprocessor> preprocessor = {},
                                         QObject* parent = nullptr);
    ~RemoteUiDownloadBuildAndAdd() override;

    void create(AbstractUiNewDownloadsRequest* request) override;
    int downloadCount(qlonglong id) override;
    AbstractUiDownloadInfo* downloadInfo(qlonglong id, int index) override;
    AbstractUiDownloadResourceVersionSelector* resourceVersionSelector(qlonglong id, int index) override;
    void markDownloadAsExcluded(qlonglong id, int index, bool mark) override;
    bool isDownloadMarkedAsExcluded(qlonglong id, int index) override;
    void setDownloadOption(qlonglong id, int index, qulonglong option, QVariant value) override;
    // An id with no entry reads as a default Request, so this answers false, and the tag and the
    // counters below answer 0. value() adds nothing to the hash.
    bool canRetrieveMoreDownloads(qlonglong id) const override { return m_requests.value(id).canRetrieveMore; }
    int tagId(qlonglong id) const override { return m_requests.value(id).tagId; }
    int ignoredDuplicateDownloadsCount(qlonglong id) const override { return m_requests.value(id).ignoredDuplicates; }
    int ignoredInvalidDownloadsCount(qlonglong id) const override { return m_requests.value(id).ignoredInvalid; }
    int ignoredUnsupportedDownloadsCount(qlonglong id) const override
    {
        return m_requests.value(id).ignoredUnsupported;
    }

public slots:
    void checkIfAcceptableUrl(QString text) override;
    void checkIfAcceptableUrls(QStringList urls) override;
    void add(qlonglong id, bool dontAllowAutoStart) override;
    void abort(qlonglong id, AbstractDownloadsUi::DownloadAbortReason reason) override;
    void retrieveMoreDownloads(qlonglong id) override;
    void ignoreUnwantedBehErrorAndContinueToBuild(qlonglong id) override;

    void processResponse(QVariantHash hash);
    void onConnectChanged(bool connected);
    void onFinishedPreprocessingRequest(qlonglong requestId, AbstractError error);

signals:
    void sendRequest(QVariantHash hash);

private:
    // Copies share the two objects through their pointers, but the excluded mark belongs to the
    // single copy, so it must be changed in the stored entry.
    struct Download
    {
        QSharedPointer<AbstractDownloadPersistentInfoManager> infoManager;
        QSharedPointer<RemoteUiDownloadBuildAndAddDownloadResourceVersionSelector> resourceVersionSelector;
        bool excluded = false;
    };
    // The inline getters copy a whole Request to read one field; that stays cheap while the list
    // is implicitly shared and the other members are small.
    struct Request
    {
        int requestedDownloadsCount = 0;
        QList<Download> downloads;
        bool canRetrieveMore = false;
        int tagId = 0;
        int ignoredDuplicates = 0;
        int ignoredInvalid = 0;
        int ignoredUnsupported = 0;
        // Set while the preprocessor works on it: nothing was sent yet.
        QSharedPointer<AbstractUiNewDownloadsRequest> preprocessedRequest;
        bool addPending = false;
        bool addDontAllowAutoStart = false;
    };

    void send(const QString& reason, QVariantHash keys);
    // Runs the call again in this object's thread when made from another one.
    bool repost(const std::function<void()>& call);
    void report(const QVariantHash& hash);
    void dispatchToDownload(const QVariantHash& hash);
    // Downloads are held by value in the lists inside m_requests, so a pointer to one must not be
    // kept across a change to the hash or the list.
    const Download* download(qlonglong id, int index) const;

    QSharedPointer<RemoteUiNewDownloadsRequestsPreprocessor> m_preprocessor;
    // The inline getters read this without a lock, so changes have to stay on the thread that
    // calls them.
    QHash<qint64, Request> m_requests;
    QSharedPointer<QReadWriteLock> m_infosLock;
};
