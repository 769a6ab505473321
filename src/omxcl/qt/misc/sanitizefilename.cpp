/*
 * Turns outside text into file names and paths by replacing a set of characters and device names,
 * and cuts long names to a byte limit. sanitizeFileName() handles one name; sanitizeFilePath()
 * applies it to each part of a path and keeps the parts that exist as folders. The cutting helpers
 * measure in UTF-8 and do not split surrogate pairs.
 */
#include "qt/misc/sanitizefilename.h"

#include <QFileInfo>
#include <QRegularExpression>

namespace {

constexpr qsizetype kMaxNameBytes = 248;

// The UTF-16 units of the character that ends at position end (2 for a surrogate pair).
qsizetype charBefore(const QString& text, qsizetype end)
{
    return end >= 2 && text.at(end - 1).isLowSurrogate() && text.at(end - 2).isHighSurrogate() ? 2 : 1;
}

} // namespace

qsizetype utf8FileNameSize(QStringView text)
{
    return text.toUtf8().size();
}

// May remove more than asked: in "abé.txt" with end 3 and bytes 1, the two-byte "é" goes whole and
// 2 is returned.
qsizetype removeUtf8BytesBefore(QString& text, qsizetype end, qsizetype bytes)
{
    qsizetype from = end;
    while (from > 0 && bytes > 0) {
        const qsizetype n = charBefore(text, from);
        bytes -= utf8FileNameSize(QStringView(text).mid(from - n, n));
        from -= n;
    }
    text.remove(from, end - from);
    return from;
}

void chopToUtf8Size(QString& text, qsizetype maxBytes)
{
    while (!text.isEmpty() && utf8FileNameSize(text) > maxBytes)
        text.chop(charBefore(text, text.size()));
}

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
    // A run of bad characters becomes one replacement: "a<>b" gives "a_b".
    result.replace(badChars, replacement);
    if (deviceName.match(result).hasMatch())
        result = replacement;
    // Runs after the replacements, and a name made only of dots and spaces comes out empty.
    result.remove(trailing);

    // Linux limits a name to 255 bytes, not characters: a long title in another
    // script is cut by its UTF-8 size, whole characters at a time.
    if (limitLength && utf8FileNameSize(result) > kMaxNameBytes) {
        const qsizetype dot = result.indexOf(QLatin1Char('.'));
        // Cuts just before the first dot to keep what follows it: 300 letters "a" plus ".mp4" are
        // 304 bytes, so 56 letters go. If the text before the dot is too short for that, the next
        // line chops the end as well.
        removeUtf8BytesBefore(result, dot < 0 ? result.size() : dot, utf8FileNameSize(result) - kMaxNameBytes);
        chopToUtf8Size(result, kMaxNameBytes);
    }
    return result;
}

QString sanitizeFilePath(const QString& path, bool limitLength, const QString& replacement, const QString& baseFolder)
{
    QString unified = path;
    unified.replace(QLatin1Char('\\'), QLatin1Char('/'));
    const QStringList parts = unified.split(QLatin1Char('/'));
    // The first part is then empty and stays so, which brings the leading "/" back when the parts
    // are joined.
    const bool absolute = unified.startsWith(QLatin1Char('/'));
    static const QRegularExpression drive(QStringLiteral("^[A-Za-z]:$"));

    QStringList result;
    bool changed = false;
    for (qsizetype i = 0; i < parts.size(); ++i) {
        const QString& part = parts.at(i);
        const QString clean = sanitizeFileName(part, limitLength, replacement);
        bool keep = clean == part || (i == 0 && drive.match(part).hasMatch());
        if (!keep && part != QLatin1String(".") && part != QLatin1String("..")) {
            // Earlier parts are taken in their final form, so a folder below a cleaned part is
            // looked up under the cleaned name.
            const QString sofar = QStringList(result + QStringList{part}).join(QLatin1Char('/'));
            if (absolute)
                keep = QFileInfo(sofar).isDir();
            else if (!baseFolder.isEmpty())
                keep = QFileInfo(baseFolder + QLatin1Char('/') + sofar).isDir();
        }
        result.append(keep ? part : clean);
        changed = changed || !keep;
    }
    return changed ? result.join(QLatin1Char('/')) : path;
}
