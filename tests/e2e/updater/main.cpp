// A program that holds the application's updates manager with the real
// customizer over the web module, as vlt will: its database, update folder
// and known TLS hosts live in $HOME. Each run does one step the command line
// names and prints what it saw, a line each.
#include "modulesrig.h"
#include "networkcorefixture.h"
#include "qt/db/update/qtsqlappupdatemanagerspersiststatesmanager.h"
#include "qt/db/update/qtsqlappupdatepersiststatesmanager.h"
#include "qt/network/qtnetworksslerrorsmanager.h"
#include "update/qt/asyncmoduleupdatemanager.h"
#include "update/qt/codesignatureverifier.h"
#include "update/qt/moduleupdatercore.h"
#include "update/qt/qtappmoduleupdatemanagercustomizer.h"
#include "update/qt/qtappupdatesmanager.h"
#include "update/qt/qtupdate.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QThread>
#include <cstdio>

namespace {

// Fixed answers for the updates manager: not shutting down, installs not deferred. requestShutdown
// agrees but does nothing, so the program lives on to print the result of an install.
class UpdaterModule : public ModuleManager
{
public:
    bool isAppShuttingDown() const override { return false; }
    bool requestShutdown(int, bool) override { return true; }
    bool isUpdateInstallDeferred() const override { return false; }
    std::string version() const override { return "1.5.0.0"; }
    std::string name() const override { return "Veltrane"; }
};

// Flushed line by line, because output to a pipe is otherwise held back and a reader would see the
// progress only at the end.
void say(const QString& line)
{
    std::printf("%s\n", line.toUtf8().constData());
    std::fflush(stdout);
}

// Lets the worker and the 300 ms poll run until the manager rests.
void settle(AsyncModuleUpdateManager* m, int extraMs = 700)
{
    QElapsedTimer clock;
    clock.start();
    // Gives up after 60 s, so a stuck manager cannot hang the run; the caller then prints the
    // state reached.
    while (m->isBusy() && clock.elapsed() < 60000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        // processEvents returns at once when nothing is pending, so the short sleep keeps the loop
        // from using a whole core.
        QThread::msleep(5);
    }
    // Events run for another 700 ms by default, which covers at least two polls of 300 ms after
    // the manager stops being busy.
    clock.restart();
    while (clock.elapsed() < extraMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    // The program's own name and four arguments. Exit code 2 means wrong usage or an unknown step,
    // 3 that the web module did not load.
    if (args.size() < 5) {
        say("usage: e2eupdater STEP CHECK_URL TRUST_FILE WEB_MODULE");
        return 2;
    }
    const QString step = args.at(1);
    const QString home = QDir::homePath();
    // Trust file and signer name are set before any updater exists, so they already hold when the
    // state is restored.
    CodeSignatureSettings::setTrustFile(args.at(3));
    CodeSignatureSettings::setInstallerSignerNames({"Veltrane Updates"});

    NetworkCoreFixture core(home);
    // The user accepts the update service's certificate when asked.
    QObject::connect(core.sslErrors.data(), &QtNetworkSslErrorsManager::sslUnknownHost, [&](const QtSslHost& host) {
        // A stored host is known from then on, also to later runs with the same home.
        core.hosts->addHost(host);
        say("accepted host");
    });
    // Declared before the collection and the rig, so it is destroyed after both of them, which use
    // its provider.
    const EntryLoader web(args.at(4));
    auto collection = QSharedPointer<PackFakeCollection>::create();
    collection->list = {web.provider};
    ModulesRig rig(collection, &core, core.db);
    // The provider is tested first, so the rig is not initialized without a module.
    if (!web.provider || !rig.initialize(true)) {
        say("no web module");
        return 3;
    }
    int code = 0;
    {
        // Everything in this block is destroyed before the rig is shut down below, since the
        // updater uses the rig's download factory.
        auto updates = QSharedPointer<QtSqlAppUpdatePersistStatesManager>::create(core.db);
        auto managers = QSharedPointer<QtSqlAppUpdateManagersPersistStatesManager>::create(core.db);
        QtAppUpdatesManager apps(updates, managers);
        auto module = std::make_shared<UpdaterModule>();
        QtAppUpdatesManager::AddUpdaterParams p;
        p.customizer = std::make_unique<QtAppModuleUpdateManagerCustomizer>(
            rig.modules.downloadFactory(), QString(), module, args.at(2), false, true, true,
            QDir(home).filePath("updates"), true, true);
        p.moduleManager = module;
        // The parameters are moved in with the customizer they own, so p must not be used
        // afterwards.
        apps.addUpdater(std::move(p));
        ModuleUpdaterCore* updater = apps.updaterCore("Veltrane");
        // The steps below need calls of this class, such as isBusy and stage.
        auto* m = dynamic_cast<AsyncModuleUpdateManager*>(updater->manager());
        auto info = m->updateInfo();
        // Printed before the step does anything, so it shows what an earlier run left in the
        // database. A dash stands for no update information.
        say(QString("restored %1 %2 %3 lastSucc=%4")
                .arg(m->stage())
                .arg(m->state())
                .arg(info ? QString::fromStdString(info->version) : QString("-"))
                .arg(updates->state("Veltrane").lastSuccCheckTime.toMSecsSinceEpoch()));

        if (step == "check") {
            // A first check can fail on a certificate not yet known; the handler above accepts the
            // host and the second attempt can succeed. No second check is made once an update is
            // found.
            for (int attempt = 0; attempt < 2 && !m->updatesAvailable(); ++attempt) {
                updater->checkForUpdates(QtUpdate::InitiatorUser, 0);
                settle(m);
            }
            say(QString("checked %1").arg(m->updatesAvailable() ? QString::fromStdString(m->updateInfo()->version)
                                                                : QString::fromStdString(m->lastError())));
        } else if (step == "download" || step == "install") {
            // An update that an earlier run downloaded is not fetched again, and then no
            // downloaded line is printed. The install step downloads first when needed.
            if (!m->updatesDownloaded()) {
                updater->downloadUpdates(QtUpdate::InitiatorUser, 0);
                bool told = false;
                QElapsedTimer clock;
                clock.start();
                // Polls here and not in settle, so that the first progress above zero can be told,
                // once, while the download still runs.
                while (m->isBusy() && clock.elapsed() < 60000) {
                    auto progress = m->currentProgress();
                    if (!told && progress && progress->value() > 0) {
                        say("downloading");
                        told = true;
                    }
                    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
                }
                settle(m);
                say(QString("downloaded %1").arg(m->updatesDownloaded() ? 1 : 0));
            }
            // Skipped without a line when the manager cannot install, for example after a failed
            // download.
            if (step == "install" && m->canInstallUpdates()) {
                updater->installUpdates(QtUpdate::InitiatorUser, 0);
                settle(m);
                say(QString("installed %1 %2").arg(m->updatesInstalled() ? 1 : 0).arg(QString::fromStdString(m->lastError())));
            }
        } else if (step == "show") {
            // Only what the restore brought back.
        } else if (step == "start") {
            QStringList waiting;
            // Stands for a start of the application after an install that failed; the outcome is
            // read from the manager, not from the list.
            apps.retryFailedInstalls(waiting);
            settle(m);
            say(QString("retried %1 %2").arg(m->updatesInstalled() ? 1 : 0).arg(QString::fromStdString(m->lastError())));
        } else {
            // An unknown step still prints the restored and stored state before the program ends
            // with 2.
            code = 2;
        }
        QtAppUpdateManagerPersistState row;
        // Read back from the database and not from the manager, so the last lines show what the
        // next run will find.
        managers->state("Veltrane", row);
        say(QString("flags %1").arg(updates->state("Veltrane").flags));
        say(QString("stored %1 %2").arg(row.stage).arg(row.file));
    }
    // Comes after the block, when no updater uses the modules any more.
    rig.initialize(false);
    return code;
}
