/*
 * Asks the processor for two jobs in a row, compares their ids, and then checks that the first
 * job's request still has its default values. Neither job is handed to process().
 */
#include "incomingdownloadsprocessorcontract.h"

#include "contractcheck.h"

QString checkIncomingDownloadsProcessorContract(AbstractIncomingDownloadsProcessor& processor)
{
    ContractCheck c;
    const AbstractNewDownloadsRequestJob a = processor.createJob();
    const AbstractNewDownloadsRequestJob b = processor.createJob();
    // Only the difference counts, so the processor may have made jobs before, but no other caller
    // may create one between these two calls.
    c.expect(b.id == a.id + 1, "job ids are consecutive values of the processor's counter");
    const AbstractNewDownloadsRequest& r = a.request;
    c.expect(r.downloads.isEmpty() && r.selectedDownloads.isEmpty(), "a new job holds no downloads");
    c.expect(r.flags == 0 && !r.isSilent(), "a new job has no flags");
    c.expect(r.source == 0 && r.sourceWebBrowser == -1, "a new job comes from no web browser");
    c.expect(r.preferredDownloadType == 0, "a new job prefers no download type");
    return c.result();
}
