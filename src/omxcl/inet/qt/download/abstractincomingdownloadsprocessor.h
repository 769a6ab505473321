#pragma once

#include "inet/qt/download/abstractdownloadabortreason.h"
#include "inet/qt/download/abstractnewdownloadsrequestjob.h"

#include <QObject>

// Takes requests to add new downloads and answers once per job.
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
    // Added: (id, true, false, 0, "", silent); aborted: (id, false, true,
    // reason, "", silent); failed: (id, false, false, 0, error text, silent).
    void finished(qlonglong id, bool added, bool aborted, AbstractDownloadAbortReason abortReason, QString error,
                  bool isSilent);
};
