/*
 * Resolves each playlist URI of a master and stops at the first that is not HTTP(S); a default
 * AbstractError means all passed.
 */
#include "m3umasterurls.h"

#include "extendedm3u.h"
#include "qt/misc/urlschemes.h"

AbstractError checkM3UMasterUrls(const ExtendedM3U& master, const QUrl& masterUrl, const char* source)
{
    for (const ExtendedM3UItem& item : master.items) {
        if (item.type != ExtendedM3UItem::MediaPlaylist && item.type != ExtendedM3UItem::MediaPlaylistConstituent)
            continue;
        // A rendition without a URI is carried in its variant's playlist.
        if (item.uri.isEmpty() && item.type == ExtendedM3UItem::MediaPlaylistConstituent)
            continue;
        const QUrl url = masterUrl.resolved(QUrl(item.uri));
        if (!isHttpUrl(url))
            return genericError(2, source, "the master playlist names a URL that is not HTTP(S): " +
                                               url.scheme().toStdString());
    }
    return {};
}
