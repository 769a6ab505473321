#pragma once

#include <map>
#include <memory>
#include <string>

#include "downloadstateobserver.h"
#include "omxvltbhipctaskprocessor.h"

// Counts, per URL, the browser's downloads reported created and not yet in
// another state; acknowledges every report.
class omxVltBhIpcDownloadStateReportTaskProcessor : public omxVltBhIpcTaskProcessor
{
    Q_OBJECT
public:
    explicit omxVltBhIpcDownloadStateReportTaskProcessor(std::shared_ptr<DownloadStateObserver> observer = {},
                                                         QObject* parent = nullptr);

    void process(std::shared_ptr<omxVltBhIpcTask> task, TaskReplyCallback reply) override;

    // 0 for a URL that is not counted.
    int openDownloads(const std::string& url) const;

private:
    std::shared_ptr<DownloadStateObserver> m_observer;
    std::map<std::string, int> m_openDownloads;
};
