/*
 * Turns raw header lines into a response head and answers from it what the size, ranges, entity
 * tag and login realm are. Lines come in through addLine, which stores names in lower case, so
 * lookups compare with lower-case literals. Content-Length and Content-Range are also parsed into
 * number fields on arrival, and resourceSize weighs those against the status. The free functions
 * convert HTTP dates and tell file-transfer URLs from web ones.
 */
#include "wwwresponsehead.h"

#include <QLocale>
#include <QRegularExpression>
#include <QStringList>
#include <QUrl>

bool parseContentRange(QByteArrayView value, qint64& first, qint64& last, qint64& total)
{
    first = last = total = -1;
    const QByteArrayView v = value.trimmed();
    // The size test comes first because first(5) needs at least five bytes.
    if (v.size() < 5 || QByteArrayView(v.first(5)).compare("bytes", Qt::CaseInsensitive) != 0)
        return false;
    const QByteArrayView rest = v.sliced(5).trimmed();
    const qsizetype slash = rest.indexOf('/');
    if (slash < 0)
        return false;
    const QByteArrayView range = rest.first(slash).trimmed();
    const QByteArrayView totalText = rest.sliced(slash + 1).trimmed();
    bool ok = true;
    if (totalText != "*") {
        total = totalText.toLongLong(&ok);
        if (!ok || total < 0)
            return false;
    }
    if (range == "*")
        return true;
    const qsizetype dash = range.indexOf('-');
    if (dash <= 0)
        return false;
    bool ok1 = false, ok2 = false;
    first = range.first(dash).toLongLong(&ok1);
    last = range.sliced(dash + 1).toLongLong(&ok2);
    // "0-99/100" passes, "0-100/100" does not, since last counts from 0. On failure here a total
    // already read is kept.
    if (!ok1 || !ok2 || first < 0 || last < first || (total >= 0 && last >= total)) {
        first = last = -1;
        return false;
    }
    return true;
}

QDateTime wwwHttpDate(QByteArrayView text)
{
    // Qt's RFC 2822 parser refuses the "GMT" that HTTP dates end with.
    QByteArray t = text.trimmed().toByteArray();
    if (t.endsWith(" GMT") || t.endsWith(" UTC"))
        t.replace(t.size() - 3, 3, "+0000");
    return QDateTime::fromString(QString::fromLatin1(t), Qt::RFC2822Date);
}

// The C locale keeps day and month names English in every user language. The time is converted to
// UTC first because GMT is written as fixed text.
QByteArray wwwHttpDateText(const QDateTime& time)
{
    // libcurl's own form of an FTP file's time, so that both read the same.
    return QLocale::c().toString(time.toUTC(), QStringLiteral("ddd, dd MMM yyyy hh:mm:ss 'GMT'")).toLatin1();
}

bool wwwIsFileTransferScheme(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    return scheme == QLatin1String("ftp") || scheme == QLatin1String("ftps") || scheme == QLatin1String("sftp");
}

bool wwwIsFileTransfer(const QUrl& url, const QString& proxyUrl)
{
    if (!wwwIsFileTransferScheme(url))
        return false;
    const bool httpProxy = proxyUrl.startsWith(QLatin1String("http://"), Qt::CaseInsensitive) ||
                           proxyUrl.startsWith(QLatin1String("https://"), Qt::CaseInsensitive);
    return !httpProxy || url.scheme().compare(QLatin1String("sftp"), Qt::CaseInsensitive) == 0;
}

// Read in place: a head of ten lines cost a score of copies per line, twice per small file.
void WwwResponseHead::addLine(QByteArrayView raw)
{
    const QByteArrayView line = raw.trimmed();
    if (line.isEmpty())
        return;
    if (line.startsWith("HTTP/")) {
        // Each status line drops what came before, so after a redirect or an interim answer only
        // the latest head remains.
        clear();
        // The second field between single spaces, as a split at each space reads it.
        const qsizetype space = line.indexOf(' ');
        if (space < 0)
            return;
        const qsizetype next = line.indexOf(' ', space + 1);
        // In "HTTP/1.1 206 Partial Content" the spaces are at 8 and 12, so 12 - 8 - 1 = 3
        // characters are read. Text that is no number gives 0.
        status = line.sliced(space + 1, (next < 0 ? line.size() : next) - space - 1).toInt();
        return;
    }
    const qsizetype colon = line.indexOf(':');
    if (colon <= 0)
        return;
    QByteArray name = line.first(colon).trimmed().toByteArray().toLower();
    const QByteArrayView value = line.sliced(colon + 1).trimmed();
    if (name == "content-length") {
        bool ok = false;
        const qint64 len = value.toLongLong(&ok);
        contentLength = ok && len >= 0 ? len : -1;
    } else if (name == "content-range") {
        qint64 a, b, t;
        // The result can be ignored because all three outputs are set to -1 before any early
        // return.
        parseContentRange(value, a, b, t);
        rangeFirst = a;
        rangeLast = b;
        rangeTotal = t;
    }
    headers.append({std::move(name), value.toByteArray()});
}

// The name must be given in lower case; of repeated headers the first one wins.
QByteArray WwwResponseHead::header(const QByteArray& name) const
{
    for (const auto& h : headers)
        if (h.first == name)
            return h.second;
    return {};
}

bool WwwResponseHead::isCompressed() const
{
    const QByteArray enc = header("content-encoding").toLower();
    return !enc.isEmpty() && enc != "identity";
}

qint64 WwwResponseHead::resourceSize() const
{
    if (rangeTotal >= 0)
        return rangeTotal;
    // The length of a 206 covers only the part sent, and that of a compressed answer counts
    // encoded bytes, so neither tells the size of the resource.
    if (status == 206 || isCompressed())
        return -1;
    return contentLength;
}

bool WwwResponseHead::acceptsRanges() const
{
    return status == 206 || header("accept-ranges").toLower().contains("bytes");
}

QByteArray WwwResponseHead::strongEtag() const
{
    const QByteArray etag = header("etag");
    return etag.startsWith("W/") ? QByteArray() : etag;
}

// Only a quoted realm in the first such header is found; otherwise the result is a null string.
QString WwwResponseHead::realm(bool proxy) const
{
    static const QRegularExpression re(QStringLiteral("realm=\"([^\"]*)\""), QRegularExpression::CaseInsensitiveOption);
    const auto m = re.match(QString::fromLatin1(header(proxy ? "proxy-authenticate" : "www-authenticate")));
    return m.hasMatch() ? m.captured(1) : QString();
}

QStringList WwwResponseHead::lines() const
{
    QStringList out;
    out << QStringLiteral("HTTP %1").arg(status);
    for (const auto& h : headers) {
        const bool secret = h.first == "set-cookie";
        out << QString::fromLatin1(h.first) + QStringLiteral(": ") +
                   (secret ? QStringLiteral("***") : QString::fromLatin1(h.second));
    }
    return out;
}
