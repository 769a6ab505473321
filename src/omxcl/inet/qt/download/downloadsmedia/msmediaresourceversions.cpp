/*
 * Converts the format records of a parsed video into downloadable versions. The constructor fills
 * the media date and the version list. The static converter prepares title, page address and
 * cookies once in a StreamContext, then walks the formats in order, and streamVersion builds the
 * record of one stream from that shared context. A format with two addresses calls it twice and
 * wraps both results in a composite.
 */
#include "msmediaresourceversions.h"

#include <QNetworkCookie>

#include "msparsedvideoinfo.h"
#include "qt/misc/sanitizefilename.h"
#include "qt/network/cookiesfromtext.h"

namespace {

using Version = AbstractDownloadResourceVersionSelector::Version;
using CompositeVersion = AbstractDownloadResourceVersionSelector::CompositeVersion;

QString fromUtf8(const std::string& text)
{
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

QString fileNameWithExtension(const QString& title, const QString& extension)
{
    return extension.isEmpty() ? title : title + QLatin1Char('.') + extension;
}

// Sound from an mp4 is named m4a and webm stays webm. Another extension is kept only when there is
// no video address: "mp3" alone stays "mp3", but "flv" with both addresses gives the audio part no
// extension, so its path is the bare title.
QString audioFileExtension(const MsVideoFormatInfo& f)
{
    const QString ext = fromUtf8(f.fileExt).toLower();
    if (ext == QLatin1String("mp4") || ext == QLatin1String("m4a"))
        return QStringLiteral("m4a");
    if (ext == QLatin1String("webm"))
        return ext;
    return f.videoUrl.empty() ? ext : QString();
}

QUrl decodedUrl(const std::string& text)
{
    // The parser's text is percent-encoded as a whole, so one round of decoding comes before
    // parsing: "%3A%2F%2F" becomes "://".
    return QUrl(QUrl::fromPercentEncoding(QByteArray::fromStdString(text)), QUrl::TolerantMode);
}

struct StreamContext
{
    QString title;
    QUrl pageUrl;
    QList<QNetworkCookie> cookies;
};

Version streamVersion(const MsVideoFormatInfo& f, bool video, const StreamContext& c)
{
    Version v;
    v.source.referer = c.pageUrl.toString(QUrl::FullyEncoded);
    v.source.webPageUrl = c.pageUrl;
    // The parser names the cookies its addresses need; each stream carries
    // them, as format2 versions carry theirs.
    v.source.rarelySet.edit().cookies = c.cookies;
    auto& details = v.file.details.edit();
    if (video) {
        v.source.url = decodedUrl(f.videoUrl);
        details.type = VideoFile;
        details.width = f.videoWidth;
        details.height = f.videoHeight;
        details.format = fromUtf8(f.fileExt).toLower();
        v.file.path = fileNameWithExtension(c.title, details.format);
        // A size of zero or below is not taken as a real length; -1 is stored instead.
        v.file.size = f.videoContentSize > 0 ? f.videoContentSize : -1;
    } else {
        v.source.url = decodedUrl(f.audioUrl);
        details.type = AudioFile;
        details.format = audioFileExtension(f);
        v.file.path = fileNameWithExtension(c.title, details.format);
        v.file.size = f.audioContentSize > 0 ? f.audioContentSize : -1;
    }
    return v;
}

} // namespace

MsMediaResourceVersions::MsMediaResourceVersions(const MsParsedVideoInfo& info, const QUrl& pageUrl, QObject* parent)
    : MsMediaResourceVersionsSelector(parent)
{
    m_date = mediaDateFromText(fromUtf8(info.videoDate), false);
    m_versions = resourceVersionsFromParsedVideoInfo(info, pageUrl);
}

MsMediaResourceVersions::~MsMediaResourceVersions() = default;

QList<CompositeVersion> MsMediaResourceVersions::resourceVersionsFromParsedVideoInfo(const MsParsedVideoInfo& info,
                                                                                     const QUrl& pageUrl)
{
    StreamContext c;
    c.title = sanitizeFileName(fromUtf8(info.title), true, QString());
    c.pageUrl = pageUrl;
    c.cookies = cookiesFromText(fromUtf8(info.cookies), QLatin1Char('\n'));

    QList<CompositeVersion> versions;
    for (const MsVideoFormatInfo& f : info.urlsList.items) {
        // A format needs an extension and at least one address to give a version.
        if ((f.videoUrl.empty() && f.audioUrl.empty()) || f.fileExt.empty())
            continue;
        if (f.audioUrl.empty()) {
            versions.append(streamVersion(f, true, c));
        } else if (f.videoUrl.empty()) {
            versions.append(streamVersion(f, false, c));
        } else {
            CompositeVersion top;
            top.file.originType = 2;
            top.file.details.edit().type = VideoFile;
            top.file.details.edit().width = f.videoWidth;
            top.file.details.edit().height = f.videoHeight;
            top.file.details.edit().format = fromUtf8(f.fileExt).toLower();
            top.file.path = c.title + QLatin1Char('.') + top.file.details->format;
            // The total stays -1 even when both streams report a length; their own sizes are kept
            // in the parts.
            top.file.size = -1;
            // Video is the first part and audio the second, the same order the format2 versions
            // use.
            top.parts = {streamVersion(f, true, c), streamVersion(f, false, c)};
            versions.append(top);
        }
    }
    return versions;
}
