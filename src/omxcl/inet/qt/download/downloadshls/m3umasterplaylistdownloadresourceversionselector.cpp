/*
 * Builds the list of selectable versions from a master playlist in two passes over its items. The
 * first gathers the renditions by type and group, the second makes one version per variant from
 * its codecs and the renditions its group ids lead to. A codec table supplies the containers used
 * for file names. A last step settles the type of variants left undecided, which can be done only
 * once the whole list is known.
 */
#include "m3umasterplaylistdownloadresourceversionselector.h"

#include <QHash>
#include <QPair>

#include "extendedm3u.h"

namespace {

using Version = AbstractDownloadResourceVersionSelector::Version;
using CompositeVersion = AbstractDownloadResourceVersionSelector::CompositeVersion;
using Rendition = ExtendedM3UItem;

enum class CodecKind { None, Video, Audio };

// The ids are lower case and hold just the part of a codec string before its first dot, which is
// how codecRow() compares them.
struct CodecRow
{
    QStringList ids;
    CodecKind kind;
    QString container;
};

// Built on first use and then kept for the whole run, so the row pointers codecRow() hands out
// stay valid.
const QList<CodecRow>& codecRows()
{
    static const QList<CodecRow> rows = {
        {{"h264", "avc", "avc1", "avc3", "h265", "hevc", "hev1", "hvc1", "dvav", "dva1", "dvhe", "dvh1"},
         CodecKind::Video, "mp4"},
        {{"vp8", "vp9"}, CodecKind::Video, "webm"},
        {{"av1"}, CodecKind::Video, "mkv"},
        {{"mp4a", "aac", "alac"}, CodecKind::Audio, "m4a"},
        {{"mp3"}, CodecKind::Audio, "mp3"},
        {{"opus"}, CodecKind::Audio, "opus"},
        {{"vorbis"}, CodecKind::Audio, "ogg"},
        {{"flac"}, CodecKind::Audio, "flac"},
        {{"pcm_s16le", "pcm_s24le", "pcm_f32le"}, CodecKind::Audio, "wav"},
    };
    return rows;
}

// Ignores case. Null means an unknown codec, which leaves the container choice as it was.
const CodecRow* codecRow(const QString& id)
{
    const QString lower = id.toLower();
    for (const CodecRow& row : codecRows()) {
        if (row.ids.contains(lower))
            return &row;
    }
    return nullptr;
}

// Renditions by type and group: an AUDIO reference must never land on a
// SUBTITLES or VIDEO rendition that shares its group id.
using RenditionKey = QPair<qint32, QString>;

// Keeps one rendition per key. A default one is not replaced by a non-default one; otherwise the
// later one wins. A non-default A, then a default B, then a non-default C in the same group leave
// B.
void addRendition(QHash<RenditionKey, Rendition>& map, const Rendition& r)
{
    const RenditionKey key(r.constituent.type, r.constituent.groupId);
    const auto it = map.constFind(key);
    if (it != map.constEnd() && it->constituent.isDefault && !r.constituent.isDefault)
        return;
    map.insert(key, r);
}

// The result points into the map, so the map must not change while it is in use. An empty group id
// means the variant refers to no such rendition.
const Rendition* findRendition(const QHash<RenditionKey, Rendition>& map, qint32 type, const QString& groupId)
{
    if (groupId.isEmpty())
        return nullptr;
    const auto it = map.constFind(RenditionKey(type, groupId));
    return it == map.constEnd() ? nullptr : &*it;
}

// Reads the type to choose the extension, so the type has to be set before the call. An AudioFile
// with "m4a" becomes "untitled.m4a".
void setFileName(Version& v, const QString& audioContainer, const QString& videoContainer)
{
    v.file.details.edit().format = v.file.details->type == AudioFile ? audioContainer : videoContainer;
    v.file.path = QStringLiteral("untitled.") + v.file.details->format;
}

} // namespace

M3UMasterPlaylistDownloadResourceVersionSelector::M3UMasterPlaylistDownloadResourceVersionSelector(
    const ExtendedM3U* masterPlaylist, const QUrl& masterPlaylistUrl, bool withFileNames, QObject* parent)
    : AbstractDownloadResourceVersionSelector(parent)
{
    // The null test comes first because type() needs an object. On any of these the version list
    // stays empty.
    if (!masterPlaylist || masterPlaylist->type() != ExtendedM3U::MasterPlaylist || !masterPlaylistUrl.isValid())
        return;
    auto resolve = [&masterPlaylistUrl](const QString& uri) { return masterPlaylistUrl.resolved(QUrl(uri)); };

    QHash<RenditionKey, Rendition> renditions;
    // Gathered before any variant is handled, since a variant may stand in front of the renditions
    // it refers to.
    for (const ExtendedM3UItem& item : masterPlaylist->items) {
        if (item.type == ExtendedM3UItem::MediaPlaylistConstituent)
            addRendition(renditions, item);
    }

    bool anyVideo = false;
    for (const ExtendedM3UItem& item : masterPlaylist->items) {
        if (item.type != ExtendedM3UItem::MediaPlaylist)
            continue;
        const auto& variant = item.mediaPlaylist;
        QString videoContainer, audioContainer;
        for (const QString& codec : variant.codecs) {
            // "avc1.64001f" is cut to "avc1", which the table maps to video in "mp4".
            const QString id = codec.section(QLatin1Char('.'), 0, 0);
            if (id.isEmpty())
                continue;
            // Each kind has its own container, and a later codec of the same kind overrides an
            // earlier one. "avc1.64001f" with "mp4a.40.2" gives "mp4" for video and "m4a" for
            // audio.
            if (const CodecRow* row = codecRow(id)) {
                if (row->kind == CodecKind::Video)
                    videoContainer = row->container;
                else
                    audioContainer = row->container;
            }
        }
        if (videoContainer.isEmpty())
            videoContainer = QStringLiteral("mp4");
        if (audioContainer.isEmpty())
            audioContainer = QStringLiteral("m4a");

        const Rendition* video =
            findRendition(renditions, ExtendedM3UMediaPlaylistConstituentItem::Video, variant.videoGroupId);
        const Rendition* audio =
            findRendition(renditions, ExtendedM3UMediaPlaylistConstituentItem::Audio, variant.audioGroupId);
        // Without a URI the audio is carried in the variant's own playlist (RFC 8216).
        if (audio && audio->uri.isEmpty())
            audio = nullptr;

        CompositeVersion version;
        version.protocol = 1;
        auto& details = version.file.details.edit();
        details.width = int(variant.width);
        details.height = int(variant.height);
        details.bitrate = variant.bandwidth;

        // A video rendition without a URI is carried in the variant's own playlist, so the
        // variant's URI stands in for it.
        const QString videoUri = video && !video->uri.isEmpty() ? video->uri : item.uri;
        // One playlist holds everything. A height or a second codec marks it as video; a variant
        // with neither keeps its type open until the loop at the end.
        if (!video && !audio) {
            version.source.url = resolve(item.uri);
            if (variant.height != 0 || variant.codecs.size() > 1)
                details.type = VideoFile;
        } else if (!audio) {
            details.type = VideoFile;
            details.language = video->constituent.language;
            version.source.url = resolve(videoUri);
        } else {
            // Separate audio makes a composite: the URLs go into its parts, video first and audio
            // second, and the composite itself gets none here. The video part starts as a copy, so
            // it takes over the variant's size and bitrate.
            details.type = VideoFile;
            details.language = video ? video->constituent.language : audio->constituent.language;
            Version videoPart = version;
            videoPart.source.url = resolve(video ? videoUri : item.uri);
            if (withFileNames)
                setFileName(videoPart, audioContainer, videoContainer);
            Version audioPart;
            audioPart.protocol = 1;
            audioPart.file.details.edit().type = AudioFile;
            audioPart.file.details.edit().language = audio->constituent.language;
            audioPart.source.url = resolve(audio->uri);
            if (withFileNames)
                setFileName(audioPart, audioContainer, videoContainer);
            version.parts = {videoPart, audioPart};
            if (details.language.isEmpty())
                details.language = audio->constituent.language;
        }
        if (withFileNames)
            setFileName(version, audioContainer, videoContainer);
        anyVideo = anyVideo || details.type == VideoFile;
        m_versions.append(version);
    }

    // Beside a video variant, an undecided one is taken as audio. With a 1280x720 variant and
    // another that has just "mp4a.40.2" and no height, the second becomes AudioFile. If no variant
    // is video, the type stays unknown.
    if (anyVideo) {
        for (CompositeVersion& v : m_versions) {
            if (v.file.details->type == UnknownFile)
                v.file.details.edit().type = AudioFile;
        }
    }
}

M3UMasterPlaylistDownloadResourceVersionSelector::~M3UMasterPlaylistDownloadResourceVersionSelector() = default;
