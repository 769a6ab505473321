// The crash reporter's command line, as any start of the program may give it,
// and the platform and display variables it reads before its window: the
// first two entries stand for QT_QPA_PLATFORM and DISPLAY.
#include "faultsendercommandline.h"
#include "faultsenderdisplay.h"
#include "fuzzsupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QList<QByteArray> parts = fuzzSplit(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)), '\0');
    QProcessEnvironment environment;
    if (parts.size() > 0)
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QString::fromUtf8(parts.at(0)));
    if (parts.size() > 1)
        environment.insert(QStringLiteral("DISPLAY"), QString::fromUtf8(parts.at(1)));
    QStringList arguments{QStringLiteral("faultsender")};
    for (qsizetype i = 2; i < parts.size(); ++i)
        arguments << QString::fromUtf8(parts.at(i));
    const FaultSenderCommandLine line(arguments);
    const QString missing = line.missingRequired();
    if (!missing.isEmpty() && !line.value(missing).isEmpty())
        __builtin_trap();
    // No platform named and no display: never a window.
    if (environment.value(QStringLiteral("QT_QPA_PLATFORM")).isEmpty() &&
        environment.value(QStringLiteral("DISPLAY")).isEmpty() && !arguments.contains(QStringLiteral("-platform")) &&
        !arguments.contains(QStringLiteral("--platform")) &&
        FaultSenderDisplay::missingReason(arguments, environment).isEmpty())
        __builtin_trap();
    return 0;
}
