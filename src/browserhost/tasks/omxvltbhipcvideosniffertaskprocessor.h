#pragma once

#include <memory>

#include "omxvltbhipctaskprocessor.h"

class MediaRequestsAnalyzer;

// Answers the extension's video_sniffer procedure calls about the media
// seen for a page.
class omxVltBhIpcVideoSnifferTaskProcessor : public omxVltBhIpcTaskProcessor
{
    Q_OBJECT
public:
    explicit omxVltBhIpcVideoSnifferTaskProcessor(std::shared_ptr<MediaRequestsAnalyzer> analyzer,
                                                  QObject* parent = nullptr);

    void process(std::shared_ptr<omxVltBhIpcTask> task, TaskReplyCallback reply) override;

private:
    std::shared_ptr<MediaRequestsAnalyzer> m_analyzer;
};
