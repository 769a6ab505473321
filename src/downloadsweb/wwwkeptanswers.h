#pragma once

#include "wwwrequest.h"
#include "wwwresponsehead.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QHash>
#include <QMultiHash>
#include <QUrl>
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

// The answers one thread's downloads keep, within bounds of count, bytes and age:
// a batch's queries run far ahead of its starts, and an old answer may no longer
// be the resource's. Bodies wait in an unnamed file of the user's (the kernel's
// cache, not the process's memory: a batch's queries all end before its first
// start, at its peak of memory); requests and packed heads stay in memory.
class WwwKeptAnswers
{
public:
    struct Bounds
    {
        qint64 bytes = 64 << 20;
        qsizetype count = 16384;
        qint64 maxAgeMs = 30000;
    };

    WwwKeptAnswers() = default;
    ~WwwKeptAnswers();
    WwwKeptAnswers(const WwwKeptAnswers&) = delete;
    WwwKeptAnswers& operator=(const WwwKeptAnswers&) = delete;

    static WwwKeptAnswers& forCurrentThread();

    // The key to take it back with; 0 when it does not fit the bounds.
    quint64 keep(std::shared_ptr<WwwKeptAnswer> answer);
    // Once, while it is young enough; gone from the store either way.
    std::shared_ptr<const WwwKeptAnswer> take(quint64 key);
    // A young answer to this very request, kept by another download's query, taken as take() does;
    // null when there is none.
    std::shared_ptr<const WwwKeptAnswer> takeFor(const WwwRequest& request);
    // Whether a body of that size would be kept now: a query past the bounds copies none.
    bool hasRoomFor(qint64 bodySize) const;

    // Tests change the bounds.
    Bounds bounds() const { return m_bounds; }
    void setBounds(const Bounds& bounds) { m_bounds = bounds; }
    // In the file, each body from a page's start.
    qint64 keptBytes() const { return m_bytes; }
    qsizetype keptCount() const { return m_entries.size(); }

    static constexpr qint64 MaxAnswerBytes = 64 * 1024;

private:
    struct Entry
    {
        // Without its head and body.
        std::shared_ptr<WwwKeptAnswer> answer;
        QByteArray head;
        qint64 at = 0;
        qint64 offset = 0;
        qint64 size = 0;
    };
    bool openFile();
    void dropExpired(qint64 now);
    void drop(QHash<quint64, Entry>::iterator it);

    Bounds m_bounds;
    QHash<quint64, Entry> m_entries;
    // The keys of each requested URL's answers.
    QMultiHash<QUrl, quint64> m_byUrl;
    // Keys in the order kept; a key taken meanwhile is skipped.
    std::deque<std::pair<quint64, qint64>> m_order;
    // Of the slots in the file, whole pages each, so that a slot's pages go when it is taken.
    qint64 m_bytes = 0;
    qint64 m_end = 0;
    int m_fd = -1;
    bool m_fileFailed = false;
    QElapsedTimer m_clock;
};
