#pragma once

#include "inet/qt/download/abstractnewdownloadsrequestjob.h"

#include <QList>
#include <QObject>

// New-downloads requests waiting for the user, oldest first, until the user
// interface takes them one by one. Lives in the main thread; not saved.
class AbstractNewDownloadsRequestsKeeper : public QObject
{
    Q_OBJECT

public:
    explicit AbstractNewDownloadsRequestsKeeper(QObject* parent = nullptr);
    ~AbstractNewDownloadsRequestsKeeper() override;

    // Takes out the oldest job; an empty job (id 0) when none waits.
    AbstractNewDownloadsRequestJob nextRequest();
    bool hasRequests() const;

public slots:
    // Jobs are never merged: one with the id of a waiting job waits too.
    void addRequest(AbstractNewDownloadsRequestJob job);

signals:
    void newRequest();

private:
    QList<AbstractNewDownloadsRequestJob> m_jobs;
};
