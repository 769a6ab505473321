#include "data/qt/qtcompacturl.h"

#include <cstring>
#include <new>

struct QtCompactUrl::ParsedBlock : Block
{
    QUrl url;
};

// The last texts parsed in this thread, each block held so that its address
// names it: a download's steps read its URL several times in a row (the
// tuners, the modules' checks, the request, its end), and each was a parse.
// Enough of them for the steps of the downloads running at once, which
// interleave: with four kept, a batch of small files parsed its URLs about
// eight times a download. The addresses apart, so that a look is one scan.
struct QtCompactUrl::RecentParses
{
    static constexpr int Count = 64;

    Block* blocks[Count] = {};
    QUrl urls[Count];
    int next = 0;
    quint64 parses = 0;

    ~RecentParses()
    {
        for (Block* block : blocks)
            releaseBlock(block);
    }
};

QtCompactUrl::QtCompactUrl(const QUrl& url)
{
    if (url.isEmpty())
        return;
    const QString text = url.toString(QUrl::FullyEncoded);
    const QUrl back(text, QUrl::TolerantMode);
    if (!text.isEmpty() && back == url && back.isValid() == url.isValid()) {
        *this = textUrl(text, true);
        return;
    }
    auto* parsed = new ParsedBlock;
    parsed->ref.storeRelaxed(1);
    parsed->size = -1;
    parsed->encoded = false;
    parsed->url = url;
    d = parsed;
}

QtCompactUrl::QtCompactUrl(const QtCompactUrl& other) : d(other.d)
{
    if (d)
        d->ref.ref();
}

QtCompactUrl& QtCompactUrl::operator=(const QtCompactUrl& other)
{
    // Taken before the release: `other` may be this one.
    Block* const taken = other.d;
    if (taken)
        taken->ref.ref();
    release();
    d = taken;
    return *this;
}

QtCompactUrl& QtCompactUrl::operator=(QtCompactUrl&& other) noexcept
{
    if (this != &other) {
        release();
        d = other.d;
        other.d = nullptr;
    }
    return *this;
}

QtCompactUrl QtCompactUrl::fromTolerantText(const QString& text)
{
    // A stored text may be in any form the tolerant parse takes.
    return text.isEmpty() ? QtCompactUrl() : textUrl(text, false);
}

QtCompactUrl QtCompactUrl::textUrl(const QString& text, bool encoded)
{
    const QByteArray utf8 = text.toUtf8();
    void* memory = ::operator new(sizeof(Block) + size_t(utf8.size()));
    auto* block = new (memory) Block;
    block->ref.storeRelaxed(1);
    block->size = int(utf8.size());
    block->encoded = encoded;
    std::memcpy(reinterpret_cast<char*>(block + 1), utf8.constData(), size_t(utf8.size()));
    QtCompactUrl url;
    url.d = block;
    return url;
}

QUrl QtCompactUrl::toUrl() const
{
    if (!d)
        return QUrl();
    if (d->size < 0)
        return static_cast<const ParsedBlock*>(d)->url;
    return parsedText(d);
}

QtCompactUrl::RecentParses& QtCompactUrl::recentParses()
{
    thread_local RecentParses recent;
    return recent;
}

quint64 QtCompactUrl::threadParsesCount()
{
    return recentParses().parses;
}

QUrl QtCompactUrl::parsedText(Block* block)
{
    RecentParses& recent = recentParses();
    for (int i = 0; i < RecentParses::Count; ++i) {
        if (recent.blocks[i] == block)
            return recent.urls[i];
    }
    const int at = recent.next;
    recent.next = (recent.next + 1) % RecentParses::Count;
    block->ref.ref();
    releaseBlock(recent.blocks[at]);
    recent.blocks[at] = block;
    recent.urls[at] = QUrl(QString::fromUtf8(reinterpret_cast<const char*>(block + 1), block->size), QUrl::TolerantMode);
    ++recent.parses;
    return recent.urls[at];
}

QString QtCompactUrl::toString(QUrl::FormattingOptions o) const
{
    if (d && d->size >= 0 && d->encoded && int(o) == int(QUrl::FullyEncoded))
        return QString::fromUtf8(reinterpret_cast<const char*>(d + 1), d->size);
    return toUrl().toString(o);
}

bool QtCompactUrl::operator==(const QtCompactUrl& other) const
{
    if (d == other.d)
        return true;
    if (d && other.d && d->size >= 0 && d->size == other.d->size
        && std::memcmp(d + 1, other.d + 1, size_t(d->size)) == 0)
        return true;
    return toUrl() == other.toUrl();
}

void QtCompactUrl::release()
{
    releaseBlock(d);
    d = nullptr;
}

void QtCompactUrl::releaseBlock(Block* block)
{
    if (!block || block->ref.deref())
        return;
    if (block->size < 0)
        delete static_cast<ParsedBlock*>(block);
    else
        ::operator delete(block);
}
