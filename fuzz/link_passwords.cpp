// Links with logins as users type them and as stored rows and lists hold them, one
// text a line: what the row stores of the URL holds no password once it left, the
// rest of the URL stays, and it comes back for the URL's user.
#include "data/qt/qtcompacturl.h"
#include "fuzzsupport.h"
#include "inet/qt/download/abstractdownloadlinkpassword.h"
#include "inet/qt/download/abstractdownloadsourceinfo.h"

#include <QStringList>

VLT_FUZZ_INITIALIZE_WITH_APP()

namespace {
// The password of the URL a row's text gives back.
QString storedPassword(const AbstractDownloadSourceInfo& source)
{
    const QString stored = source.url.toString(QUrl::FullyEncoded);
    return stored.isEmpty() ? QString() : QUrl(stored, QUrl::TolerantMode).password();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString input = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    for (const QString& text : input.split(QLatin1Char('\n'))) {
        AbstractDownloadSourceInfo source;
        source.url = QtCompactUrl::fromTolerantText(text);
        const QUrl before = source.url.toUrl();
        const QString stored = storedPassword(source);
        // No password the row would store slips past the cheap look at the text.
        if (!stored.isEmpty() && !AbstractDownloadLinkPassword::mayBeInUrl(source.url.toString(QUrl::FullyEncoded)))
            __builtin_trap();
        const bool moved = AbstractDownloadLinkPassword::moveOutOfUrl(source);
        const QUrl after = source.url.toUrl();
        if ((!stored.isEmpty() && !moved) || !storedPassword(source).isEmpty())
            __builtin_trap();
        if (moved && (after.host() != before.host() || after.path() != before.path() ||
                      after.userName() != before.userName() || after.query() != before.query() ||
                      after.port() != before.port()))
            __builtin_trap();
        if (moved && !after.userName().isEmpty() && AbstractDownloadLinkPassword::password(source) != before.password())
            __builtin_trap();
        if (AbstractDownloadLinkPassword::moveOutOfUrl(source))
            __builtin_trap();
    }
    return 0;
}
