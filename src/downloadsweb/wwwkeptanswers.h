#pragma once

#include "wwwrequest.h"
#include "wwwresponsehead.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QNetworkCookie>
#include <QString>
#include <deque>
#include <memory>

// What an information query received of a small resource, whole: the transfer
// that follows is answered from it instead of asking the server a second time.
struct WwwKeptAnswer
{
    // As the query asked; a transfer that would ask otherwise makes its own request.
    WwwRequest request;
    WwwResponseHead head;
    QByteArray body;
    QString effectiveUrl;
    QString lastLocation;
    QList<QNetworkCookie> cookies;
    qint64 headerBytes = 0;

    // Whether the transfer's request asks for what the query did.
    bool answers(const WwwRequest& transfer) const;
};

// The answers one thread's downloads keep, within a bound of bytes and of age:
// a batch's queries run far ahead of its starts, and an old answer may no
// longer be the resource's.
class WwwKeptAnswers
{
public:
    static WwwKeptAnswers& forCurrentThread();

    // The key to take it back with; 0 when it does not fit the bound.
    quint64 keep(std::shared_ptr<const WwwKeptAnswer> answer);
    // Once, while it is young enough; gone from the store either way.
    std::shared_ptr<const WwwKeptAnswer> take(quint64 key);

    // Tests change the bounds.
    void setBudget(qint64 bytes) { m_budget = bytes; }
    void setMaxCount(qsizetype answers) { m_maxCount = answers; }
    void setMaxAgeMs(qint64 ms) { m_maxAgeMs = ms; }
    // With what each answer holds beside its body.
    qint64 keptBytes() const { return m_bytes; }
    // Whether a body of that size would be kept now: a query past the bound copies none.
    bool hasRoomFor(qint64 bodySize) const;

    static constexpr qint64 MaxAnswerBytes = 64 * 1024;

private:
    struct Entry
    {
        std::shared_ptr<const WwwKeptAnswer> answer;
        qint64 at = 0;
    };
    void dropExpired(qint64 now);
    void drop(QHash<quint64, Entry>::iterator it);

    QHash<quint64, Entry> m_entries;
    // Keys in the order kept; a key taken meanwhile is skipped.
    std::deque<std::pair<quint64, qint64>> m_order;
    quint64 m_nextKey = 1;
    qint64 m_bytes = 0;
    // Bodies and what comes with them: 3,200 answers of 4 KiB, for the starts soon after
    // their queries, as a queue's first ones are.
    qint64 m_budget = 16 << 20;
    qsizetype m_maxCount = 4000;
    qint64 m_maxAgeMs = 30000;
    QElapsedTimer m_clock;
};
