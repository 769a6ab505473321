// A site parser's answer as the page parsers read it: format2 first, the
// earlier records when that fails, and the versions of the media either gives.
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>

#include "format2_tools.h"
#include "fuzzsupport.h"
#include "msmediaresourceversions.h"
#include "msmediaresourceversions2.h"
#include "msparsedvideoinfo.h"
#include "update/qt/omxjsonserializeobject.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The options come from the size, so the corpus files stay plain documents.
    const quint8 steer = quint8(size);
    FuzzInput input(data, size);
    const QByteArray text = input.rest();
    const QUrl page(QStringLiteral("https://page.example/watch?v=1"));
    AbstractError error(3, "stale", "stale");
    const MsFormat2::ParseResult result =
        MsFormat2::parseResultFromJson(QJsonDocument::fromJson(text).object(), error, steer & 1);
    if (error.isError()) {
        if (error.code != 7 || error.source.rfind("format2_tools,", 0) != 0)
            __builtin_trap();
        MsParsedVideoInfo legacy;
        if (omxJsonSerializeObject(legacy, text.toStdString())) {
            MsMediaResourceVersions versions(legacy, page);
            for (const auto& v : versions.resourceVersions()) {
                if (v.protocol != 0)
                    __builtin_trap();
            }
        }
        return 0;
    }
    if (!error.source.empty())
        __builtin_trap();
    if (result.type == MsFormat2::ParseResult::Video) {
        if (result.video.formats.isEmpty())
            __builtin_trap();
        MsFormat2::previewsFromThumbnails(result.video.thumbnails);
        MsMediaResourceVersions2 versions(result.video, page, steer & 2, steer & 4);
        for (const auto& v : versions.resourceVersions()) {
            for (const auto& part : v.parts) {
                // Fragments never name anything but web addresses.
                for (const QVariant& s : part.initData.toHash().value("fragmentsSourceList").toList()) {
                    const QString scheme = s.toHash().value("url").toUrl().scheme().toLower();
                    if (scheme == QLatin1String("file") || scheme.isEmpty())
                        __builtin_trap();
                }
            }
        }
    } else if (result.type != MsFormat2::ParseResult::Playlist || result.playlist.entries.isEmpty()) {
        __builtin_trap();
    }
    return 0;
}
