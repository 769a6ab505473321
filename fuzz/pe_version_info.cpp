// A downloaded installer's version resource: PE headers, sections, the
// resource tree and the version blocks.
#include <QBuffer>

#include "fuzzsupport.h"
#include "update/qt/winbinaryfileversioninfo.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    WinBinaryFileVersionInfo info;
    if (!info.read(&buffer)) {
        // A refused file leaves nothing behind.
        if (!info.ProductName.empty() || !info.ProductVersion.empty() || !info.productVersion.isEmpty())
            __builtin_trap();
    }
    (void)info.productVersion.toString();
    return 0;
}
