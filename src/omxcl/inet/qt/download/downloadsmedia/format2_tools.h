#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QList>

#include "app/qt/abstracterror.h"
#include "format2_records.h"
#include "qt/preview/abstractitempreviewsource.h"

// The format2 reader. Each reader stores its first failure in error and
// returns what it had read; such a partial record is never to be used.
namespace MsFormat2 {

ParseResult parseResultFromJson(const QJsonObject& document, AbstractError& error, bool unwrapSingleVideo);
VideoInfo videoInfoFromJson(const QJsonObject& object, AbstractError& error);
PlaylistInfo playlistInfoFromJson(const QJsonObject& object, AbstractError& error);
void baseInfoFromJson(const QJsonObject& object, AbstractError& error, BaseInfo& target);
QList<PlaylistEntry> playlistEntriesFromJson(const QJsonArray& array, AbstractError& error);
PlaylistEntry playlistEntryFromJson(const QJsonObject& object, AbstractError& error);
UrlInfo urlInfoFromJson(const QJsonObject& object, AbstractError& error);
QList<FormatInfo> formatInfosFromJson(const QJsonArray& array, AbstractError& error);
FormatInfo formatInfoFromJson(const QJsonObject& object, AbstractError& error);
FragmentInfo fragmentInfoFromJson(const QJsonObject& object, AbstractError& error);
ThumbnailInfo thumbnailInfoFromJson(const QJsonObject& object, AbstractError& error);
// Broken tracks are dropped with a warning line; returns with error clear.
QList<SubtitlesInfo> subtitlesInfosFromJson(const QJsonObject& map, AbstractError& error);
SubtitlesInfo subtitlesInfoFromJson(const QString& language, const QJsonArray& files, AbstractError& error);
SubtitlesFileInfo subtitlesFileInfoFromJson(const QJsonObject& object, AbstractError& error);

AbstractError invalidParameterError(const char* source, const char* description);
// Web URLs with a size of at least 1 by 1, in thumbnail order.
QList<AbstractItemPreviewSource> previewsFromThumbnails(const QList<ThumbnailInfo>& thumbnails);
bool isM3u8NativeProtocol(const QString& protocol);

} // namespace MsFormat2
