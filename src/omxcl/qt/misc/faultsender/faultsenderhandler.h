#pragma once

#include <QString>

namespace FaultSender {

// What the signal handler found out about a crash.
struct CrashInfo
{
    int signal = 0;
    // The faulting instruction, from the signal context; 0 when unknown.
    unsigned long long address = 0;
    // The file mapped at that address and the address relative to its load
    // base; empty when no mapped file holds it.
    const char* moduleName = nullptr;
    unsigned long long moduleOffset = 0;
};

// Catches a crash of the process (SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT, on
// an alternate stack), writes a dump file and starts the crash reporter in a
// session of its own, then ends the process. Everything the crash path needs
// is prepared here; the handler itself only uses fixed buffers and
// async-signal-safe calls. One per process.
class Handler
{
public:
    Handler(const QString& dumpsFolder, int startReporter, const QString& reporterName, const QString& reportUrl,
            const QString& appName, const QString& appVersion, bool passAppPath, const QString& userAgent);
    virtual ~Handler();
    Handler(const Handler&) = delete;
    Handler& operator=(const Handler&) = delete;

    // The user-only folder under the given one that receives the dumps;
    // empty when it cannot be made safely (another user owns it).
    static QString prepareDumpsFolder(const QString& parent);
    static QString locateReporter(const QString& reporterName);
    // Whether the located reporter is a program that can be started; a crash
    // without one writes its dump and says so on standard error.
    static bool isReporterInstalled();
    // Logs once per process that crashes will start no reporter, when none is
    // installed; called once the process logger runs.
    static void logReporterAbsence();

    // Runs in the crashed process once the dump was (or was not) written:
    // false means "not handled", and the signal then kills the process.
    static bool onMinidumpWritten(const char* dumpFolder, const char* minidumpId, void* context,
                                  const CrashInfo* exceptionInfo, const void* assertionInfo, bool succeeded);
};

} // namespace FaultSender
