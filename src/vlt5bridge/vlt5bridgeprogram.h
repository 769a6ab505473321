#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

class AbstractBridgeClock;
class AbstractBridgeFiles;
class AbstractBridgeLauncher;
class AbstractBridgeNotifier;
class AbstractBridgeProcesses;

// The services one run uses; main() hands in the system's, tests their fakes.
struct Vlt5BridgeServices
{
    AbstractBridgeFiles* files = nullptr;
    AbstractBridgeProcesses* processes = nullptr;
    AbstractBridgeNotifier* notifier = nullptr;
    AbstractBridgeLauncher* launcher = nullptr;
    AbstractBridgeClock* clock = nullptr;
};

// One run of the switch helper: switching (marker and phase) or standing in
// for a previous program. Returns the exit code.
class Vlt5BridgeProgram
{
public:
    enum class Relation { Elsewhere, Same, Inside };

    explicit Vlt5BridgeProgram(const Vlt5BridgeServices& services);

    // arguments[0] is the program path, as argv gives it.
    int run(const QList<QByteArray>& arguments);

    static Relation relationOf(const QString& ownFolder, const QString& previousFolder);

private:
    int switchInstallation(int phase, class Vlt5InstallationManager& previous, class Vlt5BridgeEnvStateManager& state);
    void clearPreviousFolder(const QString& folder);
    int substitute(const QList<QByteArray>& arguments, const class Vlt6InstallationManager& current,
                   Vlt5BridgeEnvStateManager& state);
    void updateNotice(const Vlt6InstallationManager& current, const Vlt5BridgeEnvStateManager& state);

    Vlt5BridgeServices m_services;
};
