/*
 * Carries out one run of the helper, which takes one of two paths. With the marker argument,
 * switchInstallation() either copies this executable over the previous programs (phase 1) or
 * clears the previous installation away (phase 2). Without it, substitute() acts in place of the
 * previous program whose name this executable carries, forwarding to the current version or
 * showing a notice. Both paths read the same state object, whose running flags change only on
 * refresh().
 */
#include "vlt5bridgeprogram.h"

#include "abstractbridgeclock.h"
#include "abstractbridgefiles.h"
#include "abstractbridgelauncher.h"
#include "abstractbridgenotifier.h"
#include "abstractbridgeprocesses.h"
#include "forwardedarguments.h"
#include "installfoldercleaner.h"
#include "previousversionleftovers.h"
#include "vlt5bridgeconstants.h"
#include "vlt5bridgeenvstatemanager.h"
#include "vlt5installationmanager.h"
#include "vlt6installationmanager.h"

#include <QSharedPointer>

namespace {
QString ownFolderOf(const QString& ownPath)
{
    // "/a/b/vlt" gives "/a/b". Without a slash the index is -1, and left(-1) returns the whole
    // string.
    return ownPath.left(ownPath.lastIndexOf(QLatin1Char('/')));
}
} // namespace

Vlt5BridgeProgram::Vlt5BridgeProgram(const Vlt5BridgeServices& services) : m_services(services) {}

Vlt5BridgeProgram::Relation Vlt5BridgeProgram::relationOf(const QString& ownFolder, const QString& previousFolder)
{
    // A purely textual comparison. With "/a/v5" as the previous folder, "/a/v5" is Same,
    // "/a/v5/bin" is Inside, and "/a/v50" is Elsewhere because the character after the prefix is
    // "0", not a slash.
    if (previousFolder.isEmpty() || !ownFolder.startsWith(previousFolder))
        return Relation::Elsewhere;
    if (ownFolder.size() == previousFolder.size())
        return Relation::Same;
    return ownFolder.at(previousFolder.size()) == QLatin1Char('/') ? Relation::Inside : Relation::Elsewhere;
}

int Vlt5BridgeProgram::run(const QList<QByteArray>& arguments)
{
    bool marker = false;
    int phase = 0;
    // Marker and phase may come in either order. If both phases are given, the last one wins; a
    // phase without the marker has no effect.
    for (const QByteArray& argument : arguments) {
        if (argument == Vlt5Bridge::Marker)
            marker = true;
        else if (argument == Vlt5Bridge::Phase1)
            phase = 1;
        else if (argument == Vlt5Bridge::Phase2)
            phase = 2;
    }

    auto previous = QSharedPointer<Vlt5InstallationManager>::create();
    auto current = QSharedPointer<Vlt6InstallationManager>::create();
    Vlt5BridgeEnvStateManager state(previous, current, *m_services.processes);
    if (marker)
        return switchInstallation(phase, *previous, state);
    return substitute(arguments, *current, state);
}

int Vlt5BridgeProgram::switchInstallation(int phase, Vlt5InstallationManager& previous,
                                          Vlt5BridgeEnvStateManager& state)
{
    if (phase == 0 || !previous.isInstalled())
        return 1;
    const QString ownPath = m_services.processes->ownExecutable();
    const QString folder = previous.installFolder();
    const Relation relation = relationOf(ownFolderOf(ownPath), folder);
    // Relation::Same passes this check but makes folderChangeable false, so phase 2 still removes
    // the leftovers and the uninstall key while leaving the folder alone.
    if (relation == Relation::Inside)
        return 1;
    // Only a folder that is plainly the previous installation gets copies or is emptied.
    const bool folderChangeable = relation == Relation::Elsewhere && previous.folderMayBeChanged(*m_services.files);

    if (phase == 1) {
        if (folderChangeable)
            previous.replaceProgramsWithSelf(*m_services.files, ownPath);
        return 0;
    }

    // Comes before any removal, so that a parent that ends in time is gone when the folder is
    // cleared.
    if (state.hasParent())
        m_services.processes->waitForExit(state.parentProcess(), Vlt5Bridge::ParentWaitMs);
    AbstractBridgeClock& clock = *m_services.clock;
    // Taken before the cleaning, so the time spent there counts towards PreviousMainWaitSeconds.
    const double t0 = clock.nowSeconds();
    PreviousVersionLeftovers leftovers(*m_services.files, *m_services.launcher);
    leftovers.removePreviousDesktopShortcuts();
    leftovers.removePreviousUpdatesFolder();
    // The folder path and the decision to clear it were read above, so the clearing does not
    // depend on the registration removed here.
    previous.removeUninstallKey();
    if (folderChangeable)
        clearPreviousFolder(folder);
    leftovers.removePreviousUpdatesFolder();
    // The flags still date from the start of the run, before the wait and the cleaning.
    state.refresh();
    // Ends when the previous program is gone or the time is up; the task below is removed in both
    // cases.
    while (state.previousMainRunning() && clock.nowSeconds() - t0 < Vlt5Bridge::PreviousMainWaitSeconds) {
        clock.sleepMs(Vlt5Bridge::RoundMs);
        state.refresh();
    }
    leftovers.removePreviousNetworkMonitorTask();
    return 0;
}

void Vlt5BridgeProgram::clearPreviousFolder(const QString& folder)
{
    const QString main = QString::fromLatin1(Vlt5Bridge::MainProgramName);
    const QString host = QString::fromLatin1(Vlt5Bridge::BrowserHostName);
    {
        // The first pass removes what it can, renames what is left, then retries up to
        // FirstPassRounds times with a pause before each try. The block destroys this cleaner
        // before the second one collects afresh.
        InstallFolderCleaner cleaner(*m_services.files, folder, main, host, true);
        cleaner.collect();
        if (cleaner.hasFiles())
            cleaner.removeNow();
        if (cleaner.hasFiles()) {
            cleaner.renameFilesInUse();
            for (int round = 0; round < Vlt5Bridge::FirstPassRounds && cleaner.hasFiles(); ++round) {
                m_services.clock->sleepMs(Vlt5Bridge::RoundMs);
                cleaner.removeNow();
            }
        }
        cleaner.finish();
    }
    // The second pass does not wait: one removal, then one renaming of what remains.
    InstallFolderCleaner cleaner(*m_services.files, folder, main, host, false);
    cleaner.collect();
    if (cleaner.hasFiles())
        cleaner.removeNow();
    if (cleaner.hasFiles())
        cleaner.renameFilesInUse();
    cleaner.finish();
}

int Vlt5BridgeProgram::substitute(const QList<QByteArray>& arguments, const Vlt6InstallationManager& current,
                                  Vlt5BridgeEnvStateManager& state)
{
    // Without a current installation there is nothing to start or announce, so the run ends
    // quietly.
    if (!current.isInstalled())
        return 0;
    switch (state.role()) {
    case ExecutableRole::PreviousMainProgram:
        if (state.startedByPreviousHost()) {
            updateNotice(current, state);
        } else if (!state.previousMainRunning()) {
            // mid(1) drops the program path, leaving the arguments the caller gave.
            const QStringList forwarded = forwardedArgumentList(arguments.mid(1));
            // Checked first: with no user to launch as, neither the program nor the product page
            // is opened.
            if (!m_services.launcher->hasUserToLaunchAs())
                m_services.notifier->showNoUserToLaunchAs();
            else if (!m_services.launcher->launchUnelevated(current.mainProgramPath(), forwarded)) {
                m_services.notifier->showLaunchFailure();
                m_services.launcher->openUrlInDefaultBrowser(QLatin1String(Vlt5Bridge::ProductPage)
                                                             + QLatin1String(Vlt5Bridge::PageQuery));
            }
        } else if (arguments.size() < 2) {
            // Fewer than two arguments means just the program path, so there is nothing to pass on
            // and the running window is brought up instead.
            m_services.notifier->activatePreviousWindow();
        } else {
            updateNotice(current, state);
        }
        break;
    case ExecutableRole::PreviousBrowserHost:
        updateNotice(current, state);
        break;
    case ExecutableRole::Other:
        break;
    }
    return 0;
}

void Vlt5BridgeProgram::updateNotice(const Vlt6InstallationManager& current, const Vlt5BridgeEnvStateManager& state)
{
    m_services.notifier->showUpdateNotice();
    // Starts the current program without arguments, and not while either main program runs. The
    // flags are the ones taken when run() built the state.
    if (!state.previousMainRunning() && !state.currentMainRunning())
        m_services.launcher->launchUnelevated(current.mainProgramPath(), {});
}
