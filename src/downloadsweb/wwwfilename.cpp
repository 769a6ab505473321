/*
 * Derives a file name from a Content-Disposition header, a URL and a content type. choose() tries
 * the header first, then the URL, and falls back to a fixed name when sanitize() leaves nothing of
 * either. Both sources are decoded before sanitize() sees them, so a percent-encoded slash is
 * treated like a plain one.
 */
#include "wwwfilename.h"

#include "qt/misc/sanitizefilename.h"

#include <QMimeDatabase>
#include <QRegularExpression>
#include <QStringConverter>

namespace {

// In UTF-8 bytes, below the 255 that common Linux file systems allow for a name.
constexpr qsizetype kMaxNameBytes = 200;

QString decodeText(const QByteArray& bytes, bool latin1)
{
    if (latin1)
        return QString::fromLatin1(bytes);
    auto decoder = QStringDecoder(QStringDecoder::Utf8);
    const QString text = decoder(bytes);
    // Latin-1 gives every byte a character, so bytes that are not valid UTF-8 still yield a name:
    // a lone E9 becomes an accented e.
    return decoder.hasError() ? QString::fromLatin1(bytes) : text;
}

// Splits "a=b; c=\"d\"" into parameters, honouring quotes.
QList<QPair<QByteArray, QByteArray>> params(const QByteArray& value)
{
    // For attachment; filename="a;b.txt" this gives "attachment" with an empty value, then
    // "filename" with a;b.txt, since a semicolon inside quotes does not split.
    QList<QPair<QByteArray, QByteArray>> out;
    int i = 0;
    const int n = value.size();
    while (i < n) {
        while (i < n && (value[i] == ';' || value[i] == ' ' || value[i] == '\t'))
            ++i;
        int start = i;
        while (i < n && value[i] != '=' && value[i] != ';')
            ++i;
        const QByteArray name = value.mid(start, i - start).trimmed().toLower();
        QByteArray val;
        if (i < n && value[i] == '=') {
            ++i;
            while (i < n && value[i] == ' ')
                ++i;
            if (i < n && value[i] == '"') {
                ++i;
                while (i < n && value[i] != '"') {
                    // Skips the backslash so that the next character is taken as it is; an escaped
                    // quote then does not end the value.
                    if (value[i] == '\\' && i + 1 < n)
                        ++i;
                    val.append(value[i++]);
                }
                // Steps over the closing quote. Without one, i ends at n + 1, which the i < n
                // tests still stop at.
                ++i;
            } else {
                start = i;
                while (i < n && value[i] != ';')
                    ++i;
                val = value.mid(start, i - start).trimmed();
            }
        }
        if (!name.isEmpty())
            out.append({name, val});
    }
    return out;
}

} // namespace

namespace WwwFileName {

QString fromContentDisposition(const QByteArray& value)
{
    QString plain;
    for (const auto& p : params(value)) {
        if (p.first == "filename*") {
            // The form is charset'language'text: in UTF-8'en'a%20b.txt the quotes are at 5 and 8,
            // and the text from 9 decodes to "a b.txt". With fewer than two quotes the parameter
            // is skipped, and a plain "filename" can still serve.
            const int q1 = p.second.indexOf('\'');
            const int q2 = q1 < 0 ? -1 : p.second.indexOf('\'', q1 + 1);
            if (q2 < 0)
                continue;
            const QByteArray charset = p.second.left(q1).toLower();
            const QByteArray bytes = QByteArray::fromPercentEncoding(p.second.mid(q2 + 1));
            const QString name = decodeText(bytes, charset == "iso-8859-1" || charset == "latin1");
            // Returning here lets this form win even when "filename" came before it.
            if (!name.isEmpty())
                return name;
        } else if (p.first == "filename" && plain.isEmpty()) {
            // The first non-empty one is kept, and the loop goes on because "filename*" may
            // follow.
            plain = decodeText(p.second, false);
        }
    }
    return plain;
}

QString fromUrl(const QUrl& url)
{
    // Split while still encoded, so %2F does not count as a separator: /a/b%2Fc.txt gives
    // "b/c.txt", which sanitize() then cuts to "c.txt".
    const QByteArray path = url.path(QUrl::FullyEncoded).toLatin1();
    const QList<QByteArray> segments = path.split('/');
    for (auto it = segments.crbegin(); it != segments.crend(); ++it) {
        if (it->isEmpty())
            continue;
        return decodeText(QByteArray::fromPercentEncoding(*it), false);
    }
    return {};
}

QString sanitize(const QString& name)
{
    // A name that names folders keeps only its last part.
    QString n = name;
    n.replace(QLatin1Char('\\'), QLatin1Char('/'));
    // A name ending in a slash becomes empty here, and choose() moves on to its next source.
    n = n.section(QLatin1Char('/'), -1);
    QString out;
    out.reserve(n.size());
    for (const QChar c : std::as_const(n)) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f || QStringLiteral("<>:\"|?*").contains(c))
            out.append(QLatin1Char('_'));
        else
            out.append(c);
    }
    // Leading dots would hide the file or make "..".
    while (!out.isEmpty() && (out.front() == QLatin1Char('.') || out.front().isSpace()))
        out.remove(0, 1);
    while (!out.isEmpty() && (out.back() == QLatin1Char('.') || out.back().isSpace()))
        out.chop(1);
    // Linux counts a name's bytes, not its characters; room is left for the partial suffix.
    if (utf8FileNameSize(out) > kMaxNameBytes) {
        const int dot = out.lastIndexOf(QLatin1Char('.'));
        // An ending counts as an extension up to 16 characters, dot included. With 300 ASCII
        // letters and ".zip", the stem is cut to 196 bytes and the extension survives.
        const QString ext = dot > 0 && out.size() - dot <= 16 ? out.mid(dot) : QString();
        QString stem = out.left(out.size() - ext.size());
        chopToUtf8Size(stem, kMaxNameBytes - utf8FileNameSize(ext));
        out = stem + ext;
    }
    return out;
}

QString choose(const QByteArray& contentDisposition, const QUrl& url, const QByteArray& contentType)
{
    QString name = sanitize(fromContentDisposition(contentDisposition));
    if (name.isEmpty())
        name = sanitize(fromUrl(url));
    if (name.isEmpty())
        return QStringLiteral("index.html");
    // Drops parameters: "text/html; charset=utf-8" becomes "text/html".
    const QString media = QString::fromLatin1(contentType).section(QLatin1Char(';'), 0, 0).trimmed().toLower();
    // Any dot counts as an extension already present; "report" sent as application/pdf becomes
    // "report.pdf".
    if (!name.contains(QLatin1Char('.')) && !media.isEmpty()) {
        const QMimeType type = QMimeDatabase().mimeTypeForName(media);
        if (type.isValid() && !type.preferredSuffix().isEmpty())
            name += QLatin1Char('.') + type.preferredSuffix();
    }
    return name;
}

} // namespace WwwFileName
