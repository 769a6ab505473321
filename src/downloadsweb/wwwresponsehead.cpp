#include "wwwresponsehead.h"

#include <QRegularExpression>
#include <QStringList>

bool parseContentRange(const QByteArray& value, qint64& first, qint64& last, qint64& total)
{
    first = last = total = -1;
    const QByteArray v = value.trimmed();
    if (!v.toLower().startsWith("bytes"))
        return false;
    const QByteArray rest = v.mid(5).trimmed();
    const int slash = rest.indexOf('/');
    if (slash < 0)
        return false;
    const QByteArray range = rest.left(slash).trimmed();
    const QByteArray totalText = rest.mid(slash + 1).trimmed();
    bool ok = true;
    if (totalText != "*") {
        total = totalText.toLongLong(&ok);
        if (!ok || total < 0)
            return false;
    }
    if (range == "*")
        return true;
    const int dash = range.indexOf('-');
    if (dash <= 0)
        return false;
    bool ok1 = false, ok2 = false;
    first = range.left(dash).toLongLong(&ok1);
    last = range.mid(dash + 1).toLongLong(&ok2);
    if (!ok1 || !ok2 || first < 0 || last < first || (total >= 0 && last >= total)) {
        first = last = -1;
        return false;
    }
    return true;
}

void WwwResponseHead::addLine(const QByteArray& raw)
{
    const QByteArray line = raw.trimmed();
    if (line.isEmpty())
        return;
    if (line.startsWith("HTTP/")) {
        clear();
        const QList<QByteArray> parts = line.split(' ');
        status = parts.size() > 1 ? parts.at(1).toInt() : 0;
        return;
    }
    const int colon = line.indexOf(':');
    if (colon <= 0)
        return;
    const QByteArray name = line.left(colon).trimmed().toLower();
    const QByteArray value = line.mid(colon + 1).trimmed();
    headers.append({name, value});
    if (name == "content-length") {
        bool ok = false;
        const qint64 len = value.toLongLong(&ok);
        contentLength = ok && len >= 0 ? len : -1;
    } else if (name == "content-range") {
        qint64 a, b, t;
        parseContentRange(value, a, b, t);
        rangeFirst = a;
        rangeLast = b;
        rangeTotal = t;
    }
}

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
