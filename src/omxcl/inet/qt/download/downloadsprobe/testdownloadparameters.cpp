/*
 * Turns the query of a test URL into sizes, speeds and an interval, rejecting the whole URL at the
 * first bad part. Amounts and intervals share one path: the last character selects a factor, and
 * the remaining digits are parsed and multiplied with an overflow check. Results are gathered in a
 * local object and copied out only after the combined check passes.
 */
#include "testdownloadparameters.h"

#include <QStringList>
#include <climits>

namespace {

bool parseScaled(QString text, qint64 factor, qint64& value)
{
    bool ok = false;
    const qint64 number = text.toLongLong(&ok, 10);
    if (!ok)
        return false;
    qint64 product = 0;
    // For example, 8589934592 times 1073741824 is 2^63, one above the largest qint64, so it's
    // refused here.
    if (__builtin_mul_overflow(number, factor, &product))
        return false;
    value = product;
    return true;
}

qint64 suffixFactor(QChar c, const char* letters, const qint64* factors)
{
    for (int i = 0; letters[i]; ++i) {
        if (c == QLatin1Char(letters[i]))
            return factors[i];
    }
    return 0;
}

} // namespace

AbstractError testDownloadError(int code, int line)
{
    // `line` is a fixed tag that tests compare, so a failure must keep its number.
    return AbstractError(code, "GenericError", "testdownload," + std::to_string(line));
}

bool TestDownloadParameters::parseAmount(const QString& text, qint64& value)
{
    static const qint64 factors[] = {1024, 1024, 1048576, 1048576, 1073741824, 1073741824};
    // back() needs a non-empty string; an empty text gets factor 0 and then fails in parseScaled.
    const qint64 factor = text.isEmpty() ? 0 : suffixFactor(text.back(), "kKmMgG", factors);
    // Only one suffix is removed: "1kk" leaves "1k" and "k" leaves nothing, and neither is a
    // number.
    if (factor)
        return parseScaled(text.chopped(1), factor, value);
    return parseScaled(text, 1, value);
}

bool TestDownloadParameters::parseInterval(const QString& text, int& value)
{
    static const qint64 factors[] = {1, 60, 3600};
    const qint64 factor = text.isEmpty() ? 0 : suffixFactor(text.back(), "smh", factors);
    qint64 seconds = 0;
    if (!parseScaled(factor ? text.chopped(1) : text, factor ? factor : 1, seconds))
        return false;
    // "600000h" fits qint64 as 2160000000 but exceeds the int limit of 2147483647.
    if (seconds < INT_MIN || seconds > INT_MAX)
        return false;
    value = int(seconds);
    return true;
}

AbstractError TestDownloadParameters::parse(const QUrl& url, TestDownloadParameters& out)
{
    if (url.host() != QLatin1String("dsd"))
        return testDownloadError(7, 388);
    const QString query = url.query(QUrl::FullyDecoded);
    if (query.isEmpty())
        return testDownloadError(7, 392);

    TestDownloadParameters params;
    // split keeps empty parts, so "size=1&&from=2" or a trailing "&" fails the pair check below. A
    // repeated key overwrites the earlier value.
    for (const QString& part : query.split(QLatin1Char('&'))) {
        const QStringList pair = part.split(QLatin1Char('='));
        if (pair.size() != 2)
            return testDownloadError(7, 400);
        const QString& key = pair.at(0);
        const QString& value = pair.at(1);
        if (key == QLatin1String("size")) {
            if (!parseAmount(value, params.size))
                return testDownloadError(7, 408);
        } else if (key == QLatin1String("from")) {
            if (!parseAmount(value, params.from))
                return testDownloadError(7, 413);
        } else if (key == QLatin1String("to")) {
            if (!parseAmount(value, params.to))
                return testDownloadError(7, 418);
        } else if (key == QLatin1String("interval")) {
            if (!parseInterval(value, params.interval))
                return testDownloadError(7, 423);
        } else {
            return testDownloadError(7, 427);
        }
    }
    // Set first because isValid() requires it.
    params.kind = 1;
    if (!params.isValid())
        return testDownloadError(7, 432);
    out = params;
    return {};
}
