// One plug-in's manifest.json, read from bytes and from its folder, and its
// script entries turned into code files: both reads agree, and every code
// file the entries give lies inside the plug-in folder, links followed.
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "fuzzsupport.h"
#include "jsplugincodeurls.h"
#include "jsplugininfo.h"

VLT_FUZZ_INITIALIZE_WITH_APP()

namespace {

// A plug-in folder with a script, a sub-folder and two links that lead out.
QString fuzzPluginFolder()
{
    static const QString folder = [] {
        const QString p = fuzzTempDir() + QStringLiteral("/plugin");
        fuzzWriteFile(QStringLiteral("outside/x.js"), "var x;");
        fuzzWriteFile(QStringLiteral("plugin/parser.js"), "var msParser = {};");
        fuzzWriteFile(QStringLiteral("plugin/lib/a.js"), "var a;");
        QFile::link(fuzzTempDir() + QStringLiteral("/outside/x.js"), p + QStringLiteral("/out.js"));
        QFile::link(fuzzTempDir() + QStringLiteral("/outside"), p + QStringLiteral("/outdir"));
        return p;
    }();
    return folder;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInput input(data, size);
    const QByteArray manifest = input.rest();
    const QString folder = fuzzPluginFolder();
    fuzzWriteFile(QStringLiteral("plugin/manifest.json"), manifest);
    const JsPluginInfo fromBytes(manifest);
    const JsPluginInfo fromFolder(folder);
    if (fromBytes.isValid() != fromFolder.isValid() || fromBytes.uuid() != fromFolder.uuid()
        || fromBytes.scripts() != fromFolder.scripts() || fromBytes.targetApiVersion() != fromFolder.targetApiVersion())
        __builtin_trap();
    for (const QString& path : fromFolder.thisMachineAllowedPaths())
        if (path.size() > 9998)
            __builtin_trap();
    if (!fromFolder.isValid())
        return 0;

    AbstractError error;
    const QList<QUrl> urls = jsPluginCodeUrls(fromFolder, &error);
    if (error.isError()) {
        if (error.code != 9 || error.category != "GenericError" || !urls.isEmpty())
            __builtin_trap();
        return 0;
    }
    if (urls.size() != fromFolder.scripts().size())
        __builtin_trap();
    const QString canonicalFolder = QFileInfo(folder).canonicalFilePath() + QLatin1Char('/');
    for (const QUrl& url : urls) {
        const QString path = url.toLocalFile();
        if (!url.isLocalFile() || !QDir::cleanPath(path).startsWith(folder + QLatin1Char('/')))
            __builtin_trap();
        const QFileInfo file(path);
        if (file.exists() && !file.canonicalFilePath().startsWith(canonicalFolder))
            __builtin_trap();
    }
    return 0;
}
