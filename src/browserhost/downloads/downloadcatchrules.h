#pragma once

#include <QString>
#include <QStringView>

// The rules by which the extension's settings leave a caught download to
// the browser: wildcard lists of extensions and of servers.
namespace DownloadCatchRules {

// Whole-text match; "?" is one character, "*" any run, but a final "*"
// needs at least one character.
bool matchesWildcard(QStringView text, QStringView pattern);
// Space-separated entries, ASCII case ignored; entries over 999 characters match nothing.
bool matchesAnyExtension(const QString& list, const QString& extension);
// As above, entries over 9999 characters; an entry also matches every name below it.
bool matchesAnyHost(const QString& list, const QString& host);
// The URL's own host, lower-cased; empty when it has none.
QString hostFromUrl(const QString& url);

} // namespace DownloadCatchRules
