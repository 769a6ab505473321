#include "wwwkeptanswers.h"

#include "qtapplogstream.h"

#include <QDir>
#include <QFile>
#include <QThreadStorage>
#include <atomic>
#include <cstring>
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

// The head in one block: its list of fields costs a score of blocks, more
// than the request. Laid out by hand, the numbers first, then each text's
// length and bytes: read back through a data stream each field cost about a
// thousand instructions, at every start answered from its query.
void packBytes(QByteArray& out, const char* data, qsizetype size)
{
    const qint64 length = size;
    out.append(reinterpret_cast<const char*>(&length), sizeof length);
    out.append(data, size);
}

QByteArray packedHead(const WwwKeptAnswer& a)
{
    const qint64 numbers[] = {a.head.status,    a.head.contentLength, a.head.rangeFirst,
                              a.head.rangeLast, a.head.rangeTotal,    a.headerBytes,
                              a.head.headers.size()};
    qsizetype size = qsizetype(sizeof numbers) + 8 + a.effectiveUrl.size() * 2;
    for (const auto& [name, value] : a.head.headers)
        size += 16 + name.size() + value.size();
    QByteArray out;
    out.reserve(size);
    out.append(reinterpret_cast<const char*>(numbers), sizeof numbers);
    for (const auto& [name, value] : a.head.headers) {
        packBytes(out, name.constData(), name.size());
        packBytes(out, value.constData(), value.size());
    }
    packBytes(out, reinterpret_cast<const char*>(a.effectiveUrl.constData()), a.effectiveUrl.size() * 2);
    return out;
}

// Reads the next length and its bytes; false past the block's end.
bool unpackBytes(const QByteArray& in, qsizetype& at, const char*& data, qsizetype& size)
{
    qint64 length = 0;
    if (in.size() - at < qsizetype(sizeof length))
        return false;
    std::memcpy(&length, in.constData() + at, sizeof length);
    at += qsizetype(sizeof length);
    if (length < 0 || length > in.size() - at)
        return false;
    data = in.constData() + at;
    size = qsizetype(length);
    at += size;
    return true;
}

bool unpackHead(const QByteArray& in, WwwKeptAnswer& a)
{
    qint64 numbers[7] = {};
    if (in.size() < qsizetype(sizeof numbers))
        return false;
    std::memcpy(numbers, in.constData(), sizeof numbers);
    a.head.status = int(numbers[0]);
    a.head.contentLength = numbers[1];
    a.head.rangeFirst = numbers[2];
    a.head.rangeLast = numbers[3];
    a.head.rangeTotal = numbers[4];
    a.headerBytes = numbers[5];
    if (numbers[6] < 0 || numbers[6] > in.size())
        return false;
    qsizetype at = qsizetype(sizeof numbers);
    a.head.headers.clear();
    a.head.headers.reserve(qsizetype(numbers[6]));
    const char* data = nullptr;
    qsizetype size = 0;
    for (qint64 i = 0; i < numbers[6]; ++i) {
        if (!unpackBytes(in, at, data, size))
            return false;
        QByteArray name(data, size);
        if (!unpackBytes(in, at, data, size))
            return false;
        a.head.headers.append({std::move(name), QByteArray(data, size)});
    }
    if (!unpackBytes(in, at, data, size) || size % 2 != 0)
        return false;
    // Copied as bytes: the text may start at any address in the block.
    a.effectiveUrl.resize(size / 2);
    std::memcpy(a.effectiveUrl.data(), data, size_t(size));
    return at == in.size();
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
    m_byUrl.insert(answer->request.url, key);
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

std::shared_ptr<const WwwKeptAnswer> WwwKeptAnswers::takeFor(const WwwRequest& request)
{
    const auto keys = m_byUrl.values(request.url);
    for (quint64 key : keys) {
        const auto it = m_entries.find(key);
        if (it != m_entries.end() && it->answer->answers(request))
            return take(key);
    }
    return {};
}

void WwwKeptAnswers::drop(QHash<quint64, Entry>::iterator it)
{
    m_byUrl.remove(it->answer->request.url, it.key());
    const qint64 slot = slotSize(it->size);
    m_bytes -= slot;
    // The slot's pages leave the kernel's cache (and the disk) now, not when the file goes.
    fallocate(m_fd, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, it->offset, slot);
    m_entries.erase(it);
    if (m_entries.isEmpty()) {
        m_byUrl.clear();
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
