#pragma once

#include <QSharedPointer>
#include <atomic>

#include "inet/qt/download/abstractincomingdownloadsprocessor.h"

// The client's incoming-downloads processor: hands jobs to the part that
// sends them to the main program and passes the outcomes back.
class RemoteIncomingDownloadsProcessor : public AbstractIncomingDownloadsProcessor
{
    Q_OBJECT
public:
    using IdCounter = std::atomic<qint64>;

    explicit RemoteIncomingDownloadsProcessor(QSharedPointer<IdCounter> idCounter, QObject* parent = nullptr);

    AbstractNewDownloadsRequestJob createJob() override;

public slots:
    void process(AbstractNewDownloadsRequestJob job) override;
    void onJobFinished(qint64 id, bool added, bool aborted, AbstractDownloadAbortReason abortReason, QString error,
                       bool isSilent);
    void onJobHandedOn(qint64 id);
    void onJobRetryPending(qint64 id, QString error, QDateTime retryTime);

signals:
    void sendJobToServer(AbstractNewDownloadsRequestJob job);

private:
    QSharedPointer<IdCounter> m_idCounter;
};
