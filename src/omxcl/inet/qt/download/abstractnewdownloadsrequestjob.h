#pragma once

#include "inet/qt/download/abstractnewdownloadsrequest.h"

#include <atomic>

// A request with the id that its answer is matched by.
struct AbstractNewDownloadsRequestJob
{
    qint64 id = 0;
    AbstractNewDownloadsRequest request;
};

Q_DECLARE_METATYPE(AbstractNewDownloadsRequestJob)

// A job with the counter's next id (taken atomically) and an empty request.
AbstractNewDownloadsRequestJob makeNewDownloadsRequestJob(std::atomic<qint64>& idCounter);
