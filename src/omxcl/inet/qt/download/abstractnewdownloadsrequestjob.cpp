/*
 * Numbers jobs from a shared counter: one standing at 5 gives id 5 and moves to 6.
 */
#include "inet/qt/download/abstractnewdownloadsrequestjob.h"

AbstractNewDownloadsRequestJob makeNewDownloadsRequestJob(std::atomic<qint64>& idCounter)
{
    AbstractNewDownloadsRequestJob job;
    job.id = idCounter.fetch_add(1);
    return job;
}
