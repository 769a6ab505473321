#include "qt/misc/sanitizefilename.h"

#include <QRegularExpression>

namespace {

constexpr qsizetype kMaxNameBytes = 248;

qsizetype utf8Size(QStringView text)
{
    return text.toUtf8().size();
}

// The UTF-16 units of the character that ends at position end (2 for a surrogate pair).
qsizetype charBefore(const QString& text, qsizetype end)
{
    return end >= 2 && text.at(end - 1).isLowSurrogate() && text.at(end - 2).isHighSurrogate() ? 2 : 1;
}

} // namespace

QString sanitizeFileName(const QString& text, bool limitLength, const QString& replacement)
{
    if (text.isEmpty())
        return text;

    // NUL is the one character besides "/" that Linux itself refuses.
    static const QRegularExpression badChars(QStringLiteral("[/\\\\?<>:*|\"\\n\\x{0000}]+"));
    static const QRegularExpression deviceName(QStringLiteral("^(com\\d{1}|lpt\\d{1}|con|nul|prn)$"),
                                               QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression trailing(QStringLiteral("([ .]+)$"));

    QString result = text;
    result.replace(badChars, replacement);
    if (deviceName.match(result).hasMatch())
        result = replacement;
    result.remove(trailing);

    // Linux limits a name to 255 bytes, not characters: a long title in another
    // script is cut by its UTF-8 size, whole characters at a time.
    if (limitLength && utf8Size(result) > kMaxNameBytes) {
        qsizetype excess = utf8Size(result) - kMaxNameBytes;
        const qsizetype dot = result.indexOf(QLatin1Char('.'));
        const qsizetype end = dot < 0 ? result.size() : dot;
        qsizetype from = end;
        while (from > 0 && excess > 0) {
            const qsizetype n = charBefore(result, from);
            excess -= utf8Size(QStringView(result).mid(from - n, n));
            from -= n;
        }
        result.remove(from, end - from);
        while (utf8Size(result) > kMaxNameBytes)
            result.chop(charBefore(result, result.size()));
    }
    return result;
}
