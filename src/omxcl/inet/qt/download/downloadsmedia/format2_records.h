/*
 * Plain value types that the JSON functions fill from the top down. ParseResult holds a video or a
 * playlist, and its type says which one to read. A playlist entry works the same way, holding
 * either a link or a complete VideoInfo. A key absent from the JSON leaves the member's default in
 * place, so changing a default here changes what readers see.
 */
#pragma once

#include <QList>
#include <QString>
#include <QVariantHash>

// A web page as a site parser reports it in the format2 contract: one media
// with its formats, or a playlist of entries. Fresh records hold the
// contract's defaults.
namespace MsFormat2 {

struct ThumbnailInfo
{
    QString url;
    int preference = 0;
    int id = 0;
    int height = 0;
    int width = 0;
};

struct FragmentInfo
{
    QString path;
    QString url;
};

struct SubtitlesFileInfo
{
    QString ext;
    QString url;
    QString protocol;
};

struct SubtitlesInfo
{
    QString language;
    QString name;
    QList<SubtitlesFileInfo> files;
};

struct FormatInfo
{
    int asr = 0;
    // -1 means that the size is unknown; 0 is a real value.
    qint64 filesize = -1;
    int format_id = 0;
    QString format_note;
    int fps = 0;
    int height = 0;
    double quality = 0;
    double tbr = 0;
    QString url;
    QString manifest_url;
    int width = 0;
    QString language;
    int language_preference = -1;
    QString ext;
    QString vcodec;
    QString acodec;
    double abr = 0;
    QString container;
    QString protocol;
    QString audio_ext;
    QString video_ext;
    QString format;
    int preference = -1;
    QVariantHash http_headers;
    QString cookies;
    QString fragment_base_url;
    QList<FragmentInfo> fragments;
};

struct BaseInfo
{
    QString id;
    QString title;
    QList<ThumbnailInfo> thumbnails;
    QString uploader;
    QString uploader_id;
    QString uploader_url;
    QString channel;
    QString channel_id;
    QString channel_url;
    QString description;
    QString webpage_url;
};

struct VideoInfo : BaseInfo
{
    QList<FormatInfo> formats;
    QString upload_date;
    int duration = 0;
    int age_limit = 0;
    QList<SubtitlesInfo> automatic_captions;
    QList<SubtitlesInfo> subtitles;
};

struct UrlInfo
{
    QString id;
    QString url;
    QString title;
    QString description;
    int duration = 0;
    QString uploader;
};

struct PlaylistEntry
{
    enum Type : qint32 { Url = 1, Video = 2 };

    // Starts as 0, which is neither Url nor Video, until the parser sets it.
    qint32 type = 0;
    UrlInfo url;
    VideoInfo video;
};

struct PlaylistInfo : BaseInfo
{
    QList<PlaylistEntry> entries;
};

// When a playlist with a single video is unwrapped, type becomes Video but playlist stays filled,
// so go by type and not by which member has content.
struct ParseResult
{
    enum Type : qint32 { None = 0, Video = 1, Playlist = 2 };

    Type type = None;
    VideoInfo video;
    PlaylistInfo playlist;
};

} // namespace MsFormat2
