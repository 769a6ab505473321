// The URL columns of a downloads database read back at start (a file the user
// may copy in from elsewhere), one text a line: a row's URL is kept as its
// text and parsed when read, and must read as the URL its whole text parses
// to; the same URL set from its parsed form must read the same again.
#include "data/qt/qtcompacturl.h"
#include "fuzzsupport.h"

#include <QStringList>

VLT_FUZZ_INITIALIZE_WITH_APP()

static bool sameUrl(const QUrl& a, const QUrl& b)
{
    return a == b && a.isValid() == b.isValid() && a.toString(QUrl::FullyEncoded) == b.toString(QUrl::FullyEncoded)
        && a.hasQuery() == b.hasQuery() && a.hasFragment() == b.hasFragment() && a.path() == b.path()
        && a.host() == b.host() && a.isEmpty() == b.isEmpty();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString input = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    for (const QString& text : input.split(QLatin1Char('\n'))) {
        const QtCompactUrl loaded = QtCompactUrl::fromTolerantText(text);
        const QUrl parsed = text.isEmpty() ? QUrl() : QUrl(text, QUrl::TolerantMode);
        const QtCompactUrl set(parsed);
        if (!sameUrl(loaded.toUrl(), parsed) || !sameUrl(set.toUrl(), parsed) || !(loaded == set)
            || loaded.isEmpty() != parsed.isEmpty() || loaded.isValid() != parsed.isValid())
            __builtin_trap();
    }
    return 0;
}
