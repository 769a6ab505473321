#include <QCoreApplication>
#include <QStandardPaths>
#include <memory>

#include "appservicesaddress.h"
#include "appversion.h"
#include "migratorcommand.h"
#include "qt/misc/faultsender/faultsenderhandler.h"

namespace {

// What vlt reads from standard output is the value alone; Qt's own warnings
// (a database that does not open) would mix into it.
void dropMessage(QtMsgType, const QMessageLogContext&, const QString&)
{
}

} // namespace

// The crash handler lives until the process ends, reachable through this
// pointer so that a leak check does not take it for lost.
FaultSender::Handler* migratorCrashHandler = nullptr;

int main(int argc, char* argv[])
{
    qInstallMessageHandler(dropMessage);
    auto app = std::make_unique<QCoreApplication>(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Ombrix"));
    QCoreApplication::setApplicationName(QStringLiteral("Veltrane"));

    const QString version = appVersionString();
    migratorCrashHandler = new FaultSender::Handler(
        QStandardPaths::writableLocation(QStandardPaths::TempLocation), 1, QStringLiteral("faultsender"),
        AppServicesAddress::url(QStringLiteral("dump.php")).toString(), QStringLiteral("Veltrane"), version, true,
        QStringLiteral("%1/%2").arg("VLT", version));

    if (!MigratorCommand::hasMarker(argc, argv))
        return MigratorCommand::NoMarker;

    const QString name = MigratorCommand::printSettingName(QCoreApplication::arguments());
    // The import is not built yet: without a name nothing is imported.
    int exitCode = MigratorCommand::NothingImported;
    if (!name.isEmpty()) {
        MigratorCommand::printSetting(name, stdout);
        exitCode = MigratorCommand::Done;
    }
    app.reset();
    return exitCode;
}
