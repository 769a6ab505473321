/*
 * Decides, each time downloads are added, whether to ask the user for a review. It counts finished
 * top-level downloads, then checks the stored refusal and the time of the last request, and emits
 * requestReview. The receiver must answer with reviewResult, because m_requested blocks further
 * requests until then.
 */
#include "frontend/abstractuiappreview.h"

#include "appmiscdata.h"
#include "inet/qt/download/abstractdownloadpersistentinfo.h"
#include "inet/qt/download/manager/abstractdownloadsinfoskeeper.h"
#include "inet/qt/download/manager/abstractdownloadstracker.h"

#include <QSet>
#include <utility>

namespace {

constexpr int s_reviewFinishedDownloadsNeeded = 3;
constexpr qint64 s_reviewRemindAfterMs = 259200000; // three days

} // namespace

AbstractUiAppReview::AbstractUiAppReview(QSharedPointer<AbstractDownloadsInfosKeeper> infosKeeper,
                                         QSharedPointer<AbstractDownloadsTracker> downloadsTracker,
                                         QSharedPointer<AppMiscData> miscData, QObject* parent)
    : QObject(parent), m_infosKeeper(std::move(infosKeeper)), m_downloadsTracker(std::move(downloadsTracker)),
      m_miscData(std::move(miscData)), m_clock([] { return QDateTime::currentDateTimeUtc(); })
{
    // Without this connection nothing would ever drive the request; the
    // slot drops exactly this connection once the user declined for good.
    connect(m_infosKeeper.data(), &AbstractDownloadsInfosKeeper::added, this, &AbstractUiAppReview::onDownloadsAdded);
}

AbstractUiAppReview::~AbstractUiAppReview() = default;

void AbstractUiAppReview::onDownloadsAdded(QList<qint64> ids)
{
    Q_UNUSED(ids);
    if (m_requested)
        return;
    const QSet<qint64> finished = m_downloadsTracker->finishedIds();
    int topLevel = 0;
    {
        // The finished ids were taken before this lock, so a download may be gone by now; the null
        // check on the reference covers that.
        const auto lock = m_infosKeeper->readLock();
        for (qint64 id : finished) {
            const AbstractDownloadsInfosKeeper::InfoRef ref = m_infosKeeper->infoRefNoLock(id);
            if (!ref.isNull() && ref.info()->parentDownloadId == -1 && ++topLevel >= s_reviewFinishedDownloadsNeeded)
                break;
        }
    }
    if (topLevel < s_reviewFinishedDownloadsNeeded)
        return;
    if (m_miscData->dontRequestAppReview()) {
        disconnect(m_infosKeeper.data(), &AbstractDownloadsInfosKeeper::added, this,
                   &AbstractUiAppReview::onDownloadsAdded);
        return;
    }
    // A time that is no date-time reads invalid: never asked.
    const QDateTime last = m_miscData->lastAppReviewRequestTime();
    // Asked two days ago gives 172800000 ms, below the limit, so nothing happens; exactly three
    // days is enough to ask. A stored time in the future gives a negative difference and also
    // waits.
    if (last.isValid() && last.msecsTo(m_clock()) < s_reviewRemindAfterMs)
        return;
    // Set before the signal, since a directly connected receiver may call reviewResult inside the
    // emit; setting it afterwards would leave it true for good.
    m_requested = true;
    emit requestReview();
}

void AbstractUiAppReview::reviewResult(bool isRejected, bool remindLater)
{
    m_requested = false;
    m_miscData->setLastAppReviewRequestTime(m_clock());
    // Only a rejection with "remind later" keeps the question alive; an accepted review or a plain
    // rejection ends it, and the next added download then drops the connection.
    if (!(isRejected && remindLater))
        m_miscData->setDontRequestAppReview(true);
}
