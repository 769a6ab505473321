// Started by tst_crossprocess as the other process:
//   crossprocesshelper crash <null|abort|recursion|exitaborts> <dumpsParent> <reporter> <startReporter>
// "exitaborts" writes through null with an _exit that aborts.
//   crossprocesshelper own <stateName> <state>
// A user agent other than "Veltrane/6.0" comes in USER_AGENT.
// "own" opens the state, prints "owner 0|1", writes the state when it owns it,
// prints "ready", then obeys lines "state N" and "exit" from stdin.
#include <QCoreApplication>
#include <QTextStream>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>
#include <sys/syscall.h>
#include <unistd.h>

#include "data/qt/systemwide/qtappsystemwidestateowner.h"
#include "qt/misc/faultsender/faultsenderhandler.h"

extern "C" {

// Named and kept out of line so the reported address names them.
// A real SIGSEGV also under the undefined-behaviour sanitizer, which would abort first.
__attribute__((noinline, no_sanitize("null"))) void crashByNullWrite(volatile int* target)
{
    *target = 42;
}

__attribute__((noinline)) int recurseDeeply(volatile int depth)
{
    volatile char frame[512];
    frame[0] = char(depth);
    return recurseDeeply(depth + 1) + frame[0];
}

volatile sig_atomic_t g_exitAborts = 0;

// Ends by abort when asked, as a sanitizer's _exit does when it has a report to
// give at the end: the crash handler then faults in itself.
void _exit(int status) noexcept
{
    if (g_exitAborts)
        std::abort();
    ::syscall(SYS_exit_group, status);
    __builtin_unreachable();
}

}

namespace {

int crash(const char* kind, const QString& dumpsParent, const QString& reporter, int startReporter)
{
    const QString userAgent = qEnvironmentVariable("USER_AGENT", QStringLiteral("Veltrane/6.0"));
    FaultSender::Handler handler(dumpsParent, startReporter, reporter, QStringLiteral("https://reports.example/upload"),
                                 QStringLiteral("Veltrane"), QString(), true, userAgent);
    if (std::strcmp(kind, "null") == 0)
        crashByNullWrite(nullptr);
    else if (std::strcmp(kind, "abort") == 0)
        std::abort();
    else if (std::strcmp(kind, "recursion") == 0)
        return recurseDeeply(0);
    else if (std::strcmp(kind, "exitaborts") == 0) {
        g_exitAborts = 1;
        crashByNullWrite(nullptr);
    }
    return 3;
}

int own(const QString& name, int state)
{
    QtAppSystemWideStateOwner owner(name);
    if (!owner.open()) {
        std::cout << "failed " << owner.errorString().toStdString() << std::endl;
        return 2;
    }
    std::cout << "owner " << (owner.isStateOwner() ? 1 : 0) << std::endl;
    owner.setState(state);
    std::cout << "ready" << std::endl;
    std::string line;
    while (std::getline(std::cin, line)) {
        if (line == "exit")
            break;
        if (line.rfind("state ", 0) == 0) {
            owner.setState(std::atoi(line.c_str() + 6));
            std::cout << "ok" << std::endl;
        }
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationVersion(QStringLiteral("6.0.1.2"));
    if (argc == 6 && std::strcmp(argv[1], "crash") == 0)
        return crash(argv[2], QString::fromLocal8Bit(argv[3]), QString::fromLocal8Bit(argv[4]), std::atoi(argv[5]));
    if (argc == 4 && std::strcmp(argv[1], "own") == 0)
        return own(QString::fromLocal8Bit(argv[2]), std::atoi(argv[3]));
    std::fprintf(stderr, "usage: crossprocesshelper crash|own ...\n");
    return 64;
}
