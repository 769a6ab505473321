// Magnet links as the torrent module takes them: the check that decides a
// link is the module's, and the record the link fills before any metadata.
#include <QUrl>

#include "downloadstorrentexportedutils.h"
#include "fuzzsupport.h"
#include "qtltutils.h"

VLT_FUZZ_INITIALIZE_WITH_APP()

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    const QUrl url(text);
    QtLtUtils::isSupportedMagnet(text);
    QtLtUtils::isAcceptableTrackerUrl(text);
    if (!QtLtUtils::isSupportedMagnet(url))
        return 0;
    // As a download does it: the encoded link fills the record.
    const QString magnet = url.toString(QUrl::FullyEncoded);
    AbstractDownloadPersistentInfo info;
    AbstractError error;
    DownloadsTorrentExportedUtils::adjustBtDownloadInfo(info, magnet, {}, {}, &error);
    if (info.title.contains(QLatin1Char('/')))
        __builtin_trap();
    return 0;
}
