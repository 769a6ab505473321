// The file that `vlt --url-list FILE` reads: all its URLs, each absolute, or
// none and the line that is no URL.
#include <QUrl>

#include "appcommandline.h"
#include "fuzzsupport.h"

VLT_FUZZ_INITIALIZE_WITH_APP()

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    QString bad;
    const QList<QUrl> urls =
        AppCommandLine::urlsOfList(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)), &bad);
    if (!bad.isEmpty() && !urls.isEmpty())
        __builtin_trap();
    for (const QUrl& url : urls) {
        if (!url.isValid() || url.isRelative())
            __builtin_trap();
    }
    return 0;
}
