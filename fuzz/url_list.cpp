// A file of URLs that the user imports: all its URLs or the one reason why
// none are taken.
#include <QUrl>

#include "app/cppqmlurllistfile.h"
#include "fuzzsupport.h"

VLT_FUZZ_INITIALIZE_WITH_APP()

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const CppQmlUrlListFile list =
        CppQmlUrlListFile::parse(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
    if (list.urls.isEmpty() == list.error.isEmpty())
        __builtin_trap();
    for (const QString& url : list.urls) {
        if (QUrl(url, QUrl::TolerantMode).scheme().isEmpty())
            __builtin_trap();
    }
    return 0;
}
