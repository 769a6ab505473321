// vlt's command line, from the bytes of argv as main() receives them to the
// download request that a second start hands over.
#include <QBuffer>
#include <vector>

#include "appcommandline.h"
#include "fuzzsupport.h"
#include "inet/qt/download/abstractnewdownloadsrequestkeyvalue.h"

VLT_FUZZ_INITIALIZE_WITH_APP()

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInput in(data, size);
    const bool restarted = in.byte() & 1;
    // NUL bytes part the arguments, as in argv; the program name comes first.
    QList<QByteArray> raw = fuzzSplit(in.rest(), '\0');
    raw.prepend(QByteArrayLiteral("vlt"));
    if (raw.size() > 64)
        return 0;
    std::vector<char*> argv;
    for (QByteArray& a : raw)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    const QStringList arguments =
        AppCommandLine::withoutQtGuiOptions(AppCommandLine::argumentsOf(int(raw.size()), argv.data()));

    QBuffer out, err;
    out.open(QIODevice::WriteOnly);
    err.open(QIODevice::WriteOnly);
    const AppCommandLine commandLine(arguments, restarted, &out, &err);
    if (commandLine.hasUsageError() && (commandLine.exitCode() != AppCommandLine::UsageErrorExitCode ||
                                        err.data().isEmpty()))
        __builtin_trap();
    // The request crosses to the running instance as a key/value map.
    newDownloadsRequestFromVariantHash(toVariantHash(commandLine.newDownloadsRequest()));
    return 0;
}
