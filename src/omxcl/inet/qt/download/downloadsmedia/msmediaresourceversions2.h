#pragma once

#include <QList>
#include <QNetworkCookie>
#include <QUrl>

#include "app/qt/abstracterror.h"
#include "format2_records.h"
#include "msmediaresourceversionsselector.h"

// The versions a format2 media offers: its usable formats best first, with
// each video-only format paired with the best audio of its container per
// language, duplicates left out.
class MsMediaResourceVersions2 : public MsMediaResourceVersionsSelector
{
    Q_OBJECT

public:
    // allowHls, allowFragments: whether the factory can make "downloadshlsstm"
    // and "downloadspieces" downloads.
    MsMediaResourceVersions2(const MsFormat2::VideoInfo& video, const QUrl& pageUrl, bool allowHls,
                             bool allowFragments, QObject* parent = nullptr);
    ~MsMediaResourceVersions2() override;

    static QList<CompositeVersion> resourceVersionsFromVideoInfo(const MsFormat2::VideoInfo& video, const QUrl& pageUrl,
                                                                 bool allowHls, bool allowFragments);
};

// The child download's record of one format; on failure an empty version and
// the error set.
AbstractDownloadResourceVersionSelector::Version resourceVersionFromFormat(const QString& title,
                                                                           const MsFormat2::FormatInfo& format,
                                                                           const QUrl& pageUrl, AbstractError& error);
// Whether the format carries a video stream; decides its file type and the
// fragments' merge flag.
bool formatHasVideo(const MsFormat2::FormatInfo& format);
// "name=value" pairs split by ";", with "Domain", "Path", "Expires" and
// "Secure" as attributes of the cookie before them; empty on a syntax error.
QList<QNetworkCookie> cookiesFromString(const QString& text);
