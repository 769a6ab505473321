/*
 * Tests a file extension or a host against a blank-separated list of wildcard patterns, where one
 * matching entry is enough. Both list functions lower the ASCII letters of text and pattern first,
 * because matchesWildcard() itself compares exactly.
 */
#include "downloadcatchrules.h"

#include <QUrl>

namespace DownloadCatchRules {

namespace {

constexpr qsizetype maxExtensionEntry = 999;
constexpr qsizetype maxHostEntry = 9999;

// Folds A to Z only; other letters keep their case and must match exactly.
QString asciiLower(QStringView text)
{
    QString out = text.toString();
    for (QChar& c : out) {
        if (c >= u'A' && c <= u'Z')
            c = QChar(c.unicode() + (u'a' - u'A'));
    }
    return out;
}

} // namespace

bool matchesWildcard(QStringView text, QStringView pattern)
{
    // Backtracks to the last "*" only, so the cost stays within the product
    // of the two lengths however many stars the pattern holds.
    const qsizetype n = text.size();
    const qsizetype m = pattern.size();
    qsizetype t = 0;
    qsizetype p = 0;
    qsizetype starP = -1;
    qsizetype starT = 0;
    while (t < n) {
        // Tested before the literal comparison, so a "*" in the text cannot use up the pattern's
        // star as a plain character.
        if (p < m && pattern[p] == u'*') {
            if (p == m - 1)
                return true;
            starP = p++;
            starT = t;
            continue;
        }
        if (p < m && (pattern[p] == u'?' || pattern[p] == text[t])) {
            ++t;
            ++p;
            continue;
        }
        if (starP < 0)
            return false;
        // On a mismatch the last star takes one more character. For "aab" and "*ab" the first try
        // fails at the second "a"; the retry from there matches.
        p = starP + 1;
        t = ++starT;
    }
    return p == m;
}

bool matchesAnyExtension(const QString& list, const QString& extension)
{
    if (list.isEmpty())
        return false;
    const QString ext = asciiLower(extension);
    for (QStringView entry : QStringView(list).split(u' ')) {
        // Overlong entries are skipped, not shortened.
        if (entry.size() > maxExtensionEntry)
            continue;
        if (matchesWildcard(ext, asciiLower(entry)))
            return true;
    }
    return false;
}

bool matchesAnyHost(const QString& list, const QString& host)
{
    if (host.isEmpty() || list.isEmpty())
        return false;
    const QString name = asciiLower(host);
    for (QStringView entry : QStringView(list).split(u' ')) {
        if (entry.size() > maxHostEntry)
            continue;
        const QString pattern = asciiLower(entry);
        if (matchesWildcard(name, pattern) || matchesWildcard(name, QStringLiteral("*.") + pattern))
            return true;
    }
    return false;
}

QString hostFromUrl(const QString& url)
{
    // A URL without a host gives an empty string, which matchesAnyHost() never matches.
    return QUrl(url, QUrl::TolerantMode).host().toLower();
}

} // namespace DownloadCatchRules
