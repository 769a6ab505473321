// A plug-in package's bytes as the installer reads its manifest without
// unpacking: either a valid manifest of a non-empty uuid, read the same as
// from the manifest's own bytes, or the error of the two reading codes.
#include "appabstractplugininfo.h"
#include "appjsplugininstaller.h"
#include "fuzzsupport.h"
#include "jsplugininfo.h"

VLT_FUZZ_INITIALIZE_WITH_APP()

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInput input(data, size);
    const QString package = fuzzWriteFile(QStringLiteral("package.zip"), input.rest());
    static AppJsPluginInstaller installer({});
    AbstractError error;
    const QSharedPointer<AppAbstractPluginInfo> info = installer.queryInfo(package, error);
    if (!info) {
        if (error.code != 1 || error.category != "GenericError" ||
            (error.source != "appjsplugininstaller,51" && error.source != "appjsplugininstaller,55"))
            __builtin_trap();
        return 0;
    }
    QByteArray manifest;
    if (error.isError() || info->uuid().isEmpty() || !AppJsPluginInstaller::readManifest(package, manifest) ||
        manifest.size() > AppJsPluginInstaller::maxManifestSize)
        __builtin_trap();
    const JsPluginInfo direct(manifest);
    if (!direct.isValid() || direct.uuid() != info->uuid() || direct.permissions() != info->permissions())
        __builtin_trap();
    return 0;
}
