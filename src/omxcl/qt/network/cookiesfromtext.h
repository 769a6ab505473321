#pragma once

#include <QList>
#include <QNetworkCookie>
#include <QString>

// Cookies written as "name=value" entries split by one separator character
// (a line feed in scripts and earlier parse results); only name and value.
// Reading stops at the first entry without "=", keeping the cookies before it.
QList<QNetworkCookie> cookiesFromText(const QString& text, QChar separator);
// The reverse: name "=" value of each cookie, joined by the separator.
QString cookiesToText(const QList<QNetworkCookie>& cookies, QChar separator);
