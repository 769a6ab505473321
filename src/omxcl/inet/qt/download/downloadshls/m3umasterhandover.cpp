#include "m3umasterhandover.h"

#include "inet/qt/download/abstractdownload.h"

#include <QElapsedTimer>
#include <QPointer>

namespace {

struct Left
{
    // Guarded: a source gone since could leave its address to another download.
    QPointer<const QObject> source;
    QUrl url;
    QByteArray bytes;
    QElapsedTimer age;
};

thread_local Left left;

} // namespace

void M3UMasterHandOver::leave(const AbstractDownload* source, const QUrl& url, const QByteArray& bytes)
{
    left.source = source;
    left.url = url;
    left.bytes = bytes;
    left.age.start();
}

QByteArray M3UMasterHandOver::take(const AbstractDownload* source, const QUrl& url)
{
    const bool match = source && left.source.data() == source && left.url == url && left.age.isValid()
        && left.age.elapsed() <= MaxAgeMs;
    QByteArray bytes = match ? std::move(left.bytes) : QByteArray();
    // A playlist may be megabytes: one nobody took goes once it is too old to take.
    if (match || !left.age.isValid() || left.age.elapsed() > MaxAgeMs)
        left = Left();
    return bytes;
}
