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

// The value of a character that isDigit() accepts; ASCII needs no look-up.
int digitOf(QChar c)
{
    const char16_t u = c.unicode();
    return u < 0x80 ? int(u - '0') : c.digitValue();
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
    while (i < a.size() && digitOf(a[i]) == 0)
        ++i;
    qsizetype j = 0;
    while (j < b.size() && digitOf(b[j]) == 0)
        ++j;
    a = a.mid(i);
    b = b.mid(j);
    if (a.size() != b.size())
        return a.size() < b.size() ? -1 : 1;
    for (qsizetype k = 0; k < a.size(); ++k) {
        const int x = digitOf(a[k]);
        const int y = digitOf(b[k]);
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

namespace {

// Big-endian, so that byte order is number order.
char* writeKeyUnit(char* to, quint32 unit)
{
    to[0] = char(unit >> 24);
    to[1] = char(unit >> 16);
    to[2] = char(unit >> 8);
    to[3] = char(unit);
    return to + 4;
}

} // namespace

bool appendNaturalSortKey(QStringView s, QByteArray& key)
{
    // Units: 0 ends the text (before anything, as a shorter text goes first),
    // 1 starts a digit run (digits go before other characters) followed by
    // the run's length without leading zeros and its digits, eight to a
    // unit, four bits each (two runs of one length fill their units alike);
    // any other character is its lower case and then itself, plus 2. A
    // one-digit run takes three units: no text takes more than three per
    // character.
    const qsizetype start = key.size();
    key.resize(start + 4 * (3 * s.size() + 1));
    char* const begin = key.data() + start;
    char* to = begin;
    qsizetype i = 0;
    while (i < s.size()) {
        const QChar c = s[i];
        if (c.isDigit()) {
            const qsizetype end = digitRunEnd(s, i);
            while (i < end && digitOf(s[i]) == 0)
                ++i;
            to = writeKeyUnit(to, 1);
            to = writeKeyUnit(to, quint32(end - i));
            while (i < end) {
                quint32 unit = 0;
                for (int k = 0; k < 8; ++k) {
                    unit <<= 4;
                    if (i < end)
                        unit |= quint32(digitOf(s[i++]));
                }
                to = writeKeyUnit(to, unit);
            }
            continue;
        }
        const quint64 unit = ((quint64(lowerCase(c).unicode()) << 16) | c.unicode()) + 2;
        if (unit > 0xFFFFFFFFu) {
            key.truncate(start);
            return false;
        }
        to = writeKeyUnit(to, quint32(unit));
        ++i;
    }
    to = writeKeyUnit(to, 0);
    key.truncate(start + (to - begin));
    return true;
}
