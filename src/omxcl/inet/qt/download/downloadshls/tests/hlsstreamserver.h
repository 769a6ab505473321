#pragma once

#include "wwwtestserver.h"

#include <QByteArray>
#include <QList>

// A recorded fMP4 stream on a loopback server: a master of two variants, the
// clear one with an init section and numbered segments, the other encrypted.
struct HlsStreamServer
{
    WwwTestServer www;
    QByteArray init;
    QList<QByteArray> segments;
    qint64 firstSequence = 0;

    // `rate`: bytes per 10 ms for each segment; 0 sends at once.
    explicit HlsStreamServer(int count, qint64 rate = 0, qint64 firstSequence = 0)
        : firstSequence(firstSequence)
    {
        init = QByteArray("ftypiso5moov-init-").repeated(20);
        www.serveFile("/v1/init.mp4", init, rate);
        QByteArray media = "#EXTM3U\n#EXT-X-VERSION:7\n#EXT-X-TARGETDURATION:2\n#EXT-X-PLAYLIST-TYPE:VOD\n"
                           "#EXT-X-INDEPENDENT-SEGMENTS\n#EXT-X-MEDIA-SEQUENCE:"
            + QByteArray::number(firstSequence) + "\n#EXT-X-MAP:URI=\"init.mp4\"\n";
        for (int i = 0; i < count; ++i) {
            const QByteArray path = "/v1/seg" + QByteArray::number(i) + ".m4s";
            QByteArray body = "moof" + QByteArray::number(i) + "-" + QByteArray(300 + i, char('a' + i % 26));
            segments << body;
            www.serveFile(path, body, rate);
            media += "#EXTINF:2.0,\nseg" + QByteArray::number(i) + ".m4s\n";
        }
        media += "#EXT-X-ENDLIST\n";
        www.serveFile("/v1/media.m3u8", media);
        www.serveFile("/v2/media.m3u8",
                      "#EXTM3U\n#EXT-X-TARGETDURATION:2\n#EXT-X-PLAYLIST-TYPE:VOD\n"
                      "#EXT-X-KEY:METHOD=AES-128,URI=\"key.bin\"\n#EXTINF:2.0,\ns0.m4s\n#EXT-X-ENDLIST\n");
        www.serveFile("/master.m3u8", "#EXTM3U\n#EXT-X-INDEPENDENT-SEGMENTS\n"
                                      "#EXT-X-STREAM-INF:BANDWIDTH=2000000,RESOLUTION=1280x720\nv1/media.m3u8\n"
                                      "#EXT-X-STREAM-INF:BANDWIDTH=800000,RESOLUTION=640x360\nv2/media.m3u8\n");
    }

    QByteArray whole(int from = 0) const
    {
        QByteArray all = from == 0 ? init : QByteArray();
        for (int i = from; i < segments.size(); ++i)
            all += segments.at(i);
        return all;
    }

    QUrl url(const QByteArray& path) const { return QUrl(QString::fromLatin1(www.url(path))); }

    // GET requests of `path` that began at its first byte.
    int fullFetches(const QByteArray& path) const
    {
        int n = 0;
        for (const auto& r : www.requests())
            n += r.path == path && r.rangeFirst <= 0;
        return n;
    }
};
