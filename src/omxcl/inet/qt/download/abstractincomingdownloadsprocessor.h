#pragma once

#include "inet/qt/download/abstractdownloadabortreason.h"
#include "inet/qt/download/abstractnewdownloadsrequestjob.h"

#include <QDateTime>
#include <QObject>

// Takes requests to add new downloads and answers once per job; a job handed
// on to the program's own link handler is never answered.
class AbstractIncomingDownloadsProcessor : public QObject
{
    Q_OBJECT
public:
    explicit AbstractIncomingDownloadsProcessor(QObject* parent = nullptr);
    ~AbstractIncomingDownloadsProcessor() override;

    // An empty request with the processor's next job id.
    virtual AbstractNewDownloadsRequestJob createJob() = 0;

public slots:
    virtual void process(AbstractNewDownloadsRequestJob job) = 0;

signals:
    // Added: (id, true, false, 0, "", silent); added but its first query
    // failed: (id, true, false, 0, error text, silent); aborted: (id, false,
    // true, reason, "", silent); failed: (id, false, false, 0, error text, silent).
    void finished(qlonglong id, bool added, bool aborted, AbstractDownloadAbortReason abortReason, QString error,
                  bool isSilent);
    // The job's outcome waits for the user (the new-download dialog, a
    // question) or a slow server, and finished follows later; or the job went
    // to the program's own link handler, which never answers.
    void handedOn(qlonglong id);
    // Before an added job's finished: its download failed with `error` and
    // is tried again by itself at `retryTime` (invalid when not known).
    void retryPending(qlonglong id, QString error, QDateTime retryTime);
};
