/*
 * Keeps downloads that stopped while a question was open, together with a retry decision for each.
 * A registered download's stop leads to onDownloadRunning(), which puts it in m_held with the
 * decision false if hasPendingRequest() says so. Answers come through processAnswer() or
 * setRetry(), and the hold ends in reportProcessed(). As hasPendingRequest() returns false here,
 * nothing is held until a deriving class overrides it.
 */
#include "inet/qt/download/manager/abstractdownloadsquestionholder.h"

#include "inet/qt/download/abstractdownload.h"

AbstractDownloadsQuestionHolder::AbstractDownloadsQuestionHolder(QObject* parent) : QObject(parent)
{
}

AbstractDownloadsQuestionHolder::~AbstractDownloadsQuestionHolder() = default;

void AbstractDownloadsQuestionHolder::registerDownload(AbstractDownload* d, bool add)
{
    if (!d)
        return;
    if (add) {
        // A second connection would handle each stop twice.
        if (m_registered.contains(d))
            return;
        m_registered.insert(d);
        // The download is named by the connection: sender() walks every
        // sender of this object, thousands while a large batch is built.
        connect(d, &AbstractDownload::running, this, [this, d](bool isRunning) { onDownloadRunning(d, isRunning); });
        return;
    }
    const bool wasHeld = m_held.remove(d);
    m_registered.remove(d);
    disconnect(d, nullptr, this, nullptr);
    if (wasHeld)
        onHeld(d, false);
}

bool AbstractDownloadsQuestionHolder::isDownloadRegistered(AbstractDownload* d) const
{
    return m_registered.contains(d);
}

bool AbstractDownloadsQuestionHolder::hasPendingRequest(AbstractDownload* d) const
{
    Q_UNUSED(d);
    return false;
}

void AbstractDownloadsQuestionHolder::setRetry(AbstractDownload* d)
{
    const auto it = m_held.find(d);
    if (it != m_held.end())
        it.value() = true;
}

void AbstractDownloadsQuestionHolder::releaseDownload(AbstractDownload* d)
{
    const auto it = m_held.find(d);
    if (it == m_held.end())
        return;
    const bool retry = it.value();
    // The entry goes before the hooks are called, so isHeld() is already false inside them.
    m_held.erase(it);
    onHeld(d, false);
    reportProcessed(d, retry);
}

void AbstractDownloadsQuestionHolder::processAnswer(bool positive,
                                                    const std::function<bool(AbstractDownload*)>& concerns)
{
    QList<std::pair<AbstractDownload*, bool>> released;
    for (auto it = m_held.begin(); it != m_held.end();) {
        AbstractDownload* d = it.key();
        // The decision only turns from false to true here: after one positive answer, a later
        // negative one leaves the retry in place. An empty concerns marks nothing.
        if (!it.value() && positive && concerns && concerns(d))
            it.value() = true;
        if (hasPendingRequest(d)) {
            ++it;
            continue;
        }
        released.append({d, it.value()});
        it = m_held.erase(it);
    }
    // Both hooks run after the walk over m_held has ended, so an override that changes m_held does
    // not upset the iterator. All holds are lifted before the first report goes out.
    for (const auto& [d, retry] : std::as_const(released))
        onHeld(d, false);
    for (const auto& [d, retry] : std::as_const(released))
        reportProcessed(d, retry);
}

void AbstractDownloadsQuestionHolder::onHeld(AbstractDownload* d, bool held)
{
    Q_UNUSED(d);
    Q_UNUSED(held);
}

void AbstractDownloadsQuestionHolder::onDownloadRunning(AbstractDownload* d, bool isRunning)
{
    if (isRunning)
        return;
    if (!d || !m_registered.contains(d) || !hasPendingRequest(d))
        return;
    // A repeated stop does not call onHeld() again; at most it sets the decision back to false.
    if (m_held.contains(d)) {
        if (m_resetDecisionOnRepeatedStop)
            m_held[d] = false;
        return;
    }
    m_held.insert(d, false);
    onHeld(d, true);
}
