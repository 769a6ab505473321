#include "linuxuniversalappfeatureslib.h"

// The library's one export; the object lives until the library is unloaded.
extern "C" __attribute__((visibility("default"))) WinUniversalAppFeatures* features()
{
    static LinuxUniversalAppFeaturesLib instance;
    return &instance;
}
