#include "wwwkeptanswers.h"

#include "qtapplogstream.h"

#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QThreadStorage>
#include <atomic>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

namespace {

QThreadStorage<WwwKeptAnswers*> answersPerThread;
// One series for every thread's store: a key taken back in another thread finds nothing there.
std::atomic<quint64> nextKey{1};

qint64 slotSize(qint64 bytes)
{
    static const qint64 page = std::max<long>(sysconf(_SC_PAGESIZE), 512);
    return (bytes + page - 1) / page * page;
}

// The head in one block: its list of fields costs a score of blocks, more than the request.
QByteArray packedHead(const WwwKeptAnswer& a)
{
    QByteArray out;
    QDataStream s(&out, QIODevice::WriteOnly);
    s.setVersion(QDataStream::Qt_6_4);
    s << qint32(a.head.status) << a.head.headers << a.head.contentLength << a.head.rangeFirst << a.head.rangeLast
      << a.head.rangeTotal << a.effectiveUrl << a.headerBytes;
    out.squeeze();
    return out;
}

bool unpackHead(const QByteArray& in, WwwKeptAnswer& a)
{
    QDataStream s(in);
    s.setVersion(QDataStream::Qt_6_4);
    qint32 status = 0;
    s >> status >> a.head.headers >> a.head.contentLength >> a.head.rangeFirst >> a.head.rangeLast >>
        a.head.rangeTotal >> a.effectiveUrl >> a.headerBytes;
    a.head.status = status;
    return s.status() == QDataStream::Ok;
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

WwwKeptAnswers::~WwwKeptAnswers()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

WwwKeptAnswers& WwwKeptAnswers::forCurrentThread()
{
    if (!answersPerThread.hasLocalData())
        answersPerThread.setLocalData(new WwwKeptAnswers());
    return *answersPerThread.localData();
}

bool WwwKeptAnswers::openFile()
{
    if (m_fd >= 0)
        return true;
    if (m_fileFailed)
        return false;
    // Made the user's only, and unnamed at once: nothing else opens it, and it goes with the process.
    QByteArray path = QFile::encodeName(QDir::tempPath() + QStringLiteral("/vlt-answers-XXXXXX"));
    m_fd = mkostemp(path.data(), O_CLOEXEC);
    if (m_fd < 0) {
        m_fileFailed = true;
        OMX_LOG_DEFAULT << "[WwwKeptAnswers]: no file for the queries' answers in " << QDir::tempPath()
                        << "; every start asks the server";
        return false;
    }
    ::unlink(path.constData());
    return true;
}

quint64 WwwKeptAnswers::keep(std::shared_ptr<WwwKeptAnswer> answer)
{
    if (!m_clock.isValid())
        m_clock.start();
    const qint64 now = m_clock.elapsed();
    dropExpired(now);
    if (!answer || !hasRoomFor(answer->body.size()) || !openFile())
        return 0;
    const qint64 size = answer->body.size();
    if (::pwrite(m_fd, answer->body.constData(), size_t(size), m_end) != size)
        return 0;
    QByteArray head = packedHead(*answer);
    answer->head = WwwResponseHead();
    answer->body = QByteArray();
    answer->effectiveUrl = QString();
    const quint64 key = nextKey.fetch_add(1, std::memory_order_relaxed);
    m_entries.insert(key, {std::move(answer), std::move(head), now, m_end, size});
    m_order.emplace_back(key, now);
    m_end += slotSize(size);
    m_bytes += slotSize(size);
    return key;
}

bool WwwKeptAnswers::hasRoomFor(qint64 bodySize) const
{
    // Answers past their age still count here: they go at the next keep.
    return bodySize <= MaxAnswerBytes && m_entries.size() < m_bounds.count &&
           m_bytes + slotSize(bodySize) <= m_bounds.bytes && !m_fileFailed;
}

std::shared_ptr<const WwwKeptAnswer> WwwKeptAnswers::take(quint64 key)
{
    const auto it = m_entries.find(key);
    if (it == m_entries.end())
        return {};
    std::shared_ptr<WwwKeptAnswer> answer = it->answer;
    const bool young = m_clock.elapsed() - it->at <= m_bounds.maxAgeMs;
    if (young) {
        answer->body.resize(it->size);
        if (::pread(m_fd, answer->body.data(), size_t(it->size), it->offset) != it->size ||
            !unpackHead(it->head, *answer))
            answer.reset();
    }
    drop(it);
    return young ? answer : nullptr;
}

void WwwKeptAnswers::drop(QHash<quint64, Entry>::iterator it)
{
    const qint64 slot = slotSize(it->size);
    m_bytes -= slot;
    // The slot's pages leave the kernel's cache (and the disk) now, not when the file goes.
    fallocate(m_fd, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, it->offset, slot);
    m_entries.erase(it);
    if (m_entries.isEmpty()) {
        m_order.clear();
        m_end = 0;
        if (ftruncate(m_fd, 0) != 0)
            OMX_LOG_DEFAULT << "[WwwKeptAnswers]: the answers' file stays as long as it was";
    }
}

void WwwKeptAnswers::dropExpired(qint64 now)
{
    while (!m_order.empty()) {
        const auto [key, at] = m_order.front();
        const auto it = m_entries.find(key);
        if (it != m_entries.end() && at + m_bounds.maxAgeMs >= now)
            return;
        m_order.pop_front();
        if (it != m_entries.end())
            drop(it);
    }
}
