/*
 * Builds the version list of a format2 video. Unsupported formats are removed and the rest sorted
 * best first; then the best audio-only format of each container and language is noted, and each
 * silent video is paired with the audio tracks of its container. Duplicates are dropped as the
 * pairs are gathered, so the sort must come first for the better one to survive.
 * resourceVersionFromFormat finally turns the chosen indexes into download records, for plain web,
 * HLS or fragments, and a format that fails there is left out without stopping the others.
 */
#include "msmediaresourceversions2.h"

#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <algorithm>
#include <limits>

#include "mediachildinitdata.h"
#include "qt/misc/sanitizefilename.h"
#include "qt/misc/urlschemes.h"
#include "qtapplogstream.h"

#define MSMRV2_SOURCE "msmediaresourceversions2," OMX_STRINGIFY(__LINE__)

namespace {

using Version = AbstractDownloadResourceVersionSelector::Version;
using CompositeVersion = AbstractDownloadResourceVersionSelector::CompositeVersion;
using MsFormat2::FormatInfo;

// A number counts seconds since 1970; a text in one of the HTTP date forms is
// that date; anything else leaves the cookie without expiry (a session cookie).
QDateTime cookieExpiry(const QString& value)
{
    bool isNumber = false;
    const qint64 seconds = value.toLongLong(&isNumber);
    if (isNumber) {
        // QDateTime counts in milliseconds, so the seconds times 1000 must fit in 64 bits. A
        // number beyond about 9.2e15 gives an invalid date, and the cookie then has no expiry.
        constexpr qint64 limit = std::numeric_limits<qint64>::max() / 1000;
        return seconds > -limit && seconds < limit ? QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC) : QDateTime();
    }
    // The value is spliced into a cookie line below, where a line break would begin another cookie
    // and a semicolon another attribute.
    if (value.contains(QLatin1Char('\n')) || value.contains(QLatin1Char('\r')) || value.contains(QLatin1Char(';')))
        return QDateTime();
    // A dummy cookie lets Qt's own cookie parser read the date; if it can't, expirationDate stays
    // invalid.
    const QList<QNetworkCookie> probe = QNetworkCookie::parseCookies("x=y; expires=" + value.toUtf8());
    return probe.size() == 1 ? probe.first().expirationDate() : QDateTime();
}

void logCookiesSyntaxError(const char* source)
{
    // The text is a secret of the user's session: the line says where, not what.
    OMX_LOG_DEFAULT << "[ERROR]: Failed to parse cookies string at " << source << ": ***";
}

// An empty codec name means unknown, while "none" says the stream is absent; neither counts as
// known.
bool hasKnownVideoCodec(const FormatInfo& f)
{
    return !f.vcodec.isEmpty() && f.vcodec != QLatin1String("none");
}

bool isSingleStreamFormat(const FormatInfo& f)
{
    return f.acodec == QLatin1String("none") || f.vcodec == QLatin1String("none");
}

// A format with only one kind of stream ranks as DASH even if its container name lacks the suffix.
bool isDashLike(const FormatInfo& f)
{
    return f.container.endsWith(QLatin1String("_dash")) || isSingleStreamFormat(f);
}

bool isM3u8(const FormatInfo& f)
{
    return f.protocol == QLatin1String("m3u8_native");
}

// True when a goes before b; the first rule in which they differ decides.
bool isBetterFormat(const FormatInfo& a, const FormatInfo& b)
{
    if (a.language_preference != b.language_preference)
        return a.language_preference > b.language_preference;
    // Height outranks quality and bitrate: with equal language preference, 1080 lines at tbr 2000
    // go before 720 lines at tbr 5000.
    if (a.height != b.height)
        return a.height > b.height;
    if (a.quality != b.quality)
        return a.quality > b.quality;
    if (a.tbr != b.tbr)
        return a.tbr > b.tbr;
    if (a.abr != b.abr)
        return a.abr > b.abr;
    if (a.fps != b.fps)
        return a.fps > b.fps;
    // Built-in sound wins only between two formats that both name a video codec, so an audio-only
    // format is not judged by this rule.
    if (hasKnownVideoCodec(a) && hasKnownVideoCodec(b)) {
        const bool aAudio = a.acodec != QLatin1String("none");
        const bool bAudio = b.acodec != QLatin1String("none");
        if (aAudio != bAudio)
            return aAudio;
    }
    if (a.protocol != b.protocol && isM3u8(a) != isM3u8(b))
        return !isM3u8(a);
    if (a.container != b.container && isDashLike(a) != isDashLike(b))
        return !isDashLike(a);
    return a.preference > b.preference;
}

bool isUnsupportedFormat(const FormatInfo& f, bool allowHls, bool allowFragments)
{
    // One of the three ways is enough: a format with some other protocol still passes through its
    // fragment list, provided the factory allows fragments.
    const bool web = f.protocol == QLatin1String("https") || f.protocol == QLatin1String("http");
    const bool fragments = allowFragments && !f.fragment_base_url.isEmpty() && !f.fragments.isEmpty();
    const bool hls = allowHls && isM3u8(f);
    if (!web && !fragments && !hls)
        return true;
    if (f.url.isEmpty())
        return true;
    return f.ext.isEmpty() || (f.acodec == QLatin1String("none") && f.vcodec == QLatin1String("none"));
}

struct FormatKey
{
    bool hasVideo = false;
    bool hasAudio = false;
    QString ext;
    int width = 0;
    int height = 0;
    int fps = 0;
    QString language;
};

FormatKey formatKey(const FormatInfo& f)
{
    FormatKey k;
    // An unknown codec counts as video unless the extension is the audio one: with an empty
    // vcodec, ext "m4a" and audio_ext "m4a" give no video, while ext "mp4" and audio_ext "m4a"
    // give video.
    k.hasVideo = f.vcodec != QLatin1String("none") && (!f.vcodec.isEmpty() || f.ext != f.audio_ext);
    k.hasAudio = f.acodec != QLatin1String("none");
    k.ext = f.ext;
    k.width = f.width;
    k.height = f.height;
    k.fps = f.fps;
    k.language = f.language;
    return k;
}

// A zero width beside a known height is a missing width and must not be compared, so 0x720 can
// duplicate 1280x720.
bool widthCounts(const FormatKey& k)
{
    return k.width != 0 || k.height == 0;
}

// The keys offered so far, grouped by the fields that must be equal for two
// keys to be duplicates, so a long format list is not compared pairwise.
class RecordedKeys
{
public:
    // False when the key duplicates one recorded before; records it otherwise.
    bool record(const FormatKey& k)
    {
        QList<FormatKey>& group = m_groups[groupOf(k)];
        for (const FormatKey& r : std::as_const(group)) {
            // Width and fps are compared only when both keys have video and know the value; an
            // unknown one matches anything. With 1280x720 at 30 fps recorded, the same size at fps
            // 0 is a duplicate, while at 60 fps it is new.
            const bool compareWidth = r.hasVideo && k.hasVideo && widthCounts(r) && widthCounts(k);
            const bool compareFps = r.hasVideo && k.hasVideo && r.fps != 0 && k.fps != 0;
            if ((!compareWidth || r.width == k.width) && (!compareFps || r.fps == k.fps))
                return false;
        }
        group.append(k);
        return true;
    }

private:
    // Joins the fields that must match exactly: a silent 720-line mp4 in "en" gives
    // "10|720|mp4|en". Width and fps stay out because an unknown value has to match across keys.
    static QString groupOf(const FormatKey& k)
    {
        return QString::number(int(k.hasVideo)) + QString::number(int(k.hasAudio)) + QLatin1Char('|')
            + QString::number(k.height) + QLatin1Char('|') + k.ext + QLatin1Char('|') + k.language;
    }

    QHash<QString, QList<FormatKey>> m_groups;
};

struct AudioEntry
{
    QString language;
    // Position in the sorted format list, which must not be reordered once entries exist.
    int index = -1;
};

} // namespace

QList<QNetworkCookie> cookiesFromString(const QString& text)
{
    QList<QNetworkCookie> cookies;
    if (text.isEmpty())
        return cookies;
    // Groups 2 and 3 hold a name with a quoted value, 4 and 5 a name with a bare value, 6 a quoted
    // text without a name, and 7 a lone word.
    static const QRegularExpression pattern(QStringLiteral(
        R"re((\s*([^=;"\s]+)\s*=\s*\"([^\"]*)\"\s*|\s*([^=;"\s]+)\s*=\s*([^;"\s]*)\s*|\s*\"([^\"]*)\"\s*|\s*([^=;"\s]+)\s*)(?:;|$))re"));
    QNetworkCookie current;
    // capturedStart is -1 for a group that took no part in the match, so the empty value in "a="
    // is told apart from an absent one.
    auto took = [](const QRegularExpressionMatch& m, int group) { return m.capturedStart(group) >= 0; };
    QRegularExpressionMatchIterator it = pattern.globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        QString name, value;
        bool bareWord = false;
        if (took(m, 7)) {
            bareWord = true;
            value = m.captured(7);
        } else if (took(m, 6)) {
            logCookiesSyntaxError(MSMRV2_SOURCE);
            return {};
        } else if (took(m, 5)) {
            name = m.captured(4);
            value = m.captured(5);
        } else {
            name = m.captured(2);
            value = m.captured(3);
        }
        if (bareWord) {
            if (current.name().isEmpty()) {
                logCookiesSyntaxError(MSMRV2_SOURCE);
                return {};
            }
            // "Secure" is the only lone word accepted, in exactly this case. Another one, such as
            // "HttpOnly", empties the whole result, including cookies already gathered.
            if (value != QLatin1String("Secure")) {
                logCookiesSyntaxError(MSMRV2_SOURCE);
                return {};
            }
            current.setSecure(true);
            continue;
        }
        // Attributes apply to the cookie being built, so it is appended only when the next one
        // starts or the text ends: "a=1; Path=/; b=2" gives a with path "/" and then b. Before the
        // first cookie these names are not special, and a leading "Domain=x" becomes a cookie
        // called Domain.
        if (!current.name().isEmpty()) {
            if (name == QLatin1String("Domain")) {
                current.setDomain(value);
                continue;
            }
            if (name == QLatin1String("Path")) {
                current.setPath(value);
                continue;
            }
            if (name == QLatin1String("Expires")) {
                current.setExpirationDate(cookieExpiry(value));
                continue;
            }
            cookies.append(current);
        }
        current = QNetworkCookie(name.toUtf8(), value.toUtf8());
    }
    if (!current.name().isEmpty())
        cookies.append(current);
    return cookies;
}

bool formatHasVideo(const FormatInfo& format)
{
    // The extension is asked before the codec: a match with video_ext means video whatever vcodec
    // says. Without a match an empty vcodec means audio here, unlike in formatKey.
    if (format.ext == format.video_ext)
        return true;
    if (format.ext == format.audio_ext || format.vcodec.isEmpty())
        return false;
    return format.vcodec != QLatin1String("none");
}

Version resourceVersionFromFormat(const QString& title, const FormatInfo& format, const QUrl& pageUrl,
                                  AbstractError& error)
{
    Version v;
    v.source.referer = pageUrl.toString(QUrl::FullyEncoded);
    v.source.webPageUrl = pageUrl;
    v.source.url = QUrl(format.url, QUrl::TolerantMode);
    v.source.rarelySet.edit().customData.insert(QStringLiteral("headers"), format.http_headers);
    const QList<QNetworkCookie> cookies = cookiesFromString(format.cookies);
    if (!cookies.isEmpty())
        v.source.rarelySet.edit().cookies = cookies;
    auto& details = v.file.details.edit();
    details.format = format.ext;
    v.file.path = format.ext.isEmpty() ? title : title + QLatin1Char('.') + format.ext;
    if (format.filesize > 0)
        v.file.size = format.filesize;
    if (formatHasVideo(format)) {
        details.type = VideoFile;
        details.width = format.width;
        details.height = format.height;
        details.fps = format.fps;
    } else {
        details.type = AudioFile;
    }
    details.language = format.language;

    auto failed = [&error](const char* source) {
        error = AbstractError(7, "GenericError", source);
        return Version();
    };
    // Fragments are tested before m3u8, so a format that has both becomes a fragments download.
    if (!format.fragment_base_url.isEmpty() && !format.fragments.isEmpty()) {
        v.protocol = 2;
        const QUrl baseUrl(format.fragment_base_url, QUrl::TolerantMode);
        if (!baseUrl.isValid())
            OMX_LOG_DEFAULT << "ASSERTION FAILED: isValid(baseUrl), " MSMRV2_SOURCE;
        QList<AbstractDownloadSourceInfo> sources;
        sources.reserve(format.fragments.size());
        for (const MsFormat2::FragmentInfo& fr : format.fragments) {
            // Each fragment starts as a copy of the format's source and so carries its referer,
            // headers and cookies; those must be filled in before this loop.
            AbstractDownloadSourceInfo s = v.source;
            if (fr.url.isEmpty()) {
                if (fr.path.isEmpty()) {
                    OMX_LOG_DEFAULT << "ASSERTION FAILED: !fr.path.isEmpty(), " MSMRV2_SOURCE;
                    return failed(MSMRV2_SOURCE);
                }
                const QUrl p(fr.path, QUrl::TolerantMode);
                if (!p.isRelative())
                    OMX_LOG_DEFAULT << "ASSERTION FAILED: p.isRelative(), " MSMRV2_SOURCE;
                // Resolving follows the usual relative URL rules: path "seg1" on a base ending in
                // "dir/" gives "dir/seg1", but without the final slash "dir" itself is replaced.
                s.url = p.isRelative() ? baseUrl.resolved(p) : p;
            } else {
                s.url = QUrl(fr.url, QUrl::TolerantMode);
                if (!s.url.isValid())
                    return failed(MSMRV2_SOURCE);
            }
            if (!s.url.isValid())
                OMX_LOG_DEFAULT << "ASSERTION FAILED: isValid(s.url), " MSMRV2_SOURCE;
            // A parser must not turn local files (or any other non-web address)
            // into a download: a file: URL would reach the local-files module.
            if (!isWwwUrl(s.url))
                return failed(MSMRV2_SOURCE);
            sources.append(s);
        }
        v.initData = fragmentsInitData(sources, formatHasVideo(format));
    } else if (isM3u8(format)) {
        v.protocol = 1;
        v.initData = hlsStreamInitData(QUrl(format.manifest_url, QUrl::TolerantMode),
                                       QUrl(format.url, QUrl::TolerantMode));
    }
    // Success clears the error, so a caller can pass the same object to several calls, as the
    // composite branch below does.
    error = AbstractError();
    return v;
}

MsMediaResourceVersions2::MsMediaResourceVersions2(const MsFormat2::VideoInfo& video, const QUrl& pageUrl,
                                                   bool allowHls, bool allowFragments, QObject* parent)
    : MsMediaResourceVersionsSelector(parent)
{
    m_date = mediaDateFromText(video.upload_date, true);
    m_versions = resourceVersionsFromVideoInfo(video, pageUrl, allowHls, allowFragments);
}

MsMediaResourceVersions2::~MsMediaResourceVersions2() = default;

QList<CompositeVersion> MsMediaResourceVersions2::resourceVersionsFromVideoInfo(const MsFormat2::VideoInfo& video,
                                                                                const QUrl& pageUrl, bool allowHls,
                                                                                bool allowFragments)
{
    QList<FormatInfo> formats = video.formats;
    // Filtering comes first so that an unusable format can't take an audio slot or push out a
    // usable duplicate.
    formats.removeIf([&](const FormatInfo& f) { return isUnsupportedFormat(f, allowHls, allowFragments); });
    if (formats.isEmpty())
        return {};
    // Stable: formats equal under every rule keep document order, so the
    // default version is the same at every run.
    std::stable_sort(formats.begin(), formats.end(), isBetterFormat);

    QHash<QString, QList<AudioEntry>> audioFormatsByContainer;
    QSet<QPair<QString, QString>> audioSeen;
    for (int i = 0; i < formats.size(); ++i) {
        const FormatKey k = formatKey(formats[i]);
        if (!k.hasAudio || k.hasVideo)
            continue;
        // m4a sound is filed under mp4 because the lookup below uses the video's extension; other
        // audio pairs only with its own extension.
        const QString container = k.ext == QLatin1String("m4a") ? QStringLiteral("mp4") : k.ext;
        const QPair<QString, QString> pair(container, k.language);
        // The list is sorted, so the first audio seen for a container and language is the best one
        // and later ones are ignored.
        if (audioSeen.contains(pair))
            continue;
        audioSeen.insert(pair);
        audioFormatsByContainer[container].append({k.language, i});
    }

    QList<QPair<int, int>> pairs;
    RecordedKeys recorded;
    for (int i = 0; i < formats.size(); ++i) {
        const FormatKey k = formatKey(formats[i]);
        if (!k.hasVideo && !k.hasAudio)
            continue;
        const QList<AudioEntry> audio = audioFormatsByContainer.value(formats[i].ext);
        // A format with its own sound, audio-only ones included, stands alone, as does a silent
        // video whose container has no audio. The index -1 marks the missing partner.
        if (k.hasAudio || audio.isEmpty()) {
            if (recorded.record(k))
                pairs.append({i, -1});
            continue;
        }
        for (const AudioEntry& entry : audio) {
            // The key describes the merged result, so a pair and a format with built-in sound can
            // be duplicates. A silent 1080-line mp4 with "en" and "de" audio gives two pairs,
            // unless an equal mp4 with "en" sound was recorded earlier, which leaves only "de".
            FormatKey paired = k;
            paired.language = entry.language;
            paired.hasAudio = true;
            if (recorded.record(paired))
                pairs.append({i, entry.index});
        }
    }

    const QString title = sanitizeFileName(video.title, true, QString());
    QList<CompositeVersion> versions;
    versions.reserve(pairs.size());
    for (const auto& [v, a] : std::as_const(pairs)) {
        AbstractError error;
        CompositeVersion version = resourceVersionFromFormat(title, formats[v], pageUrl, error);
        if (error.isError())
            continue;
        if (a >= 0) {
            // The merged file takes the audio's language only when the video names none.
            if (version.file.details->language.isEmpty())
                version.file.details.edit().language = formats[a].language;
            version.file.originType = 2;
            // The video part is built afresh because version has already been changed for the
            // composite; the part keeps the format's own language.
            const Version videoPart = resourceVersionFromFormat(title, formats[v], pageUrl, error);
            if (error.isError())
                continue;
            const Version audioPart = resourceVersionFromFormat(title, formats[a], pageUrl, error);
            if (error.isError())
                continue;
            version.parts = {videoPart, audioPart};
        }
        versions.append(version);
    }
    return versions;
}
