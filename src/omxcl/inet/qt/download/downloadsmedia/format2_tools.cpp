/*
 * Turns a parser's JSON document into the MsFormat2 records, descending from page to entries,
 * formats, thumbnails and subtitles. Each level returns its record by value and reports failure
 * through the shared error argument, so a record that comes back with an error is only partly
 * filled. The video and playlist functions clear that error on entry; the smaller ones expect it
 * to be clear already. A faulty format, thumbnail or entry fails the whole page, while a faulty
 * subtitle track is logged and dropped.
 */
#include "format2_tools.h"

#include <QJsonValue>
#include <algorithm>

#include "qtapplogstream.h"
#include "qt/misc/urlschemes.h"

namespace MsFormat2 {

namespace {

// The source lines are the contract's error table, not this file's lines.
constexpr const char* formatWithoutUrl = "format2_tools,77";
constexpr const char* thumbnailWithoutUrl = "format2_tools,127";
constexpr const char* subtitlesFileWithoutExt = "format2_tools,161";
constexpr const char* subtitlesFileWithoutUrl = "format2_tools,162";
constexpr const char* subtitlesWithoutFiles = "format2_tools,185";
constexpr const char* subtitlesWithoutName = "format2_tools,210";
constexpr const char* mediaWithoutFormats = "format2_tools,289";
constexpr const char* mediaWithEmptyFormats = "format2_tools,296";
constexpr const char* linkWithoutUrl = "format2_tools,330";
constexpr const char* playlistWithoutEntries = "format2_tools,402";
constexpr const char* playlistWithEmptyEntries = "format2_tools,409";

// Replaces the whole error. The description is empty, so the source marker alone tells which check
// failed.
void fail(AbstractError& error, const char* source)
{
    error = invalidParameterError(source, "");
}

// An absent key keeps the target's default. A key that is present but holds no string overwrites
// it with empty text.
void readText(const QJsonObject& o, const char* key, QString& target)
{
    const auto it = o.constFind(QLatin1String(key));
    if (it != o.constEnd())
        target = it->toString();
}

// A present key always overwrites the default: text, null or a number with a fraction gives 0, so
// a null preference becomes 0 and not -1.
void readInt(const QJsonObject& o, const char* key, int& target)
{
    const auto it = o.constFind(QLatin1String(key));
    if (it != o.constEnd())
        target = it->toInt(0);
}

void readNumber(const QJsonObject& o, const char* key, double& target)
{
    const auto it = o.constFind(QLatin1String(key));
    if (it != o.constEnd())
        target = it->toDouble(0);
}

// Truncated toward zero; a value no 64-bit size holds is unknown (-1), never
// an out-of-range conversion.
void readSize(const QJsonObject& o, const char* key, qint64& target)
{
    const auto it = o.constFind(QLatin1String(key));
    if (it == o.constEnd())
        return;
    // The upper bound is 2^63, the first double too large for qint64, hence "<" there and ">="
    // below. So 1234.9 gives 1234 and 1e19 gives -1, while a value that is not a number gives 0.
    const double d = it->toDouble(0);
    target = d >= -9223372036854775808.0 && d < 9223372036854775808.0 ? qint64(d) : -1;
}

bool has(const QJsonObject& o, const char* key)
{
    return o.contains(QLatin1String(key));
}

QJsonValue value(const QJsonObject& o, const char* key)
{
    return o.value(QLatin1String(key));
}

} // namespace

// Null pointers are accepted and become empty text.
AbstractError invalidParameterError(const char* source, const char* description)
{
    return AbstractError(7, "GenericError", source ? source : "", description ? description : "");
}

// Only the exact type "playlist" selects a playlist; a missing or different type is read as a
// video. Check error before using the result, since type is set even when parsing failed.
ParseResult parseResultFromJson(const QJsonObject& document, AbstractError& error, bool unwrapSingleVideo)
{
    ParseResult result;
    if (has(document, "_type") && value(document, "_type").toString() == QLatin1String("playlist")) {
        result.type = ParseResult::Playlist;
        result.playlist = playlistInfoFromJson(document, error);
    } else {
        result.type = ParseResult::Video;
        result.video = videoInfoFromJson(document, error);
    }
    // Only a lone complete video is unwrapped. A lone link stays a playlist, because it has no
    // formats to offer as a video.
    if (unwrapSingleVideo && result.type == ParseResult::Playlist && result.playlist.entries.size() == 1
        && result.playlist.entries.first().type == PlaylistEntry::Video) {
        result.type = ParseResult::Video;
        result.video = result.playlist.entries.first().video;
    }
    return result;
}

// Required parts come first: after a failure in the base fields or formats, the date, duration and
// subtitles keep their defaults.
VideoInfo videoInfoFromJson(const QJsonObject& object, AbstractError& error)
{
    error = AbstractError();
    VideoInfo info;
    baseInfoFromJson(object, error, info);
    if (error.isError())
        return info;
    if (!has(object, "formats")) {
        fail(error, mediaWithoutFormats);
        return info;
    }
    // A "formats" value that is not an array reads as an empty one and is reported as empty
    // formats, not as missing ones.
    info.formats = formatInfosFromJson(value(object, "formats").toArray(), error);
    if (error.isError())
        return info;
    if (info.formats.isEmpty()) {
        fail(error, mediaWithEmptyFormats);
        return info;
    }
    readText(object, "upload_date", info.upload_date);
    readInt(object, "duration", info.duration);
    readInt(object, "age_limit", info.age_limit);
    // Subtitle errors are cleared inside the call, so neither captions nor subtitles can fail the
    // video.
    if (has(object, "automatic_captions"))
        info.automatic_captions = subtitlesInfosFromJson(value(object, "automatic_captions").toObject(), error);
    if (has(object, "subtitles"))
        info.subtitles = subtitlesInfosFromJson(value(object, "subtitles").toObject(), error);
    return info;
}

PlaylistInfo playlistInfoFromJson(const QJsonObject& object, AbstractError& error)
{
    error = AbstractError();
    PlaylistInfo info;
    baseInfoFromJson(object, error, info);
    if (error.isError())
        return info;
    if (!has(object, "entries")) {
        fail(error, playlistWithoutEntries);
        return info;
    }
    info.entries = playlistEntriesFromJson(value(object, "entries").toArray(), error);
    // If the first entry fails, the list is empty too. Testing the error first keeps that entry's
    // own marker instead of replacing it with the one for an empty playlist.
    if (!error.isError() && info.entries.isEmpty())
        fail(error, playlistWithEmptyEntries);
    return info;
}

// Does not clear error, so callers must do so first; a stale error would stop the loop at the
// first thumbnail.
void baseInfoFromJson(const QJsonObject& object, AbstractError& error, BaseInfo& target)
{
    readText(object, "id", target.id);
    readText(object, "title", target.title);
    if (has(object, "thumbnails")) {
        const QJsonArray array = value(object, "thumbnails").toArray();
        QList<ThumbnailInfo> thumbnails;
        thumbnails.reserve(array.size());
        for (const QJsonValue& element : array) {
            ThumbnailInfo t = thumbnailInfoFromJson(element.toObject(), error);
            if (error.isError())
                break;
            thumbnails.append(std::move(t));
        }
        // The thumbnails read before a faulty one are kept, but the fields after this block are
        // then left at their defaults.
        target.thumbnails = thumbnails;
        if (error.isError())
            return;
    }
    readText(object, "description", target.description);
    readText(object, "uploader", target.uploader);
    readText(object, "uploader_id", target.uploader_id);
    readText(object, "uploader_url", target.uploader_url);
    readText(object, "channel", target.channel);
    readText(object, "channel_id", target.channel_id);
    readText(object, "channel_url", target.channel_url);
    readText(object, "webpage_url", target.webpage_url);
}

// Stops at the first faulty entry and returns those before it; the caller learns from error that
// the list is cut short.
QList<PlaylistEntry> playlistEntriesFromJson(const QJsonArray& array, AbstractError& error)
{
    QList<PlaylistEntry> entries;
    entries.reserve(array.size());
    for (const QJsonValue& element : array) {
        PlaylistEntry entry = playlistEntryFromJson(element.toObject(), error);
        if (error.isError())
            break;
        entries.append(std::move(entry));
    }
    return entries;
}

// Any type other than "url" is read as a video. A nested playlist without "formats" therefore
// fails with the marker for missing formats.
PlaylistEntry playlistEntryFromJson(const QJsonObject& object, AbstractError& error)
{
    PlaylistEntry entry;
    entry.type = PlaylistEntry::Video;
    if (has(object, "_type") && value(object, "_type").toString() == QLatin1String("url"))
        entry.type = PlaylistEntry::Url;
    if (entry.type == PlaylistEntry::Url)
        entry.url = urlInfoFromJson(object, error);
    else
        entry.video = videoInfoFromJson(object, error);
    return entry;
}

UrlInfo urlInfoFromJson(const QJsonObject& object, AbstractError& error)
{
    UrlInfo info;
    readText(object, "id", info.id);
    // Only the presence of the key is required; an empty url passes.
    if (!has(object, "url")) {
        fail(error, linkWithoutUrl);
        return info;
    }
    readText(object, "url", info.url);
    readText(object, "title", info.title);
    readText(object, "description", info.description);
    readInt(object, "duration", info.duration);
    readText(object, "uploader", info.uploader);
    return info;
}

// With three formats of which the second lacks a url, the list holds one format and error is set,
// which makes videoInfoFromJson give up on the media.
QList<FormatInfo> formatInfosFromJson(const QJsonArray& array, AbstractError& error)
{
    QList<FormatInfo> formats;
    formats.reserve(array.size());
    for (const QJsonValue& element : array) {
        FormatInfo format = formatInfoFromJson(element.toObject(), error);
        if (error.isError())
            break;
        formats.append(std::move(format));
    }
    return formats;
}

FormatInfo formatInfoFromJson(const QJsonObject& object, AbstractError& error)
{
    FormatInfo f;
    readInt(object, "asr", f.asr);
    readSize(object, "filesize", f.filesize);
    readInt(object, "format_id", f.format_id);
    readText(object, "format_note", f.format_note);
    readInt(object, "fps", f.fps);
    readInt(object, "height", f.height);
    readNumber(object, "quality", f.quality);
    readNumber(object, "tbr", f.tbr);
    // The fields read above stay filled when this check fails, but the caller discards the record.
    if (!has(object, "url")) {
        fail(error, formatWithoutUrl);
        return f;
    }
    readText(object, "url", f.url);
    readText(object, "manifest_url", f.manifest_url);
    readInt(object, "width", f.width);
    readText(object, "language", f.language);
    readInt(object, "preference", f.preference);
    readInt(object, "language_preference", f.language_preference);
    readText(object, "ext", f.ext);
    readText(object, "vcodec", f.vcodec);
    readText(object, "acodec", f.acodec);
    readNumber(object, "abr", f.abr);
    readText(object, "container", f.container);
    readText(object, "protocol", f.protocol);
    readText(object, "audio_ext", f.audio_ext);
    readText(object, "video_ext", f.video_ext);
    readText(object, "format", f.format);
    if (has(object, "http_headers"))
        f.http_headers = value(object, "http_headers").toObject().toVariantHash();
    readText(object, "cookies", f.cookies);
    readText(object, "fragment_base_url", f.fragment_base_url);
    if (has(object, "fragments")) {
        const QJsonArray array = value(object, "fragments").toArray();
        f.fragments.reserve(array.size());
        // Reading a fragment cannot fail, so the loop needs no error check; a fragment with
        // neither key is added with empty texts.
        for (const QJsonValue& element : array)
            f.fragments.append(fragmentInfoFromJson(element.toObject(), error));
    }
    return f;
}

FragmentInfo fragmentInfoFromJson(const QJsonObject& object, AbstractError&)
{
    FragmentInfo f;
    readText(object, "path", f.path);
    readText(object, "url", f.url);
    return f;
}

// A url is required, and its absence fails the page that holds the thumbnail. Missing dimensions
// stay 0, and previewsFromThumbnails later leaves such a thumbnail out.
ThumbnailInfo thumbnailInfoFromJson(const QJsonObject& object, AbstractError& error)
{
    ThumbnailInfo t;
    if (!has(object, "url")) {
        fail(error, thumbnailWithoutUrl);
        return t;
    }
    readText(object, "url", t.url);
    readInt(object, "preference", t.preference);
    readInt(object, "id", t.id);
    readInt(object, "height", t.height);
    readInt(object, "width", t.width);
    return t;
}

QList<SubtitlesInfo> subtitlesInfosFromJson(const QJsonObject& map, AbstractError& error)
{
    QList<SubtitlesInfo> tracks;
    tracks.reserve(map.size());
    QStringList keys = map.keys();
    // Sorting by language key fixes the order of the tracks in the result.
    std::sort(keys.begin(), keys.end());
    for (const QString& key : std::as_const(keys)) {
        // Skipped before parsing, so this node causes no warning whatever it holds.
        if (key.compare(QLatin1String("live_chat"), Qt::CaseInsensitive) == 0)
            continue;
        SubtitlesInfo track = subtitlesInfoFromJson(key, map.value(key).toArray(), error);
        if (error.isError()) {
            OMX_LOG_DEFAULT << "[MsFormat2]: [subtitlesInfosFromJson]: WARNING: error parsing subtitles node (" << key
                            << "). Skipping it. " << error;
            // Must be cleared before the next track: subtitlesInfoFromJson does not reset it, so
            // one bad track would make the following ones look bad and would fail the video.
            error = AbstractError();
            continue;
        }
        tracks.append(std::move(track));
    }
    return tracks;
}

// One language with its files. A single faulty file fails the whole track, which the caller then
// drops.
SubtitlesInfo subtitlesInfoFromJson(const QString& language, const QJsonArray& files, AbstractError& error)
{
    SubtitlesInfo track;
    track.language = language;
    if (files.isEmpty()) {
        fail(error, subtitlesWithoutFiles);
        return track;
    }
    for (const QJsonValue& element : files) {
        const QJsonObject o = element.toObject();
        // The first name that is not empty wins. If the first file has none and the second says
        // "English", the track is named "English"; if no file has one, the check after the loop
        // fails the track.
        if (track.name.isEmpty())
            readText(o, "name", track.name);
        SubtitlesFileInfo file = subtitlesFileInfoFromJson(o, error);
        if (error.isError())
            return track;
        track.files.append(std::move(file));
    }
    if (track.name.isEmpty())
        fail(error, subtitlesWithoutName);
    return track;
}

SubtitlesFileInfo subtitlesFileInfoFromJson(const QJsonObject& object, AbstractError& error)
{
    SubtitlesFileInfo file;
    if (!has(object, "ext")) {
        fail(error, subtitlesFileWithoutExt);
        return file;
    }
    readText(object, "ext", file.ext);
    if (!has(object, "url")) {
        fail(error, subtitlesFileWithoutUrl);
        return file;
    }
    readText(object, "url", file.url);
    readText(object, "protocol", file.protocol);
    // The presence of fragments overrides any protocol given in the JSON with the value that
    // isM3u8NativeProtocol looks for.
    if (has(object, "fragments"))
        file.protocol = QStringLiteral("m3u8_native");
    return file;
}

QList<AbstractItemPreviewSource> previewsFromThumbnails(const QList<ThumbnailInfo>& thumbnails)
{
    QList<AbstractItemPreviewSource> previews;
    previews.reserve(thumbnails.size());
    for (const ThumbnailInfo& t : thumbnails) {
        const QUrl url(t.url, QUrl::TolerantMode);
        const QSize size(t.width, t.height);
        // QSize counts as empty when either side is 0 or less, so a thumbnail of 120 by 0, or one
        // without dimensions, gives no preview.
        if (isWwwUrl(url) && !size.isEmpty())
            previews.append({url, size});
    }
    return previews;
}

// The match is exact and case-sensitive; "m3u8" alone does not count.
bool isM3u8NativeProtocol(const QString& protocol)
{
    return protocol == QLatin1String("m3u8_native");
}

} // namespace MsFormat2
