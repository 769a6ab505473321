// The update service's reply: the update information of a module as JSON text.
#include <sstream>

#include "fuzzsupport.h"
#include "update/qt/omxjsonserializeobject.h"
#include "update/qt/qtmoduleupdateinfo.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    BaseModuleUpdateInfo base;
    const bool baseRead = base.fromJson(text);
    QtModuleUpdateInfo info;
    const bool read = info.fromJson(text);
    // Whatever reads as the whole information reads as its base part too.
    if (read && !baseRead)
        __builtin_trap();
    (void)info.changelog();
    if (read) {
        // Written back, it reads again to the same text.
        std::ostringstream out;
        if (!omxJsonSerializeObject(info, out, 0))
            __builtin_trap();
        QtModuleUpdateInfo back;
        std::ostringstream again;
        if (!back.fromJson(out.str()) || !omxJsonSerializeObject(back, again, 0) || again.str() != out.str())
            __builtin_trap();
    }
    // The plain entry point still reads what came before a break.
    QtModuleUpdateInfo partial;
    omxJsonSerializeObject(partial, text);
    return 0;
}
