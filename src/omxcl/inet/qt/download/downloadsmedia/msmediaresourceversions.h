#pragma once

#include <QUrl>

#include "msmediaresourceversionsselector.h"

class MsParsedVideoInfo;

// The versions of an earlier-form parse result: one per usable format, in the
// parser's order, each a plain web resource; a format with both a video and
// an audio address is a composite of the two.
class MsMediaResourceVersions : public MsMediaResourceVersionsSelector
{
    Q_OBJECT

public:
    MsMediaResourceVersions(const MsParsedVideoInfo& info, const QUrl& pageUrl, QObject* parent = nullptr);
    ~MsMediaResourceVersions() override;

    static QList<CompositeVersion> resourceVersionsFromParsedVideoInfo(const MsParsedVideoInfo& info,
                                                                       const QUrl& pageUrl);
};
