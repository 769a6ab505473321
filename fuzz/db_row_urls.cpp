// The URL columns of a downloads database read back at start (a file the user
// may copy in from elsewhere), one text a line as rows in order: a URL of a
// server an earlier row named is made from that row's URL, and must be the
// URL its whole text parses to.
#include "downloads/sqlrowurls.h"
#include "downloads/sqlsharedrowtexts.h"
#include "fuzzsupport.h"

#include <QStringList>

VLT_FUZZ_INITIALIZE_WITH_APP()

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString input = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    SqlSharedRowTexts texts;
    SqlRowUrls urls;
    for (const QString& text : input.split(QLatin1Char('\n'))) {
        const QUrl loaded = urls.fromText(text, texts);
        const QUrl parsed = text.isEmpty() ? QUrl() : QUrl(text, QUrl::TolerantMode);
        if (loaded != parsed || loaded.isValid() != parsed.isValid()
            || loaded.toString(QUrl::FullyEncoded) != parsed.toString(QUrl::FullyEncoded)
            || loaded.hasQuery() != parsed.hasQuery() || loaded.hasFragment() != parsed.hasFragment()
            || loaded.path() != parsed.path() || loaded.host() != parsed.host())
            __builtin_trap();
    }
    return 0;
}
