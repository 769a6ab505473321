#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

// File names that servers and URLs suggest, made safe to join to a download folder.
namespace WwwFileName {

// "filename*" (RFC 5987, UTF-8 or ISO-8859-1) first, then "filename"; empty when none.
QString fromContentDisposition(const QByteArray& value);
// The last non-empty path segment, percent-decoded as UTF-8.
QString fromUrl(const QUrl& url);
// One plain name: no folder parts, no "." or "..", no control or reserved
// characters, not too long; empty when nothing usable is left.
QString sanitize(const QString& name);
// The first usable of: Content-Disposition, URL, "index.html"; a name without
// an extension gets the content type's usual one.
QString choose(const QByteArray& contentDisposition, const QUrl& url, const QByteArray& contentType = {});

} // namespace WwwFileName
