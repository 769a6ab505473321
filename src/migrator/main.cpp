#include <QCoreApplication>
#include <QStandardPaths>
#include <memory>
#include <sys/stat.h>

#include "appservicesaddress.h"
#include "appversion.h"
#include "app/qt/qtqobjectstracker.h"
#include "dataimportmanagerfromvlt5tovlt6.h"
#include "migratorcommand.h"
#include "qt/misc/faultsender/faultsenderhandler.h"
#include "vlt5data.h"
#include "vlt5updatesfolder.h"
#include "vlt6data.h"

namespace {

// What vlt reads from standard output is the value alone; Qt's own warnings
// (a database that does not open) would mix into it.
void dropMessage(QtMsgType, const QMessageLogContext&, const QString&)
{
}

int importVlt5Data()
{
    // vlt waits for this before its first window: without old data the
    // current library is never scanned.
    auto target = makeTrackedQObject<Vlt6Data>(Vlt6Data::ReadsStoredLater);
    if (target->openFailed())
        return MigratorCommand::NothingImported;
    auto source = makeTrackedQObject<Vlt5Data>(false);
    auto manager = makeTrackedQObject<DataImportManagerFromVlt5ToVlt6>(source, target);
    int exitCode = MigratorCommand::NothingImported;
    if (source->isValid() && !manager->isImportDone() && manager->run()) {
        // Only a kept import gives the old updates up.
        removeVlt5UpdatesFolder(source->updatesDir.absolutePath());
        exitCode = MigratorCommand::Done;
    }
    manager.reset();
    source.reset();
    target.reset();
    return exitCode;
}

} // namespace

// The crash handler lives until the process ends, reachable through this
// pointer so that a leak check does not take it for lost.
FaultSender::Handler* migratorCrashHandler = nullptr;

int main(int argc, char* argv[])
{
    // The user's data: no file made here is for anyone else.
    ::umask(077);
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
    int exitCode = MigratorCommand::Done;
    if (!name.isEmpty())
        MigratorCommand::printSetting(name, stdout);
    else
        exitCode = importVlt5Data();
    app.reset();
    return exitCode;
}
