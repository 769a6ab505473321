#include "qtapplogredactor.h"

#include <QRegularExpression>

namespace {

// The cheap test first: most lines hold none of these.
bool mayHoldSecret(const QString& line)
{
    if (line.contains(QLatin1String("://")) && line.contains(QLatin1Char('@')))
        return true;
    for (const char* word : {"auth", "cookie", "pwd", "pass", "cipherkey"})
        if (line.contains(QLatin1String(word), Qt::CaseInsensitive))
            return true;
    return false;
}

} // namespace

QString QtAppLogRedactor::redacted(const QString& line)
{
    if (!mayHoldSecret(line))
        return line;
    // scheme://user:password@host: everything before the "@" of the authority.
    static const QRegularExpression userInfo(QStringLiteral("([A-Za-z][A-Za-z0-9+.-]*://)[^/?#\\s@]+@"));
    // A header's value runs to the end of its line, whatever it holds.
    static const QRegularExpression header(
        QStringLiteral("\\b((?:proxy-)?authorization|set-cookie|cookie)([\"']?\\s*[:=]\\s*)[^\\r\\n]*"),
        QRegularExpression::CaseInsensitiveOption);
    // Settings and fields named as secrets: ...Pwd, ...Password, ...CipherKey.
    static const QRegularExpression secretField(
        QStringLiteral("\\b(\\w*(?:pwd|passwd|password|cipherkey))([\"']?\\s*[:=]\\s*)(\"[^\"]*\"[^\\s,;&}\\]]*|'[^']*'[^\\s,;&}\\]]*|[^\\s,;&}\\]]+)"),
        QRegularExpression::CaseInsensitiveOption);
    const QString mask = QString::fromLatin1(Mask);
    QString text = line;
    text.replace(userInfo, QStringLiteral("\\1") + mask + QLatin1Char('@'));
    text.replace(header, QStringLiteral("\\1\\2") + mask);
    text.replace(secretField, QStringLiteral("\\1\\2") + mask);
    return text;
}
