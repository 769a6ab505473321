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

bool WwwKeptAnswer::answers(const WwwRequest& t) const
{
    const WwwRequest& q = request;
    // Compression aside: an answer kept is never compressed.
    return q.url == t.url && q.post == t.post && q.postData == t.postData && q.referer == t.referer &&
           q.cookies == t.cookies && q.userAgent == t.userAgent && q.headers == t.headers && q.user == t.user &&
           q.password == t.password && q.proxyUrl == t.proxyUrl && q.proxyUser == t.proxyUser &&
           q.proxyPassword == t.proxyPassword && q.pinnedPublicKey == t.pinnedPublicKey && t.ifRange.isEmpty();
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
    if (!answer || size > MaxAnswerBytes || m_bytes + footprint(size) > m_budget)
        return 0;
    const quint64 key = m_nextKey++;
    m_entries.insert(key, {std::move(answer), now});
    m_order.emplace_back(key, now);
    m_bytes += footprint(size);
    return key;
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
