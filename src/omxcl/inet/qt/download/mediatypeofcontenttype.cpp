#include "inet/qt/download/mediatypeofcontenttype.h"

namespace {

bool isAsciiBlank(QChar c)
{
    return c == QLatin1Char(' ') || (c >= QLatin1Char('\t') && c <= QLatin1Char('\r'));
}

} // namespace

QString mediaTypeOfContentType(const QString& contentType)
{
    // By hand: a pattern compiled per call was a good part of each finished
    // download's checks, and one shared across threads compiles lazily.
    qsizetype i = 0;
    const qsizetype size = contentType.size();
    while (i < size && isAsciiBlank(contentType.at(i)))
        ++i;
    const qsizetype start = i;
    while (i < size && contentType.at(i) != QLatin1Char(';') && !isAsciiBlank(contentType.at(i)))
        ++i;
    return contentType.mid(start, i - start).trimmed();
}
