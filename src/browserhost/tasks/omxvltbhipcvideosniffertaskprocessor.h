#pragma once

#include <QSharedPointer>
#include <memory>

#include "omxvltbhipctaskprocessor.h"

class MediaRequestsAnalyzer;
class WbeIncomingDownloadsProcessor;

// Answers the extension's video_sniffer procedure calls about the media
// seen for a page.
class omxVltBhIpcVideoSnifferTaskProcessor : public omxVltBhIpcTaskProcessor
{
    Q_OBJECT
public:
    omxVltBhIpcVideoSnifferTaskProcessor(QSharedPointer<WbeIncomingDownloadsProcessor> incoming,
                                         std::shared_ptr<MediaRequestsAnalyzer> analyzer, QObject* parent = nullptr);

    void process(std::shared_ptr<omxVltBhIpcTask> task, TaskReplyCallback reply) override;

private:
    // One request with every media file seen for the page; the extension is
    // answered at once, not told the main program's decision.
    void createVideoDownloads(const std::shared_ptr<omxVltBhIpcTask>& task,
                              const std::shared_ptr<class omxVltBhIpcVideoSnifferTaskResponse>& response);

    QSharedPointer<WbeIncomingDownloadsProcessor> m_incoming;
    std::shared_ptr<MediaRequestsAnalyzer> m_analyzer;
};
