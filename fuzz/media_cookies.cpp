// The cookies text of a site parser's format, and the cookie lines of its
// earlier records: cookies or none, never a nameless one from the first.
#include "fuzzsupport.h"
#include "msmediaresourceversions2.h"
#include "qt/network/cookiesfromtext.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    for (const QNetworkCookie& c : cookiesFromString(text)) {
        if (c.name().isEmpty())
            __builtin_trap();
        c.toRawForm(QNetworkCookie::Full);
    }
    for (const QNetworkCookie& c : cookiesFromText(text, QLatin1Char('\n'))) {
        if (!c.domain().isEmpty() || c.name().contains('\n'))
            __builtin_trap();
    }
    return 0;
}
