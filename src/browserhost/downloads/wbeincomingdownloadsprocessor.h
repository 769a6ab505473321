#pragma once

#include <QHash>
#include <QList>
#include <QNetworkCookie>
#include <QObject>
#include <QSharedPointer>
#include <memory>
#include <vector>

#include "inet/qt/download/abstractdownloadabortreason.h"

class AbstractIncomingDownloadsProcessor;
class AppClientModule;
class omxVltBhIpcDownloadInfo;
struct AbstractDownloadPersistentInfo;

// The host's one road for new downloads to the main program: a browser
// task's downloads become one request job; its outcome comes back under
// the task's id.
class WbeIncomingDownloadsProcessor : public QObject
{
    Q_OBJECT
public:
    WbeIncomingDownloadsProcessor(int browserKind, QSharedPointer<AppClientModule> clientModule,
                                  QObject* parent = nullptr);

    // The job sent, or the error that stopped it at once (then no job and no
    // finished). Callers match outcomes by job id: browser task ids repeat.
    struct Submission
    {
        qint64 jobId = 0;
        QString error;
    };
    Submission createDownloads(const QString& taskId,
                               const std::vector<std::shared_ptr<omxVltBhIpcDownloadInfo>>& downloads);

    // One browser download as a new download's record.
    QSharedPointer<AbstractDownloadPersistentInfo> makeDownloadInfo(const omxVltBhIpcDownloadInfo& download) const;
    // "a=1; b=2": reading stops at the first part without "=".
    static QList<QNetworkCookie> parseCookies(const QByteArray& text);

signals:
    void finished(qint64 jobId, QString taskId, bool added, bool aborted, AbstractDownloadAbortReason abortReason, QString error);

public slots:
    void onFinished(qlonglong id, bool added, bool aborted, AbstractDownloadAbortReason abortReason, QString error);

private:
    QSharedPointer<AbstractIncomingDownloadsProcessor> clientProcessor() const;

    const int m_browserKind;
    QSharedPointer<AppClientModule> m_clientModule;
    QHash<qint64, QString> m_waitingJobs;
};
