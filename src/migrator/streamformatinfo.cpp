/*
 * Holds a fixed table of stream formats and finds one by its code. streamFormatInfoByCode() copies
 * the table into a hash, which the caller keeps and passes to streamFormatInfo() for each lookup.
 * The hash shares no rows with the table as far as a caller can see, so changing one leaves the
 * other as it was.
 */
#include "streamformatinfo.h"

// Returns a reference to a list that lives until the program ends, so callers may hold on to it.
const QList<StreamFormatInfo>& streamFormatTable()
{
    // Built on the first call; C++ makes that initialization happen once even with several
    // threads. Each row gives extension, code, kind, width and height. Kinds 4 and 6 have no frame
    // size, kinds 1, 2 and 3 have a height only, and kind 5 mixes rows with and without a width.
    // Kind 0 has both numbers except for code "13", where both are 0, so a zero height alone does
    // not tell the kind. A new row needs a code not used yet, and sizes up to 65535 to fit
    // quint16.
    static const QList<StreamFormatInfo> table{
        {QStringLiteral("flv"), QStringLiteral("5"), 0, 400, 240},
        {QStringLiteral("flv"), QStringLiteral("6"), 0, 450, 270},
        {QStringLiteral("3gp"), QStringLiteral("13"), 0, 0, 0},
        {QStringLiteral("3gp"), QStringLiteral("17"), 0, 176, 144},
        {QStringLiteral("mp4"), QStringLiteral("18"), 0, 640, 360},
        {QStringLiteral("mp4"), QStringLiteral("22"), 0, 1280, 720},
        {QStringLiteral("flv"), QStringLiteral("34"), 0, 640, 360},
        {QStringLiteral("flv"), QStringLiteral("35"), 0, 854, 480},
        {QStringLiteral("3gp"), QStringLiteral("36"), 0, 320, 240},
        {QStringLiteral("mp4"), QStringLiteral("37"), 0, 1920, 1080},
        {QStringLiteral("mp4"), QStringLiteral("38"), 0, 4096, 3072},
        {QStringLiteral("webm"), QStringLiteral("43"), 0, 640, 360},
        {QStringLiteral("webm"), QStringLiteral("44"), 0, 854, 480},
        {QStringLiteral("webm"), QStringLiteral("45"), 0, 1280, 720},
        {QStringLiteral("webm"), QStringLiteral("46"), 0, 1920, 1080},
        {QStringLiteral("mp4"), QStringLiteral("82"), 1, 0, 360},
        {QStringLiteral("mp4"), QStringLiteral("83"), 1, 0, 480},
        {QStringLiteral("mp4"), QStringLiteral("84"), 1, 0, 720},
        {QStringLiteral("mp4"), QStringLiteral("85"), 1, 0, 1080},
        {QStringLiteral("mp4"), QStringLiteral("100"), 1, 0, 360},
        {QStringLiteral("mp4"), QStringLiteral("101"), 1, 0, 480},
        {QStringLiteral("mp4"), QStringLiteral("102"), 1, 0, 720},
        {QStringLiteral("mp4"), QStringLiteral("92"), 2, 0, 240},
        {QStringLiteral("mp4"), QStringLiteral("93"), 2, 0, 360},
        {QStringLiteral("mp4"), QStringLiteral("94"), 2, 0, 480},
        {QStringLiteral("mp4"), QStringLiteral("95"), 2, 0, 720},
        {QStringLiteral("mp4"), QStringLiteral("96"), 2, 0, 1080},
        {QStringLiteral("mp4"), QStringLiteral("132"), 2, 0, 240},
        {QStringLiteral("mp4"), QStringLiteral("151"), 2, 0, 720},
        {QStringLiteral("mp4"), QStringLiteral("133"), 3, 0, 240},
        {QStringLiteral("mp4"), QStringLiteral("134"), 3, 0, 360},
        {QStringLiteral("mp4"), QStringLiteral("135"), 3, 0, 480},
        {QStringLiteral("mp4"), QStringLiteral("136"), 3, 0, 720},
        {QStringLiteral("mp4"), QStringLiteral("137"), 3, 0, 1080},
        {QStringLiteral("mp4"), QStringLiteral("138"), 3, 0, 2160},
        {QStringLiteral("mp4"), QStringLiteral("160"), 3, 0, 144},
        {QStringLiteral("mp4"), QStringLiteral("264"), 3, 0, 1440},
        {QStringLiteral("mp4"), QStringLiteral("298"), 3, 0, 720},
        {QStringLiteral("mp4"), QStringLiteral("299"), 3, 0, 1080},
        {QStringLiteral("mp4"), QStringLiteral("266"), 3, 0, 2160},
        {QStringLiteral("m4a"), QStringLiteral("139"), 4, 0, 0},
        {QStringLiteral("m4a"), QStringLiteral("140"), 4, 0, 0},
        {QStringLiteral("m4a"), QStringLiteral("141"), 4, 0, 0},
        {QStringLiteral("webm"), QStringLiteral("167"), 5, 640, 360},
        {QStringLiteral("webm"), QStringLiteral("168"), 5, 854, 480},
        {QStringLiteral("webm"), QStringLiteral("169"), 5, 1280, 720},
        {QStringLiteral("webm"), QStringLiteral("170"), 5, 1920, 1080},
        {QStringLiteral("webm"), QStringLiteral("218"), 5, 854, 480},
        {QStringLiteral("webm"), QStringLiteral("219"), 5, 854, 480},
        {QStringLiteral("webm"), QStringLiteral("242"), 5, 0, 240},
        {QStringLiteral("webm"), QStringLiteral("243"), 5, 0, 360},
        {QStringLiteral("webm"), QStringLiteral("244"), 5, 0, 480},
        {QStringLiteral("webm"), QStringLiteral("245"), 5, 0, 480},
        {QStringLiteral("webm"), QStringLiteral("246"), 5, 0, 480},
        {QStringLiteral("webm"), QStringLiteral("247"), 5, 0, 720},
        {QStringLiteral("webm"), QStringLiteral("248"), 5, 0, 1080},
        {QStringLiteral("webm"), QStringLiteral("271"), 5, 0, 1440},
        {QStringLiteral("webm"), QStringLiteral("272"), 5, 0, 2160},
        {QStringLiteral("webm"), QStringLiteral("313"), 5, 0, 2160},
        {QStringLiteral("webm"), QStringLiteral("171"), 6, 0, 0},
        {QStringLiteral("webm"), QStringLiteral("172"), 6, 0, 0},
        {QStringLiteral("webm"), QStringLiteral("249"), 6, 0, 0},
        {QStringLiteral("webm"), QStringLiteral("250"), 6, 0, 0},
        {QStringLiteral("webm"), QStringLiteral("251"), 6, 0, 0},
    };
    return table;
}

// Builds a new hash at each call, so a caller with many lookups should keep the result.
QHash<QString, StreamFormatInfo> streamFormatInfoByCode()
{
    QHash<QString, StreamFormatInfo> byCode;
    // No code appears twice in the table, so no row replaces another here. With a repeated code
    // the later row would win.
    for (const StreamFormatInfo& info : streamFormatTable())
        byCode.insert(info.code, info);
    return byCode;
}

// The code is matched as exact text: "137" gives mp4, kind 3, height 1080, while "0137" finds
// nothing.
StreamFormatInfo streamFormatInfo(const QHash<QString, StreamFormatInfo>& byCode, const QString& code)
{
    // value() returns a default row on a miss. Its kind is 0, which real rows use too, so test the
    // empty code or extension to recognise a miss.
    return byCode.value(code);
}
