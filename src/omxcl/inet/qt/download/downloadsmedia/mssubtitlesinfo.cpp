/*
 * Carries a subtitle track's texts through the stream in order, stopping at the first failure.
 */
#include "mssubtitlesinfo.h"

#include "update/qt/omxserializationiostream.h"

bool MsSubtitlesInfo::serialize(omxSerializationIoStream& io, unsigned)
{
    return io.serializeValue("languageCode", languageCode) && io.serializeValue("languageName", languageName)
        && io.serializeValue("url", url);
}
