// An HLS playlist as a server sends it: its records or the one error why
// not, and a master's variants as versions.
#include <QUrl>

#include "extendedm3u.h"
#include "fuzzsupport.h"
#include "m3umasterplaylistdownloadresourceversionselector.h"
#include "m3umasterurls.h"
#include "qt/misc/urlschemes.h"
#include "app/qt/abstracterror.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The options come from the size, so the corpus files stay plain documents.
    const quint8 steer = quint8(size);
    FuzzInput input(data, size);
    const QString text = QString::fromUtf8(input.rest());
    AbstractError error;
    const M3U m3u = M3U::parse(text, &error);
    if (error.isError())
        __builtin_trap();
    ExtendedM3U master;
    master.independentSegments = steer & 1;
    const ExtendedM3U playlist = ExtendedM3U::parse(m3u, (steer & 2) ? &master : nullptr, &error);
    if (error.isError()) {
        // A failure keeps nothing of the partial result and names its line.
        if (!playlist.items.isEmpty() || playlist.version != 0 || error.source.rfind("extendedm3u,", 0) != 0
            || (error.code != 7 && error.code != 1))
            __builtin_trap();
        return 0;
    }
    const qint64 n = playlist.items.size();
    for (qint64 sequence : {qint64(0), qint64(steer), playlist.mediaPlaylistDetails.mediaSequence,
                            std::numeric_limits<qint64>::min(), std::numeric_limits<qint64>::max()}) {
        for (bool skip : {false, true}) {
            const qint64 index = playlist.findItemIndexBySequence(sequence, skip);
            if (index < -1 || index >= n)
                __builtin_trap();
        }
    }
    if (playlist.type() == ExtendedM3U::MasterPlaylist) {
        M3UMasterPlaylistDownloadResourceVersionSelector selector(&playlist, QUrl("https://cdn.example/a/master.m3u8"),
                                                                  steer & 4);
        // A master that passes the check leads only to HTTP(S) playlists.
        const bool httpOnly =
            !checkM3UMasterUrls(playlist, QUrl("https://cdn.example/a/master.m3u8"), "fuzz").isError();
        for (const auto& v : selector.resourceVersions()) {
            if (v.protocol != 1 || (v.parts.size() != 0 && v.parts.size() != 2))
                __builtin_trap();
            if (httpOnly && v.parts.isEmpty() && !isHttpUrl(v.source.url))
                __builtin_trap();
            for (const auto& part : v.parts)
                if (httpOnly && !isHttpUrl(part.source.url))
                    __builtin_trap();
        }
    }
    return 0;
}
