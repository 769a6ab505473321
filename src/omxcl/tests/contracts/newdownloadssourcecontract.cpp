/*
 * Starts one retrieval, waits for its signal and then takes the downloads twice, expecting nothing
 * the second time.
 */
#include "newdownloadssourcecontract.h"

#include "contractcheck.h"

#include <QSignalSpy>

QString checkNewDownloadsSourceContract(AbstractNewDownloadsSource& source, int timeoutMs)
{
    ContractCheck c;
    // The spy must exist before the retrieval starts, or a signal emitted inside the call would be
    // missed.
    QSignalSpy finished(&source, &AbstractNewDownloadsSource::finishedRetrievingMoreDownloads);
    source.retrieveMoreDownloads();
    // wait() waits for a further signal, so it is called only if none has arrived; otherwise a
    // source that finishes at once would run into the timeout.
    c.expect(!finished.isEmpty() || finished.wait(timeoutMs), "a retrieval ends with finishedRetrievingMoreDownloads");
    c.expect(finished.size() == 1, "one finishedRetrievingMoreDownloads per retrieval");
    // The result is dropped because a source may find nothing; this call only empties it.
    source.takeDownloads();
    c.expect(source.takeDownloads().downloads.isEmpty(), "taken downloads are not handed out again");
    return c.result();
}
