// The document a plug-in's update URL serves: whatever it holds, the result
// is either code 7 or a version with an absolute package URL.
#include "fuzzsupport.h"
#include "update/apppluginupdateinfo.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const AppPluginUpdateInfo info(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
    const AbstractError error = info.error();
    if (error.code != 0 && (error.code != 7 || error.category != "GenericError"))
        __builtin_trap();
    if (error.code == 0 && (info.version().isEmpty() || !info.distributiveUrl().isValid()
                            || info.distributiveUrl().scheme().isEmpty()))
        __builtin_trap();
    return 0;
}
