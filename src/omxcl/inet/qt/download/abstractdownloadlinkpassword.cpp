#include "abstractdownloadlinkpassword.h"

#include "abstractdownloadpersistentinfo.h"
#include "abstractdownloadsourceinfo.h"
#include "qt/db/blowfishcipher.h"
#include "qt/db/qtstoredpasswordsciphers.h"

#include <QUrl>

const QString AbstractDownloadLinkPassword::CustomDataKey = QStringLiteral("linkPassword");

namespace {

QSharedPointer<const BlowfishCipher> linkPasswordsCipher()
{
    return QtStoredPasswordsCiphers::processCipher(QtStoredPasswordsCiphers::networkPasswordsCipherKey);
}

} // namespace

bool AbstractDownloadLinkPassword::mayBeInUrl(QStringView urlText)
{
    // "scheme://user:password@host/..." or "//user:password@host/...": a colon before the
    // authority's last "@". A "://" past a "/", "?", "#" or another ":" is in no authority.
    qsizetype from = 2;
    if (!urlText.startsWith(u"//")) {
        const qsizetype schemeEnd = urlText.indexOf(u"://");
        if (schemeEnd < 0)
            return false;
        for (const QChar c : urlText.first(schemeEnd))
            if (c == u'/' || c == u'?' || c == u'#' || c == u':')
                return false;
        from = schemeEnd + 3;
    }
    qsizetype end = from;
    while (end < urlText.size() && urlText[end] != u'/' && urlText[end] != u'?' && urlText[end] != u'#')
        ++end;
    const QStringView authority = urlText.sliced(from, end - from);
    const qsizetype at = authority.lastIndexOf(u'@');
    return at > 0 && authority.first(at).contains(u':');
}

bool AbstractDownloadLinkPassword::mayBeInUrls(const AbstractDownloadPersistentInfo& info)
{
    // The kept text is read as it is: no parse for the records without one.
    if (mayBeInUrl(info.source.url.toString(QUrl::FullyEncoded)) ||
        mayBeInUrl(info.alternativeSource->url.toString(QUrl::FullyEncoded)))
        return true;
    for (const AbstractDownloadMirrorInfo& mirror : info.rarelySet->mirrors)
        if (mayBeInUrl(mirror.source.url.toString(QUrl::FullyEncoded)))
            return true;
    return false;
}

bool AbstractDownloadLinkPassword::moveOutOfUrl(AbstractDownloadSourceInfo& source)
{
    const QString text = source.url.toString(QUrl::FullyEncoded);
    if (!mayBeInUrl(text))
        return false;
    QUrl url = source.url.toUrl();
    const QString password = url.password();
    // "user:@host" holds an empty one: the colon goes all the same. A text that only looks
    // like a login ("a/b://u:p@h", a path) keeps its URL.
    url.setPassword(QString());
    if (url.toString(QUrl::FullyEncoded) == text)
        return false;
    if (!password.isEmpty())
        source.rarelySet.edit().customData.insert(CustomDataKey, linkPasswordsCipher()->encryptString(password));
    source.url = url;
    return true;
}

bool AbstractDownloadLinkPassword::moveOutOfUrls(AbstractDownloadPersistentInfo& info)
{
    if (!mayBeInUrls(info))
        return false;
    bool moved = moveOutOfUrl(info.source);
    if (mayBeInUrl(info.alternativeSource->url.toString(QUrl::FullyEncoded)))
        moved = moveOutOfUrl(info.alternativeSource.edit()) || moved;
    bool inMirrors = false;
    for (const AbstractDownloadMirrorInfo& mirror : info.rarelySet->mirrors)
        inMirrors = inMirrors || mayBeInUrl(mirror.source.url.toString(QUrl::FullyEncoded));
    if (inMirrors)
        for (AbstractDownloadMirrorInfo& mirror : info.rarelySet.edit().mirrors)
            moved = moveOutOfUrl(mirror.source) || moved;
    return moved;
}

QString AbstractDownloadLinkPassword::password(const AbstractDownloadSourceInfo& source)
{
    const QByteArray sealed = source.rarelySet->customData.value(CustomDataKey).toByteArray();
    // Only with the user it belongs to: a URL made from this one for another host has none.
    if (sealed.isEmpty() || source.url.userName().isEmpty())
        return {};
    QString clear;
    return linkPasswordsCipher()->tryDecryptToString(sealed, &clear) ? clear : QString();
}
