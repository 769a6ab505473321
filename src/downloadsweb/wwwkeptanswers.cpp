#include "wwwkeptanswers.h"

#include <QThreadStorage>

namespace {

QThreadStorage<WwwKeptAnswers*> answersPerThread;

// An answer's head, request and entry beside its body.
qint64 footprint(qint64 bodySize)
{
    return bodySize + 1024;
}

} // namespace

bool WwwKeptAnswer::answers(const WwwRequest& transfer) const
{
    if (!transfer.ifRange.isEmpty())
        return false;
    // All the transfer would send (credentials, cookies, proxy, pinned key included), as the
    // query sent it; compression aside (an answer kept never is), and the timeouts.
    WwwRequest asked = request;
    asked.compressed = transfer.compressed;
    asked.connectTimeoutS = transfer.connectTimeoutS;
    asked.noDataTimeoutS = transfer.noDataTimeoutS;
    return asked == transfer;
}

WwwKeptAnswers& WwwKeptAnswers::forCurrentThread()
{
    if (!answersPerThread.hasLocalData())
        answersPerThread.setLocalData(new WwwKeptAnswers());
    return *answersPerThread.localData();
}

quint64 WwwKeptAnswers::keep(std::shared_ptr<const WwwKeptAnswer> answer)
{
    if (!m_clock.isValid())
        m_clock.start();
    const qint64 now = m_clock.elapsed();
    dropExpired(now);
    const qint64 size = answer ? answer->body.size() : 0;
    if (!answer || !hasRoomFor(size))
        return 0;
    const quint64 key = m_nextKey++;
    m_entries.insert(key, {std::move(answer), now});
    m_order.emplace_back(key, now);
    m_bytes += footprint(size);
    return key;
}

bool WwwKeptAnswers::hasRoomFor(qint64 bodySize) const
{
    // Answers past their age still count here: they go at the next keep.
    return bodySize <= MaxAnswerBytes && m_entries.size() < m_maxCount && m_bytes + footprint(bodySize) <= m_budget;
}

std::shared_ptr<const WwwKeptAnswer> WwwKeptAnswers::take(quint64 key)
{
    const auto it = m_entries.find(key);
    if (it == m_entries.end())
        return {};
    std::shared_ptr<const WwwKeptAnswer> answer = it->answer;
    const bool young = m_clock.elapsed() - it->at <= m_maxAgeMs;
    drop(it);
    return young ? answer : nullptr;
}

void WwwKeptAnswers::drop(QHash<quint64, Entry>::iterator it)
{
    m_bytes -= footprint(it->answer->body.size());
    m_entries.erase(it);
}

void WwwKeptAnswers::dropExpired(qint64 now)
{
    while (!m_order.empty() && (m_order.front().second + m_maxAgeMs < now || !m_entries.contains(m_order.front().first))) {
        const auto it = m_entries.find(m_order.front().first);
        if (it != m_entries.end())
            drop(it);
        m_order.pop_front();
    }
}
