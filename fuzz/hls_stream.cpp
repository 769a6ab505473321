// Two playlists as a server may send them one after the other (a master and
// its media playlist, or a live playlist and its reload), then the lookup of
// the next segment to fetch after a drawn resume number; a reload is checked
// to continue the playlist before it.
#include <QUrl>
#include <limits>

#include "app/qt/abstracterror.h"
#include "extendedm3u.h"
#include "fuzzsupport.h"
#include "m3u.h"
#include "m3umediaplaylistreloader.h"
#include "m3ustreamdownload.h"

namespace {

bool parsePlaylist(const QByteArray& bytes, ExtendedM3U* master, ExtendedM3U* out)
{
    AbstractError error;
    const M3U m3u = M3U::parse(QString::fromUtf8(bytes), &error);
    if (error.isError())
        return false;
    *out = ExtendedM3U::parse(m3u, master, &error);
    return !error.isError();
}

void checkLookup(const ExtendedM3U& playlist, bool hasLast, qint64 last, bool initWritten)
{
    qint64 sequence = 0;
    const qint64 index = M3UStreamDownload::nextMediaSegmentIndex(playlist, hasLast, last, initWritten, &sequence);
    const qint64 n = playlist.items.size();
    if (index < -1 || index >= n)
        __builtin_trap();
    if (index < 0)
        return;
    // The number found leads back to the same item, and comes after the one written.
    const bool skipInit = hasLast || initWritten;
    if (playlist.findItemIndexBySequence(sequence, skipInit) != index && !(index == 0 && !skipInit))
        __builtin_trap();
    if (hasLast && last >= playlist.mediaPlaylistDetails.mediaSequence && sequence != last + 1)
        __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInput input(data, size);
    const quint8 steer = input.byte();
    qint64 last = 0;
    for (int i = 0; i < 8; ++i)
        last = qint64(quint64(last) << 8 | input.byte());
    // A separator of our own splits the rest; without it there is one playlist.
    const QByteArray rest = input.rest();
    const qsizetype cut = rest.indexOf("\n--\n");
    const QByteArray first = cut < 0 ? rest : rest.left(cut);
    const QByteArray second = cut < 0 ? QByteArray() : rest.mid(cut + 4);

    ExtendedM3U one;
    if (!parsePlaylist(first, nullptr, &one))
        return 0;
    ExtendedM3U two;
    const bool haveTwo = !second.isEmpty()
        && parsePlaylist(second, one.type() == ExtendedM3U::MasterPlaylist ? &one : nullptr, &two);
    if (haveTwo && one.type() == ExtendedM3U::MediaPlaylist) {
        bool unchanged = false;
        const AbstractError error = M3UMediaPlaylistReloader::checkContinuation(one, two, &unchanged);
        // A playlist always continues itself, with nothing new.
        bool self = false;
        if (error.isError() && error.code != 1)
            __builtin_trap();
        if (M3UMediaPlaylistReloader::checkContinuation(two, two, &self).isError() || !self)
            __builtin_trap();
    }
    for (const ExtendedM3U* p : {&one, haveTwo ? &two : nullptr}) {
        if (!p || p->type() == ExtendedM3U::MasterPlaylist)
            continue;
        const qint64 m = p->mediaPlaylistDetails.mediaSequence;
        // Wrapping sums: the drawn numbers may sit at the 64-bit ends.
        const qint64 below = qint64(quint64(m) - 1);
        const qint64 ahead = qint64(quint64(m) + steer);
        for (qint64 l : {last, m, below, ahead, std::numeric_limits<qint64>::max(),
                         std::numeric_limits<qint64>::min()}) {
            for (bool initWritten : {false, true}) {
                checkLookup(*p, true, l, initWritten);
                checkLookup(*p, false, l, initWritten);
            }
        }
    }
    return 0;
}
