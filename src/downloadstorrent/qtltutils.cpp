/*
 * Makes error values and checks magnet links, tracker URLs and the first bytes of data. The
 * functions keep no state, and the checks report bad input by returning false.
 */
#include "qtltutils.h"

#include <libtorrent/error_code.hpp>
#include <libtorrent/magnet_uri.hpp>

namespace QtLtUtils {

AbstractError sessionError(SessionErrorCode code, const char* source, const QString& description)
{
    return AbstractError(code, SessionErrorCategory, source, description.toStdString());
}

AbstractError ltError(const std::error_code& ec, const char* source, const QString& path)
{
    QString text = QString::fromStdString(ec.message());
    if (!path.isEmpty())
        text += QStringLiteral(": ") + path;
    // A zero value becomes 1, so the error never carries code 0.
    return AbstractError(ec.value() ? ec.value() : 1, std::string("lt::") + ec.category().name(), source,
                         text.toStdString());
}

bool isSupportedMagnet(const QString& uri)
{
    if (!uri.startsWith(QLatin1String("magnet:"), Qt::CaseInsensitive))
        return false;
    lt::error_code ec;
    const lt::add_torrent_params params = lt::parse_magnet_uri(uri.toStdString(), ec);
    return !ec && (params.info_hashes.has_v1() || params.info_hashes.has_v2());
}

bool isSupportedMagnet(const QUrl& url)
{
    // The encoded form keeps percent escapes intact for libtorrent to decode.
    return url.isValid() && url.scheme().compare(QLatin1String("magnet"), Qt::CaseInsensitive) == 0 &&
           isSupportedMagnet(url.toString(QUrl::FullyEncoded));
}

bool isAcceptableTrackerUrl(const QString& text)
{
    const QUrl url(text, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    return url.isValid() && !url.host().isEmpty() &&
           (scheme == QLatin1String("http") || scheme == QLatin1String("https") || scheme == QLatin1String("udp"));
}

bool mayBeginTorrentData(const QByteArray& head)
{
    if (head.isEmpty())
        return true;
    if (head.at(0) != 'd')
        return false;
    // A bencoded key starts with its length: "d8" passes, while "d0" and "de", the empty
    // dictionary, do not.
    return head.size() < 2 || (head.at(1) >= '1' && head.at(1) <= '9');
}

} // namespace QtLtUtils
