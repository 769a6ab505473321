/*
 * Wires the Linux implementations into the switch program and returns its result as the exit code.
 */
#include "linuxbridgefiles.h"
#include "linuxbridgelauncher.h"
#include "linuxbridgeprocesses.h"
#include "systembridgeclock.h"
#include "vlt5bridgeprogram.h"
#include "zenitybridgenotifier.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QList>

int main(int argc, char** argv)
{
    // Copied before QCoreApplication exists, since that may remove arguments it recognizes from
    // argv. The program name stays as the first element.
    QList<QByteArray> arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QByteArray(argv[i]);
    // For the child processes it waits on; no event loop runs.
    QCoreApplication application(argc, argv);

    LinuxBridgeFiles files;
    LinuxBridgeProcesses processes;
    ZenityBridgeNotifier notifier;
    LinuxBridgeLauncher launcher;
    SystemBridgeClock clock;
    // Holds plain pointers to the locals above, which therefore have to outlive the run.
    Vlt5BridgeServices services;
    services.files = &files;
    services.processes = &processes;
    services.notifier = &notifier;
    services.launcher = &launcher;
    services.clock = &clock;
    return Vlt5BridgeProgram(services).run(arguments);
}
