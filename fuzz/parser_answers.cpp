// One site parser's answer as both page parsers read it: format2 first, then
// the earlier media record or the earlier batch page. A record that reads
// must write and read back to the same record.
#include <QJsonDocument>
#include <QJsonObject>
#include <sstream>

#include "format2_tools.h"
#include "fuzzsupport.h"
#include "msbatchvideoinfo.h"
#include "msparsedvideoinfo.h"
#include "update/qt/omxjsonserializeobject.h"

namespace {

std::string fuzzWritten(const omxSerializable& record)
{
    std::ostringstream out;
    if (!omxJsonSerializeObject(record, out, 0))
        __builtin_trap();
    return out.str();
}

template <typename T>
void fuzzRoundTrip(const T& record)
{
    const std::string once = fuzzWritten(record);
    T again;
    if (!omxJsonReadWholeObject(again, once) || fuzzWritten(again) != once)
        __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInput input(data, size);
    const QByteArray text = input.rest();
    AbstractError error(3, "stale", "stale");
    MsFormat2::parseResultFromJson(QJsonDocument::fromJson(text).object(), error, true);
    if (!error.isError())
        return 0;
    if (error.code != 7 || error.source.rfind("format2_tools,", 0) != 0)
        __builtin_trap();
    const std::string answer = text.toStdString();
    MsParsedVideoInfo media;
    if (omxJsonReadWholeObject(media, answer))
        fuzzRoundTrip(media);
    MsBatchVideoInfo page;
    if (omxJsonReadWholeObject(page, answer))
        fuzzRoundTrip(page);
    return 0;
}
