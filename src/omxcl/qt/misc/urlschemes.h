#pragma once

#include <QStringList>
#include <QUrl>

// The schemes that web downloads fetch; every check of "is this a web URL" and
// every list handed to the transfer library come from here.
const QStringList& wwwSchemes();

// The URL is valid and its lower-cased scheme is one of wwwSchemes().
bool hasWwwScheme(const QUrl& url);
// The same answer as hasWwwScheme, with http and https tried first.
bool isWwwUrl(const QUrl& url);
// Valid and with a scheme.
bool isValidAbsoluteUrl(const QUrl& url);
// Valid, absolute, and the scheme as written is "http" or "https".
bool isHttpUrl(const QUrl& url);
bool isHttpsUrl(const QUrl& url);
// A copy whose query is the old one, fully encoded, then "&" when it was not
// empty, then text.
QUrl appendUrlQuery(const QUrl& url, const QString& text, QUrl::ParsingMode mode = QUrl::TolerantMode);
