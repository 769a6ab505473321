/*
 * Decodes gzip and deflate bodies piece by piece with zlib, appending the plain bytes to the
 * caller's buffer. The constructor opens a stream for wrapped data; feed() then takes the pieces
 * in body order and hands them to inflateSome(), which runs zlib and notes where a stream ends.
 * State kept between calls covers a gzip member boundary split across two pieces and a deflate
 * body that must be read again without its wrapper. A failure is permanent for the object.
 */
#include "wwwcontentdecoder.h"

#include <QString>
#include <zlib.h>

namespace {

constexpr int kOutChunk = 64 * 1024;
// zlib's window bits: 15 plus 32 reads a gzip or a zlib wrapper; -15 reads raw deflate.
constexpr int kGzipOrZlib = 15 + 32;
constexpr int kRawDeflate = -15;

QByteArray codingOf(const QByteArray& contentEncoding)
{
    return contentEncoding.trimmed().toLower();
}

} // namespace

// inflateEnd runs only if inflateInit2 succeeded, so replacing or dropping m_stream releases
// zlib's state once.
struct WwwContentDecoder::Stream
{
    z_stream z{};
    bool open = false;
    ~Stream()
    {
        if (open)
            inflateEnd(&z);
    }
};

bool WwwContentDecoder::decodes(const QByteArray& contentEncoding)
{
    const QByteArray coding = codingOf(contentEncoding);
    // A single coding only: a list such as "gzip, br" equals none of these and gives false.
    return coding == "gzip" || coding == "x-gzip" || coding == "deflate";
}

bool WwwContentDecoder::isPackedFile(const QString& fileName, const QByteArray& contentType)
{
    const QString name = fileName.toLower();
    const QByteArray type = contentType.split(';').first().trimmed().toLower();
    return name.endsWith(QLatin1String(".gz")) || name.endsWith(QLatin1String(".tgz")) ||
           name.endsWith(QLatin1String(".svgz")) || type == "application/gzip" || type == "application/x-gzip" ||
           type == "application/x-gunzip" || type == "application/gzipped" || type == "application/x-tgz";
}

WwwContentDecoder::WwwContentDecoder(const QByteArray& contentEncoding)
{
    const QByteArray coding = codingOf(contentEncoding);
    m_gzip = coding != "deflate";
    m_mayRetryRaw = !m_gzip;
    m_failed = !open(kGzipOrZlib);
}

// Defined here because unique_ptr needs the complete Stream to delete it.
WwwContentDecoder::~WwwContentDecoder() = default;

bool WwwContentDecoder::open(int windowBits)
{
    m_stream = std::make_unique<Stream>();
    m_stream->open = inflateInit2(&m_stream->z, windowBits) == Z_OK;
    return m_stream->open;
}

bool WwwContentDecoder::feed(const char* data, qint64 size, QByteArray& out)
{
    if (m_failed)
        return false;
    if (size <= 0 || m_ignoringRest)
        return true;
    if (m_heldMagic) {
        m_heldMagic = false;
        QByteArray joined = QByteArrayLiteral("\x1f") + QByteArray(data, size);
        return feed(joined.constData(), joined.size(), out);
    }
    // The header check can fail a piece late, so input is kept until output appears or the stream
    // ends: a raw retry must start at the body's first byte.
    if (m_mayRetryRaw)
        m_firstBytes.append(data, size);
    const qsizetype before = out.size();
    if (inflateSome(data, size, out)) {
        if (out.size() > before || m_ended) {
            m_mayRetryRaw = false;
            m_firstBytes.clear();
        }
        return true;
    }
    // Only a body that gave nothing yet is read again: bytes handed on stay the file's.
    if (!m_mayRetryRaw || out.size() > before) {
        m_failed = true;
        return false;
    }
    m_mayRetryRaw = false;
    out.truncate(before);
    const QByteArray again = std::exchange(m_firstBytes, QByteArray());
    m_failed = !open(kRawDeflate) || !inflateSome(again.constData(), again.size(), out);
    return !m_failed;
}

bool WwwContentDecoder::inflateSome(const char* data, qint64 size, QByteArray& out)
{
    z_stream& z = m_stream->z;
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data));
    z.avail_in = uInt(size);
    while (z.avail_in > 0) {
        if (m_ended) {
            // A gzip body may hold several members, one after the other: the file is all of them.
            if (z.avail_in == 1 && m_gzip && z.next_in[0] == 0x1f && !m_heldMagic) {
                m_heldMagic = true; // the next piece tells whether a member starts
                return true;
            }
            if (!m_gzip || z.avail_in < 2 || z.next_in[0] != 0x1f || z.next_in[1] != 0x8b) {
                m_ignoringRest = true;
                return true;
            }
            // The reset keeps the window bits, so the next member's header is parsed anew.
            // Clearing m_ended below makes isComplete() false until that member ends too.
            if (inflateReset(&z) != Z_OK)
                return false;
            m_ended = false;
        }
        const qsizetype at = out.size();
        out.resize(at + kOutChunk);
        z.next_out = reinterpret_cast<Bytef*>(out.data() + at);
        z.avail_out = kOutChunk;
        const int rc = inflate(&z, Z_NO_FLUSH);
        // Cuts the unused tail: if inflate wrote 1000 bytes, avail_out is 64536 and the size
        // becomes at + 1000.
        out.resize(at + (kOutChunk - qsizetype(z.avail_out)));
        if (rc == Z_STREAM_END)
            m_ended = true;
        else if (rc != Z_OK && rc != Z_BUF_ERROR)
            return false;
    }
    return true;
}
