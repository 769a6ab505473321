/*
 * Converts between cookie lists and separated text, in UTF-8 both ways.
 */
#include "cookiesfromtext.h"

QList<QNetworkCookie> cookiesFromText(const QString& text, QChar separator)
{
    QList<QNetworkCookie> cookies;
    if (text.isEmpty())
        return cookies;
    for (const QStringView part : QStringView(text).split(separator, Qt::SkipEmptyParts)) {
        const QStringView entry = part.trimmed();
        // The first "=" splits the entry, so "a=b=c" gives name "a" and value "b=c".
        const qsizetype eq = entry.indexOf(QLatin1Char('='));
        if (eq < 0)
            break;
        cookies.append(QNetworkCookie(entry.left(eq).toUtf8(), entry.mid(eq + 1).toUtf8()));
    }
    return cookies;
}

QString cookiesToText(const QList<QNetworkCookie>& cookies, QChar separator)
{
    QString text;
    for (const QNetworkCookie& cookie : cookies) {
        // Each written cookie adds at least "=", so empty text reliably marks the first one.
        if (!text.isEmpty())
            text += separator;
        text += QString::fromUtf8(cookie.name()) + QLatin1Char('=') + QString::fromUtf8(cookie.value());
    }
    return text;
}
