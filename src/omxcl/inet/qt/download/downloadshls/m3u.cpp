/*
 * Cuts playlist text into lines in one pass and keeps each tag or URI line as its own item, in the
 * order read.
 */
#include "m3u.h"

#include "app/qt/abstracterror.h"

namespace {

bool isLineEnd(QChar c)
{
    return c == QLatin1Char('\r') || c == QLatin1Char('\n');
}

} // namespace

M3U M3U::parse(const QString& text, AbstractError* error)
{
    if (error)
        *error = AbstractError();
    M3U result;
    const qsizetype size = text.size();
    qsizetype pos = 0;
    while (pos < size) {
        qsizetype end = pos;
        while (end < size && !isLineEnd(text[end]))
            ++end;
        if (end > pos) {
            const QStringView line = QStringView(text).mid(pos, end - pos);
            if (line.startsWith(QLatin1String("#EXT")))
                result.items.append({M3UItem::Tag, line.toString()});
            else if (!line.startsWith(QLatin1Char('#')))
                result.items.append({M3UItem::Uri, line.toString()});
        }
        pos = end;
        // Skips a whole run of CR and LF, so "\r\n" counts as one break and "a\n\nb" gives two
        // items, not three.
        while (pos < size && isLineEnd(text[pos]))
            ++pos;
    }
    return result;
}
