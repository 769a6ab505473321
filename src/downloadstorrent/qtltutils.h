#pragma once

#include "app/qt/abstracterror.h"

#include <QByteArray>
#include <QString>
#include <QUrl>
#include <string>
#include <system_error>

// Small conversions between libtorrent values and ours.
namespace QtLtUtils {

// Torrent data larger than this is refused before it is read whole.
inline constexpr qint64 MaxTorrentDataSize = 10 * 1024 * 1024;

inline const char* const SessionErrorCategory = "QtLtSessionError";

// The module's own failures.
enum SessionErrorCode {
    SessionUnavailable = 1,
    UnparsableOrUnsafe = 2,
    FetchFailed = 3,
    BlobMissing = 4,
    MetadataNotStored = 5,
    BadSavePath = 6,
};

AbstractError sessionError(SessionErrorCode code, const char* source, const QString& description = {});
// "lt::" + the error category's name, the code's value, libtorrent's message
// (and the path, for file errors).
AbstractError ltError(const std::error_code& ec, const char* source, const QString& path = {});

// A magnet link with a valid "urn:btih:" or "urn:btmh:" topic.
bool isSupportedMagnet(const QUrl& url);
bool isSupportedMagnet(const QString& uri);

// Whether the first bytes of some data can begin a torrent file (a bencoded
// dictionary with a first key); true while too few bytes tell.
bool mayBeginTorrentData(const QByteArray& head);

// Trackers a torrent may be given: http, https and udp URLs only.
bool isAcceptableTrackerUrl(const QString& url);

} // namespace QtLtUtils
