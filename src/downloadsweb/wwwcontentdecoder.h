#pragma once

#include <QByteArray>
#include <memory>

// Undoes the content-coding a server applied to a whole answer (gzip, x-gzip, deflate), so that
// the file lands as its own bytes, as a browser saves it. Fed the answer's body in order, from
// its first byte: a range of a coded body cannot be decoded.
class WwwContentDecoder
{
public:
    // Whether `contentEncoding` (the header's value) names one coding this class undoes.
    static bool decodes(const QByteArray& contentEncoding);
    // A server that codes a file that is itself packed (a ".gz" named so, or typed as gzip) means
    // the packed file: a browser keeps it as it came.
    static bool isPackedFile(const QString& fileName, const QByteArray& contentType);

    explicit WwwContentDecoder(const QByteArray& contentEncoding);
    ~WwwContentDecoder();
    WwwContentDecoder(const WwwContentDecoder&) = delete;
    WwwContentDecoder& operator=(const WwwContentDecoder&) = delete;

    // The decoded bytes of the next piece (appended to `out`); false once the data is no such
    // coding, and then for every later piece.
    bool feed(const char* data, qint64 size, QByteArray& out);
    // The coded stream came to its end (a body cut short did not).
    bool isComplete() const { return m_ended; }

private:
    struct Stream;
    bool open(int windowBits);
    bool inflateSome(const char* data, qint64 size, QByteArray& out);

    std::unique_ptr<Stream> m_stream;
    bool m_gzip = false;
    bool m_failed = false;
    bool m_ended = false;
    // A "deflate" body without its zlib wrapper is read again as raw deflate, as browsers do.
    bool m_mayRetryRaw = false;
    QByteArray m_firstBytes;
    // After a gzip member's end: bytes that are no next member are ignored, as browsers do.
    bool m_ignoringRest = false;
    // A member's first byte that ended a piece.
    bool m_heldMagic = false;
};
