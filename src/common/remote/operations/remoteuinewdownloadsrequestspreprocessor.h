#pragma once

#include <QMap>
#include <QObject>
#include <QSharedPointer>

#include "app/qt/abstracterror.h"

class AbstractShortBlobUrlsManager;
class AbstractUiNewDownloadsRequest;

// Before a request goes to an engine on another machine, the local files it
// names, which must be torrents, are uploaded and their sources replaced by
// the short blob URLs the engine answers with.
class RemoteUiNewDownloadsRequestsPreprocessor : public QObject
{
    Q_OBJECT
public:
    RemoteUiNewDownloadsRequestsPreprocessor(bool localBackend, QSharedPointer<AbstractShortBlobUrlsManager> blobs,
                                             QObject* parent = nullptr);

    bool isPreprocessingRequired(const AbstractUiNewDownloadsRequest* request) const;

signals:
    void finished(qlonglong requestId, AbstractError error);

public slots:
    void start(QSharedPointer<AbstractUiNewDownloadsRequest> request);
    void abort(qlonglong requestId);

private slots:
    void onGeneratedBlobUrl(qint64 blobId, QString url);

private:
    struct Task
    {
        QSharedPointer<AbstractUiNewDownloadsRequest> request;
        QMap<qint64, int> pending; // blob request id -> download index
    };

    bool m_localBackend;
    QSharedPointer<AbstractShortBlobUrlsManager> m_blobs;
    QMap<qint64, Task> m_tasks;
};
