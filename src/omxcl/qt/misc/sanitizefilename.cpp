#include "qt/misc/sanitizefilename.h"

#include <QRegularExpression>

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

    if (limitLength && result.size() >= 249) {
        const qsizetype excess = result.size() - 248;
        const qsizetype dot = result.indexOf(QLatin1Char('.'));
        const qsizetype end = dot < 0 ? result.size() : dot;
        const qsizetype from = std::max<qsizetype>(0, end - excess);
        result.remove(from, end - from);
        if (result.size() > 248)
            result.truncate(248);
    }
    return result;
}
