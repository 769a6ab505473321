#pragma once

#include <QAtomicInt>
#include <QDataStream>
#include <QDebug>
#include <QString>
#include <QUrl>

// A URL kept as its text and parsed when read, for records held by the
// hundred thousand: a parsed URL costs its private block (about 200 bytes)
// and its path's text. The text is the one `QUrl(text, QUrl::TolerantMode)`
// parses, so every read gives the URL a parse of the stored text gave. A URL
// whose text does not parse back to it is kept parsed. Copies share the block.
class QtCompactUrl
{
public:
    QtCompactUrl() = default;
    QtCompactUrl(const QUrl& url);
    QtCompactUrl(const QtCompactUrl& other);
    QtCompactUrl(QtCompactUrl&& other) noexcept : d(other.d) { other.d = nullptr; }
    QtCompactUrl& operator=(const QtCompactUrl& other);
    QtCompactUrl& operator=(QtCompactUrl&& other) noexcept;
    QtCompactUrl& operator=(const QUrl& url) { return *this = QtCompactUrl(url); }
    ~QtCompactUrl() { release(); }

    // The URL `QUrl(text, QUrl::TolerantMode)` gives, parsed only when read; an
    // empty text gives the empty URL.
    static QtCompactUrl fromTolerantText(const QString& text);
    // Texts this thread parsed since its start; for tests.
    static quint64 threadParsesCount();

    QUrl toUrl() const;
    operator QUrl() const { return toUrl(); }

    bool operator==(const QtCompactUrl& other) const;
    bool operator==(const QUrl& other) const { return toUrl() == other; }

    // No block at all: the empty URL, read without a parse.
    bool isNull() const { return !d; }
    bool isEmpty() const { return !d || toUrl().isEmpty(); }
    bool isValid() const { return d && toUrl().isValid(); }
    bool isLocalFile() const { return d && toUrl().isLocalFile(); }
    bool isRelative() const { return toUrl().isRelative(); }
    bool hasQuery() const { return toUrl().hasQuery(); }
    bool hasFragment() const { return toUrl().hasFragment(); }
    QString scheme() const { return toUrl().scheme(); }
    QString host(QUrl::ComponentFormattingOptions o = QUrl::FullyDecoded) const { return toUrl().host(o); }
    int port(int defaultPort = -1) const { return toUrl().port(defaultPort); }
    QString path(QUrl::ComponentFormattingOptions o = QUrl::FullyDecoded) const { return toUrl().path(o); }
    QString fileName(QUrl::ComponentFormattingOptions o = QUrl::FullyDecoded) const { return toUrl().fileName(o); }
    QString query(QUrl::ComponentFormattingOptions o = QUrl::PrettyDecoded) const { return toUrl().query(o); }
    QString fragment(QUrl::ComponentFormattingOptions o = QUrl::PrettyDecoded) const { return toUrl().fragment(o); }
    QString userName(QUrl::ComponentFormattingOptions o = QUrl::FullyDecoded) const { return toUrl().userName(o); }
    QString password(QUrl::ComponentFormattingOptions o = QUrl::FullyDecoded) const { return toUrl().password(o); }
    QString authority(QUrl::ComponentFormattingOptions o = QUrl::PrettyDecoded) const { return toUrl().authority(o); }
    QString errorString() const { return toUrl().errorString(); }
    // The fully encoded text of a URL set from its parsed form is the text
    // kept: the rows and requests read it without a parse.
    QString toString(QUrl::FormattingOptions o = QUrl::FormattingOptions(QUrl::PrettyDecoded)) const;
    QString url(QUrl::FormattingOptions o = QUrl::FormattingOptions(QUrl::PrettyDecoded)) const
    {
        return toUrl().url(o);
    }
    QString toDisplayString(QUrl::FormattingOptions o = QUrl::FormattingOptions(QUrl::PrettyDecoded)) const
    {
        return toUrl().toDisplayString(o);
    }
    QByteArray toEncoded(QUrl::FormattingOptions o = QUrl::FullyEncoded) const { return toUrl().toEncoded(o); }
    QString toLocalFile() const { return toUrl().toLocalFile(); }
    QUrl adjusted(QUrl::FormattingOptions o) const { return toUrl().adjusted(o); }
    QUrl resolved(const QUrl& relative) const { return toUrl().resolved(relative); }
    bool matches(const QUrl& url, QUrl::FormattingOptions o) const { return toUrl().matches(url, o); }
    bool isParentOf(const QUrl& url) const { return toUrl().isParentOf(url); }

    void clear() { release(); }
    // Changes go through the parsed form and are kept as its text again.
    void setScheme(const QString& scheme) { change([&](QUrl& u) { u.setScheme(scheme); }); }
    void setHost(const QString& host, QUrl::ParsingMode mode = QUrl::DecodedMode)
    {
        change([&](QUrl& u) { u.setHost(host, mode); });
    }
    void setPort(int port) { change([&](QUrl& u) { u.setPort(port); }); }
    void setPath(const QString& path, QUrl::ParsingMode mode = QUrl::DecodedMode)
    {
        change([&](QUrl& u) { u.setPath(path, mode); });
    }
    void setQuery(const QString& query, QUrl::ParsingMode mode = QUrl::TolerantMode)
    {
        change([&](QUrl& u) { u.setQuery(query, mode); });
    }
    void setFragment(const QString& fragment, QUrl::ParsingMode mode = QUrl::TolerantMode)
    {
        change([&](QUrl& u) { u.setFragment(fragment, mode); });
    }

private:
    // The text's UTF-8 follows the header; `size` -1 marks a parsed block.
    // `encoded`: the text is the fully encoded form of the URL it parses to.
    struct Block
    {
        QAtomicInt ref;
        int size;
        bool encoded;
    };
    struct ParsedBlock;
    struct RecentParses;

    template <typename F>
    void change(F&& f)
    {
        QUrl url = toUrl();
        f(url);
        *this = url;
    }
    void release();
    static void releaseBlock(Block* block);
    static QUrl parsedText(Block* block);
    static RecentParses& recentParses();
    static QtCompactUrl textUrl(const QString& text, bool encoded);

    Block* d = nullptr;
};

inline QDataStream& operator<<(QDataStream& out, const QtCompactUrl& url)
{
    return out << url.toUrl();
}

inline QDataStream& operator>>(QDataStream& in, QtCompactUrl& url)
{
    QUrl read;
    in >> read;
    url = read;
    return in;
}

inline QDebug operator<<(QDebug debug, const QtCompactUrl& url)
{
    return debug << url.toUrl();
}
