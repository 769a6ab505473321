/*
 * Converts a download source to and from a hash of named values, and changes its URL while
 * dropping the request data that belonged to the old one. The rarely set members sit in one shared
 * value, so code that changes them fills a plain copy and assigns it back whole.
 */
#include "abstractdownloadsourceinfo.h"

#include "abstractdownloadlinkpassword.h"

QByteArray AbstractDownloadSourceInfo::cookiesToRawForm(const QList<QNetworkCookie>& cookies)
{
    QByteArray result;
    for (qsizetype i = 0; i < cookies.size(); ++i) {
        // The line break goes between cookies only; parseCookies splits on it when the hash is
        // read back.
        if (i)
            result += '\n';
        result += cookies[i].toRawForm(QNetworkCookie::Full);
    }
    return result;
}

QVariantHash AbstractDownloadSourceInfo::toVariantHash() const
{
    QVariantHash hash;
    hash.insert(QStringLiteral("url"), url.toUrl());
    hash.insert(QStringLiteral("referer"), referer);
    hash.insert(QStringLiteral("cookies"), cookiesToRawForm(rarelySet->cookies));
    hash.insert(QStringLiteral("postData"), rarelySet->postData);
    hash.insert(QStringLiteral("webPageUrl"), webPageUrl.toUrl());
    hash.insert(QStringLiteral("customData"), rarelySet->customData);
    // Stored unsigned and cast back on reading: flags of -1 become 4294967295 here and -1 again in
    // fromVariantHash.
    hash.insert(QStringLiteral("flags"), uint(flags));
    return hash;
}

AbstractDownloadSourceInfo AbstractDownloadSourceInfo::fromVariantHash(const QVariantHash& hash)
{
    // A missing key gives an invalid QVariant, which converts to an empty or zero value, so a
    // partial hash still yields a source.
    AbstractDownloadSourceInfo s;
    s.url = hash.value(QStringLiteral("url")).toUrl();
    s.referer = hash.value(QStringLiteral("referer")).toString();
    AbstractDownloadSourceRarelySetInfo rare;
    rare.cookies = QNetworkCookie::parseCookies(hash.value(QStringLiteral("cookies")).toByteArray());
    rare.postData = hash.value(QStringLiteral("postData")).toByteArray();
    s.webPageUrl = hash.value(QStringLiteral("webPageUrl")).toUrl();
    rare.customData = hash.value(QStringLiteral("customData")).toHash();
    s.rarelySet = rare;
    s.flags = int(hash.value(QStringLiteral("flags")).toUInt());
    return s;
}

void AbstractDownloadSourceInfo::setUrl(const QUrl& newUrl)
{
    // Setting the same URL again keeps everything, the post data included.
    if (newUrl == url)
        return;
    // Changed aside and set whole: a source left with none of them holds no block.
    AbstractDownloadSourceRarelySetInfo rare = rarelySet;
    // Only scheme and host count: another path or port keeps the cookies, while going from http to
    // https on the same host clears them.
    const bool otherServer = newUrl.scheme() != url.scheme()
        || newUrl.host(QUrl::FullyDecoded) != url.host(QUrl::FullyDecoded);
    if (otherServer)
        rare.cookies.clear();
    // A link's password is the old server's, for the old user.
    if (otherServer || newUrl.userName() != url.userName())
        rare.customData.remove(AbstractDownloadLinkPassword::CustomDataKey);
    // The body was meant for the old URL, so it goes even when the server stays the same.
    rare.postData.clear();
    rarelySet = rare;
    url = newUrl;
}
