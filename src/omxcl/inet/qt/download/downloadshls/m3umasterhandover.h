#pragma once

#include <QByteArray>
#include <QUrl>

class AbstractDownload;

// A master playlist that one candidate of a build fetched and found not its kind, left for
// the next candidate set up over the same source download: a master without separate audio
// is fetched once, not once by each HLS module. One per thread, taken once, young only.
class M3UMasterHandOver
{
public:
    static void leave(const AbstractDownload* source, const QUrl& url, const QByteArray& bytes);
    // The bytes left over this very source and URL; empty when there are none.
    static QByteArray take(const AbstractDownload* source, const QUrl& url);

    // Longer than a build takes from one candidate to the next, short of any user's restart.
    static constexpr qint64 MaxAgeMs = 2000;
};
