// An installation's registration file, which any program of the user can write.
#include "fuzzsupport.h"
#include "setupinstallationmanager.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString folder =
        SetupInstallationManager::readAppPath(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
    for (const QChar c : folder) {
        if (c.unicode() < 0x20)
            __builtin_trap();
    }
    return 0;
}
