// The web module's undoing of a server's content-coding: the body as it comes, in chunks of any
// size. Read in chunks it must give what it gives read at once, and say the same of its end.
#include "fuzzsupport.h"
#include "wwwcontentdecoder.h"

namespace {

struct Decoded
{
    QByteArray bytes;
    bool ok = true;
    bool complete = false;
};

Decoded decode(const QByteArray& coding, const QByteArray& body, qsizetype chunk)
{
    WwwContentDecoder decoder(coding);
    Decoded d;
    for (qsizetype at = 0; at < body.size() && d.ok; at += chunk)
        d.ok = decoder.feed(body.constData() + at, std::min(chunk, body.size() - at), d.bytes);
    d.complete = d.ok && decoder.isComplete();
    return d;
}

} // namespace

VLT_FUZZ_INITIALIZE_WITH_APP()

// The first byte picks the coding and the size of the chunks; the rest is the body.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    static const QByteArray codings[] = {"gzip", "deflate", "x-gzip", "Deflate "};
    const QByteArray coding = codings[data[0] & 3];
    if (!WwwContentDecoder::decodes(coding))
        __builtin_trap();
    const qsizetype chunk = 1 + (data[0] >> 2);
    const QByteArray body(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    const Decoded whole = decode(coding, body, qMax<qsizetype>(1, body.size()));
    const Decoded chunks = decode(coding, body, chunk);
    // What failed may have handed on a different prefix before it failed; what succeeded may not.
    if (whole.ok != chunks.ok || whole.complete != chunks.complete || (whole.ok && whole.bytes != chunks.bytes))
        __builtin_trap();
    return 0;
}
