// Links of the program's own scheme as a web page or the desktop hands them
// over: "vlt://url/...", "vlt://download?{json}" and the remote-control call.
#include <QUrl>

#include "appurlcallprocessor.h"
#include "core/appcustomprotocolurltranslator.h"
#include "fuzzsupport.h"

VLT_FUZZ_INITIALIZE_WITH_APP()

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    for (const QUrl& url : {QUrl(text), QUrl(text, QUrl::StrictMode), QUrl::fromUserInput(text)}) {
        AppCustomProtocolUrlTranslator translator;
        const QUrl target = translator.translate(url);
        // A link from a page never names a local file or the scheme itself.
        const QString scheme = target.scheme().toLower();
        if (scheme == QLatin1String("file") || scheme == QLatin1String("vlt"))
            __builtin_trap();

        AppUrlCallProcessor calls;
        calls.process(url);
        if (calls.hasRemoteControlCall() && calls.takeRemoteControlCall().first.isEmpty())
            __builtin_trap();
    }
    return 0;
}
