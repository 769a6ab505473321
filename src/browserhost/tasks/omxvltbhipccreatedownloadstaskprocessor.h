#pragma once

#include <QHash>
#include <QSharedPointer>

#include "inet/qt/download/abstractdownloadabortreason.h"
#include "omxvltbhipctaskprocessor.h"

class KeyStateWatcher;
class WbeIncomingDownloadsProcessor;
class WebExtensionSettingsManager;

// create_downloads: a single caught download may be left to the browser by
// the settings; the rest goes to the main program, and the answer waits for
// its decision.
class omxVltBhIpcCreateDownloadsTaskProcessor : public omxVltBhIpcTaskProcessor
{
    Q_OBJECT
public:
    omxVltBhIpcCreateDownloadsTaskProcessor(QSharedPointer<WebExtensionSettingsManager> settings,
                                            QSharedPointer<WbeIncomingDownloadsProcessor> incoming,
                                            QSharedPointer<KeyStateWatcher> keyWatcher, QObject* parent = nullptr);

    void process(std::shared_ptr<omxVltBhIpcTask> task, TaskReplyCallback reply) override;

private slots:
    void onIncomingDownloadsFinished(qint64 jobId, QString taskId, bool added, bool aborted,
                                     AbstractDownloadAbortReason abortReason, QString error);

private:
    struct PendingCreateDownloadsTask
    {
        std::shared_ptr<omxVltBhIpcTask> task;
        TaskReplyCallback reply;
    };

    QSharedPointer<WebExtensionSettingsManager> m_settings;
    QSharedPointer<WbeIncomingDownloadsProcessor> m_incoming;
    QSharedPointer<KeyStateWatcher> m_keyWatcher;
    // By job id: two tasks may share an id, and sniffer jobs answer nothing.
    QHash<qint64, PendingCreateDownloadsTask> m_waiting;
};
