#pragma once

#include "wwwtestserver.h"

#include <QByteArray>
#include <QList>

// A live fMP4 stream on a loopback server: every fetch of the playlist adds a
// segment to a sliding window of three; after `growFetches` fetches it ends as
// `end` says.
struct HlsLiveServer
{
    enum End { EndList, Gone, Forbidden, Stalls };

    WwwTestServer www;
    QByteArray init = QByteArray("ftypiso5moov-live-").repeated(10);
    QList<QByteArray> segments;
    int fetches = 0;

    HlsLiveServer(int growFetches, End end)
    {
        www.serveFile("/live/init.mp4", init);
        www.route("/live/media.m3u8", [this, growFetches, end](const WwwTestServer::Request&) {
            WwwTestServer::Response res;
            ++fetches;
            if (fetches > growFetches && (end == Gone || end == Forbidden)) {
                res.status = end == Gone ? 404 : 403;
                res.body = "no";
                return res;
            }
            if (fetches <= growFetches)
                addSegment();
            const int last = segments.size() - 1;
            const int first = qMax(0, last - 2);
            QByteArray p = "#EXTM3U\n#EXT-X-VERSION:7\n#EXT-X-TARGETDURATION:1\n#EXT-X-MEDIA-SEQUENCE:"
                + QByteArray::number(first) + "\n#EXT-X-MAP:URI=\"init.mp4\"\n";
            for (int i = first; i <= last; ++i)
                p += "#EXTINF:1.0,\ns" + QByteArray::number(i) + ".m4s\n";
            if (fetches > growFetches && end == EndList)
                p += "#EXT-X-ENDLIST\n";
            res.body = p;
            return res;
        });
    }

    void addSegment()
    {
        const int i = segments.size();
        const QByteArray body = "moof-live" + QByteArray::number(i) + "-" + QByteArray(200 + i, char('A' + i % 26));
        segments << body;
        www.serveFile("/live/s" + QByteArray::number(i) + ".m4s", body);
    }

    QByteArray whole() const
    {
        QByteArray all = init;
        for (const auto& s : segments)
            all += s;
        return all;
    }

    QUrl url() const { return QUrl(QString::fromLatin1(www.url("/live/media.m3u8"))); }

    int fetchesOf(const QByteArray& path) const
    {
        int n = 0;
        for (const auto& r : www.requests())
            n += r.path == path;
        return n;
    }
};
