#pragma once

#include <string>

#include "msvideoformatinfo.h"
#include "msvideopreviewinfo.h"
#include "mssubtitlesinfo.h"
#include "update/qt/omxserializablesmplobjvector.h"

// One media as site parsers of the earlier result form report it.
class MsParsedVideoInfo : public omxSerializable
{
public:
    std::string title;
    omxSerializableSmplObjVector<MsVideoFormatInfo> urlsList;
    omxSerializableSmplObjVector<MsVideoPreviewInfo> previews;
    std::string videoDate;
    // One "name=value" per line.
    std::string cookies;
    omxSerializableSmplObjVector<MsSubtitlesInfo> subtitles;

    bool serialize(omxSerializationIoStream& io, unsigned flags) override;
};
