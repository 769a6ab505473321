#include "qt/misc/naturalcompare.h"

namespace {

// Most names are ASCII: their lower case needs no look-up in Unicode's tables.
QChar lowerCase(QChar c)
{
    const char16_t u = c.unicode();
    if (u < 0x80)
        return (u >= 'A' && u <= 'Z') ? QChar(char16_t(u + ('a' - 'A'))) : c;
    return c.toLower();
}

qsizetype digitRunEnd(QStringView s, qsizetype from)
{
    while (from < s.size() && s[from].isDigit())
        ++from;
    return from;
}

// Runs of any length compare by value without being converted to a number,
// which would overflow past 19 digits: leading zeros do not count, a longer
// run is larger, runs of one length compare digit by digit.
int compareDigitRuns(QStringView a, QStringView b)
{
    qsizetype i = 0;
    while (i < a.size() && a[i].digitValue() == 0)
        ++i;
    qsizetype j = 0;
    while (j < b.size() && b[j].digitValue() == 0)
        ++j;
    a = a.mid(i);
    b = b.mid(j);
    if (a.size() != b.size())
        return a.size() < b.size() ? -1 : 1;
    for (qsizetype k = 0; k < a.size(); ++k) {
        const int x = a[k].digitValue();
        const int y = b[k].digitValue();
        if (x != y)
            return x < y ? -1 : 1;
    }
    return 0;
}

} // namespace

int naturalCompare(QStringView a, QStringView b, bool caseInsensitive)
{
    qsizetype i = 0;
    qsizetype j = 0;
    while (i < a.size() && j < b.size()) {
        QChar x = a[i];
        QChar y = b[j];
        const bool xDigit = x.isDigit();
        const bool yDigit = y.isDigit();
        if (xDigit != yDigit)
            return xDigit ? -1 : 1;
        if (xDigit) {
            const qsizetype iEnd = digitRunEnd(a, i);
            const qsizetype jEnd = digitRunEnd(b, j);
            const int result = compareDigitRuns(a.sliced(i, iEnd - i), b.sliced(j, jEnd - j));
            if (result != 0)
                return result;
            i = iEnd;
            j = jEnd;
            continue;
        }
        if (caseInsensitive) {
            const QChar lx = lowerCase(x);
            const QChar ly = lowerCase(y);
            if (lx != ly) {
                x = lx;
                y = ly;
            }
        }
        if (x != y)
            return x.unicode() < y.unicode() ? -1 : 1;
        ++i;
        ++j;
    }
    if (j < b.size())
        return -1;
    if (i < a.size())
        return 1;
    return 0;
}
