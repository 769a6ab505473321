// The web module's view of a server's answer: raw header lines as libcurl
// hands them over (several heads after redirects), Content-Range and the file
// name that Content-Disposition, the URL and the content type suggest, and the
// media type of the content type.
#include <QUrl>

#include "fuzzsupport.h"
#include "inet/qt/download/mediatypeofcontenttype.h"
#include "wwwfilename.h"
#include "wwwresponsehead.h"

namespace {
// What every name given to the download folder must be.
void checkSafeName(const QString& name)
{
    if (name.isEmpty())
        return;
    if (name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\')) || name.startsWith(QLatin1Char('.')))
        __builtin_trap();
    for (const QChar c : name) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            __builtin_trap();
    }
    if (name.toUtf8().size() > 255)
        __builtin_trap();
}
} // namespace

VLT_FUZZ_INITIALIZE_WITH_APP()

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    WwwResponseHead head;
    qsizetype at = 0;
    while (at < bytes.size()) {
        qsizetype end = bytes.indexOf('\n', at);
        end = end < 0 ? bytes.size() : end + 1;
        const QByteArray line = bytes.mid(at, end - at);
        at = end;
        if (!line.trimmed().isEmpty())
            head.addLine(line);
    }
    head.isSuccess();
    head.isRedirect();
    head.isCompressed();
    head.resourceSize();
    head.acceptsRanges();
    head.strongEtag();
    head.realm(false);
    head.realm(true);
    head.lines();

    qint64 first = 0, last = 0, total = 0;
    if (parseContentRange(head.header("content-range"), first, last, total)) {
        // A range that parses is a range: first <= last, inside the total when known.
        if (first >= 0 && (last < first || (total >= 0 && last >= total)))
            __builtin_trap();
    }
    parseContentRange(bytes, first, last, total);

    // The media type is one word of the content type: no parameters, no blanks.
    const QString contentType = QString::fromUtf8(head.header("content-type"));
    const QString mediaType = mediaTypeOfContentType(contentType);
    if (!contentType.contains(mediaType) || mediaType.contains(QLatin1Char(';')) || mediaType.contains(QLatin1Char(' ')))
        __builtin_trap();

    const QByteArray disposition = head.header("content-disposition");
    const QUrl location = QUrl::fromEncoded(head.header("location"));
    checkSafeName(WwwFileName::fromContentDisposition(disposition).isEmpty()
                      ? QString()
                      : WwwFileName::sanitize(WwwFileName::fromContentDisposition(disposition)));
    checkSafeName(WwwFileName::sanitize(WwwFileName::fromUrl(location)));
    checkSafeName(WwwFileName::choose(disposition, location, head.header("content-type")));
    checkSafeName(WwwFileName::choose(bytes, QUrl::fromEncoded(bytes), bytes));
    checkSafeName(WwwFileName::sanitize(QString::fromUtf8(bytes)));
    return 0;
}
