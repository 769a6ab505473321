/*
 * Runs a plug-in update as a chain of asynchronous steps. update() fetches the update info,
 * decideVersion() compares versions, downloadDistributive() fetches the package,
 * checkDistributive() has it read by the installer, and install() puts it over the plug-in. Both
 * downloads pass through onDownloadRunning() twice, first for the size query and then for the
 * transfer; m_stage and m_infoQueryPhase tell the four cases apart. The run stays open while the
 * user is asked about missing dependencies, and installedAllNewDependencies() resumes it. Errors
 * in a step end the run through setRunning(false).
 */
#include "apppluginupdatemanager.h"

#include "appabstractplugininfo.h"
#include "appabstractplugininstaller.h"
#include "appabstractpluginmanager.h"
#include "apppluginrequirements.h"
#include "apppluginupdateinfo.h"
#include "inet/qt/download/abstractdownload.h"
#include "inet/qt/download/abstractdownloadfactory.h"
#include "inet/qt/download/services/abstractdownloadofunknownsizemanager.h"
#include "qt/misc/complexdependencymanager.h"
#include "qt/misc/sanitizefilename.h"
#include "qt/misc/urlschemes.h"
#include "qtapplogstream.h"
#include "update/qt/compareversions.h"

#include <QDir>
#include <QFile>
#include <QSet>
#include <QStandardPaths>

namespace {

const char kOriginator[] = "AppPluginUpdateManager";

AbstractError updateError(int code, const char* line, const char* description = "")
{
    return genericError(code, std::string("apppluginupdatemanager,") + line, description);
}

// Both names a web download may leave: the partial one and the final one.
void removeDownloadedFile(const AbstractDownloadPersistentInfo& info)
{
    // The file list is checked before filePath(0, ...) asks for its first entry.
    if (info.destination.type != DdtFolder || info.files.isEmpty())
        return;
    for (bool finalName : {false, true}) {
        const QString path = info.filePath(0, finalName);
        if (!path.isEmpty() && QFile::exists(path))
            QFile::remove(path);
    }
}

// Signals are cut first, so that nobody hears from the object while it waits for the event loop to
// delete it. Clearing the parent keeps a parent destroyed in the meantime from deleting it
// earlier.
void disposeLater(QObject* object)
{
    if (!object)
        return;
    object->disconnect();
    object->setParent(nullptr);
    object->deleteLater();
}

// A package download let go while it runs is stopped first, so that its
// partial file does not stay behind in the packages folder.
void disposeDownloadLater(AbstractDownload* download)
{
    // This is the deleter of m_download. Deletion is deferred here because the last reference may
    // be dropped inside a slot called by the download's own signal.
    if (!download->isRunning() || download->info().destination.type != DdtFolder) {
        disposeLater(download);
        return;
    }
    download->disconnect();
    download->setParent(nullptr);
    // The download is its own context object, so this works after the manager is gone. It is
    // connected before the stop command, in case the download reports its end while doCommand() is
    // still on the stack.
    QObject::connect(download, &AbstractDownload::running, download, [download](bool isRunning) {
        if (isRunning)
            return;
        removeDownloadedFile(download->info());
        download->deleteLater();
    });
    download->doCommand(AdcStop);
}

} // namespace

AppPluginUpdateManager::AppPluginUpdateManager(QSharedPointer<AppAbstractPluginManager> pluginManager,
                                               QSharedPointer<AppAbstractPluginInstaller> installer,
                                               QSharedPointer<AbstractDownloadFactory> downloadFactory,
                                               QSharedPointer<AbstractDependencyManager> dependencyManager,
                                               QObject* parent)
    : QtRunningObjectWithResult(parent),
      m_pluginManager(std::move(pluginManager)),
      m_installer(std::move(installer)),
      m_downloadFactory(std::move(downloadFactory)),
      m_dependencyManager(std::move(dependencyManager))
{
}

// The installer is shared and may outlive this object, so its connections are cut first. The
// package file goes next, and a download still writing one is stopped by disposeDownloadLater().
AppPluginUpdateManager::~AppPluginUpdateManager()
{
    if (m_installer)
        m_installer->disconnect(this);
    removeDistributive();
    disposeDownload();
}

QString AppPluginUpdateManager::defaultPackagesFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + QStringLiteral("/plugins");
}

// Uses the first file only: 512 bytes done of 2048 give 0.25. An unknown or zero size gives -1,
// which also avoids a division by zero.
float AppPluginUpdateManager::progress() const
{
    if ((m_stage != DownloadingUpdateInfo && m_stage != DownloadingDistributive) || !m_download)
        return -1;
    const AbstractDownloadPersistentInfo& info = m_download->info();
    if (info.files.isEmpty() || info.files.first().size <= 0)
        return -1;
    const AbstractDownloadFileInfo& file = info.files.first();
    return float(double(file.doneBytes()) / double(file.size));
}

// changed() is emitted only for a real change. A finished or failed run keeps its last stage until
// the next update() sets Idle.
void AppPluginUpdateManager::setStage(int stage)
{
    if (m_stage == stage)
        return;
    m_stage = stage;
    emit changed();
}

// The error is stored before the run is marked as ended, so that a listener to the end finds it in
// place.
void AppPluginUpdateManager::fail(const AbstractError& error)
{
    setError(error);
    setRunning(false);
}

// Ignored during a run, which includes the wait for an answer about dependencies. Results of the
// previous run are cleared before the new one is marked as running. Later failures are reported
// through the error, not by a return value.
void AppPluginUpdateManager::update()
{
    if (isRunning())
        return;
    setStage(Idle);
    setError(AbstractError());
    m_noUpdatesFound = false;
    m_waitingForPermissions = false;
    m_waitingForDependencies = false;
    m_distributivePath.clear();
    m_infoQueryPhase = false;
    setRunning(true);

    m_infoQueryPhase = true;
    const AppAbstractPluginInfo* info = m_pluginManager ? m_pluginManager->info() : nullptr;
    if (!info) {
        fail(updateError(2, "227"));
        return;
    }
    const QUrl url = info->updateUrl();
    if (!isHttpsUrl(url)) {
        fail(updateError(7, "237", "Update URL must have HTTPS scheme"));
        return;
    }
    if (!createDownload()) {
        fail(updateError(1, "246"));
        return;
    }
    AbstractDownloadPersistentInfo downloadInfo;
    downloadInfo.rarelySet.edit().originatorsNamesChain = {QString::fromLatin1(kOriginator)};
    downloadInfo.source.url = url;
    downloadInfo.flags |= AbstractDownloadPersistentInfo::FlagNoLogLines;
    const bool accepted = m_download->setInfo(downloadInfo);
    OMX_ASSERT(accepted);
    setStage(DownloadingUpdateInfo);
    // Only asks about the file. The transfer starts in onDownloadRunning(), once the reported size
    // has been compared with the limit.
    m_download->doCommand(AdcQueryInfo);
}

// Replaces the current download and its size guard, so a limit reached by the update info cannot
// be mistaken for one reached by the package. Returns false when there is no factory or it makes
// nothing; m_download is then null.
bool AppPluginUpdateManager::createDownload()
{
    disposeDownload();
    std::unique_ptr<AbstractDownload> made = m_downloadFactory ? m_downloadFactory->create() : nullptr;
    if (!made)
        return false;
    m_download = QSharedPointer<AbstractDownload>(made.release(), disposeDownloadLater);
    connect(m_download.data(), &AbstractDownload::running, this, &AppPluginUpdateManager::onDownloadRunning);
    connect(m_download.data(), &AbstractDownload::changed, this, &AppPluginUpdateManager::changed);
    return true;
}

void AppPluginUpdateManager::disposeDownload()
{
    // The guard watches the download, so it is let go first.
    if (m_sizeGuard) {
        disposeLater(m_sizeGuard);
        m_sizeGuard = nullptr;
    }
    if (m_download) {
        // Disconnected before the reference is dropped, so that the stop made by the deleter does
        // not come back to onDownloadRunning() as the end of a step.
        m_download->disconnect(this);
        m_download.reset();
    }
}

// Handles the end of each phase of either download. The sender is compared with m_download because
// a download that was already replaced must not move the run on.
void AppPluginUpdateManager::onDownloadRunning(bool isRunning)
{
    if (isRunning || !m_download || sender() != m_download.data())
        return;
    AbstractError error = m_download->lastError();
    // A download stopped at the limit never counts as complete, whatever the
    // module made of the stop: its bytes are only a prefix.
    if (m_sizeGuard && m_sizeGuard->maxSizeReached())
        error = updateError(7, "108", "Invalid download size");
    setError(error);
    if (error.isError()) {
        // Must come before the run ends: a listener may start a new update() at that point and
        // replace m_download.
        removeDownloadedFile(m_download->info());
        setRunning(false);
        return;
    }
    // Cleared before the transfer is started, so the next stop is taken as the end of the
    // transfer.
    if (m_infoQueryPhase) {
        m_infoQueryPhase = false;
        const qint64 limit = m_stage == DownloadingUpdateInfo ? UpdateInfoSizeLimit : DistributiveSizeLimit;
        const qint64 size = m_download->info().totalSize(false, true, true);
        // A negative size means that it is unknown, so the guard enforces the limit during the
        // transfer. A known size is judged at once: for the update info 307200 bytes pass, while
        // 307201 and 0 fail.
        if (size < 0) {
            m_sizeGuard = new AbstractDownloadOfUnknownSizeManager(m_download.toWeakRef(), limit);
            m_download->doCommand(AdcStart);
        } else if (size >= 1 && size <= limit) {
            m_download->doCommand(AdcStart);
        } else {
            fail(updateError(7, "143", "Invalid download size"));
        }
        return;
    }
    if (m_stage == DownloadingUpdateInfo) {
        decideVersion(m_download->info().destination.data);
        return;
    }
    const AbstractDownloadPersistentInfo& info = m_download->info();
    if (info.files.isEmpty()) {
        fail(updateError(1, "205"));
        return;
    }
    // The file may still bear its partial name after the transfer, so that one is taken when the
    // final name does not exist.
    m_distributivePath = QFile::exists(info.filePath(0, true)) ? info.filePath(0, true) : info.filePath(0, false);
    checkDistributive();
}

// Everything needed is parsed into offer at once, because the bytes come from the current download
// and downloadDistributive() replaces it.
void AppPluginUpdateManager::decideVersion(const QByteArray& updateInfo)
{
    const AppPluginUpdateInfo offer(updateInfo);
    if (offer.error().isError()) {
        fail(offer.error());
        return;
    }
    const AppAbstractPluginInfo* info = m_pluginManager ? m_pluginManager->info() : nullptr;
    if (!info) {
        fail(updateError(2, "168"));
        return;
    }
    // Only a strictly newer offer is downloaded. An equal or older version ends the run without an
    // error and with m_noUpdatesFound set.
    if (compareVersions(info->version(), offer.version()) < 0) {
        if (isHttpsUrl(offer.distributiveUrl()))
            downloadDistributive(offer.distributiveUrl());
        else
            fail(updateError(7, "187"));
        return;
    }
    setError(AbstractError());
    m_noUpdatesFound = true;
    setRunning(false);
}

void AppPluginUpdateManager::downloadDistributive(const QUrl& url)
{
    // The new download begins with a size query again, so the flag that onDownloadRunning()
    // cleared is set once more.
    m_infoQueryPhase = true;
    const QString folder = defaultPackagesFolder();
    // mkpath() also succeeds for a folder that already exists, so its permissions are set on each
    // run and not only when it is made.
    if (!QDir().mkpath(folder) ||
        !QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner)) {
        OMX_LOG_DEFAULT << "[AppPluginUpdateManager]: cannot make the packages folder " << folder;
        fail(updateError(2, "272"));
        return;
    }
    if (!createDownload()) {
        fail(updateError(1, "276"));
        return;
    }
    AbstractDownloadPersistentInfo downloadInfo;
    downloadInfo.rarelySet.edit().originatorsNamesChain = {QString::fromLatin1(kOriginator)};
    downloadInfo.source.url = url;
    downloadInfo.flags |= AbstractDownloadPersistentInfo::FlagNoLogLines;
    downloadInfo.destination.type = DdtFolder;
    downloadInfo.destination.path = folder;
    // Named after the plug-in's UUID, so repeated updates of one plug-in use one file title, and
    // DefrOverwrite below replaces what an earlier run left there.
    downloadInfo.rarelySet.edit().preferredFileTitle = sanitizeFileName(m_pluginManager->info()->uuid(), true, QString());
    downloadInfo.existingFileReaction = DefrOverwrite;
    const bool accepted = m_download->setInfo(downloadInfo);
    OMX_ASSERT(accepted);
    setStage(DownloadingDistributive);
    m_download->doCommand(AdcQueryInfo);
}

void AppPluginUpdateManager::checkDistributive()
{
    setStage(CheckingDistributive);
    setError(AbstractError());
    if (!m_installer) {
        fail(updateError(1, "309"));
        return;
    }
    // Read where the installer unpacks: a large package would hold this thread.
    m_installer->queryInfoInBackground(m_distributivePath, this,
                                       [this](QSharedPointer<AppAbstractPluginInfo> info, AbstractError error) {
                                           // The answer arrives later, so it counts only while
                                           // this run is still at the check.
                                           if (isRunning() && m_stage == CheckingDistributive)
                                               checkedDistributive(info, error);
                                       });
}

// The package must carry the UUID of the installed plug-in. Then only dependencies that the
// installed version does not have are looked at, and the user is asked only if some of those lead
// to missing components.
void AppPluginUpdateManager::checkedDistributive(const QSharedPointer<AppAbstractPluginInfo>& offered,
                                                 const AbstractError& error)
{
    if (!offered) {
        fail(error.isError() ? error : updateError(1, "309"));
        return;
    }
    const AppAbstractPluginInfo* installed = m_pluginManager->info();
    if (!installed) {
        fail(updateError(2, "313"));
        return;
    }
    if (offered->uuid() != installed->uuid()) {
        fail(updateError(7, "315", "Invalid UUID"));
        return;
    }
    // Name and minimum version form the key together: if the installed plug-in needs a component
    // from 1.0 and the offered one needs it from 2.0, the pair counts as new.
    QSet<QPair<QString, QString>> added;
    for (const DependencyInfo& d : offered->dependencies())
        added.insert({d.name, d.minVersion});
    for (const DependencyInfo& d : installed->dependencies())
        added.remove({d.name, d.minVersion});
    if (added.isEmpty()) {
        install();
        return;
    }
    // Without a dependency manager nothing is known, so everything new is missing.
    const ComplexDependencyManager none;
    const AbstractDependencyManager* known = m_dependencyManager ? m_dependencyManager.data() : &none;
    const AbstractDependencyManager& dependencies = *known;
    const PluginMissingComponents missing = missingComponentsInfo(*offered, dependencies, false);
    if (missing.components.isEmpty()) {
        install();
        return;
    }
    // Set before the signal, because a slot connected directly may call
    // installedAllNewDependencies() before emit returns. The run stays open until that call.
    m_waitingForDependencies = true;
    emit newDependenciesMissing(installed->uuid(), m_distributivePath, missing.components,
                                missing.componentsDescriptions, missing.componentsWebPageUrls,
                                hasInstallerForAllMissing(*offered, dependencies));
}

void AppPluginUpdateManager::acceptAllNewPermissions(bool accept)
{
    if (!m_waitingForPermissions)
        return;
    m_waitingForPermissions = false;
    if (accept) {
        checkDistributive();
        return;
    }
    removeDistributive();
    fail(genericError(4, "apppluginupdatemanager,352"));
}

// Taken only while an answer is awaited, and only once, as the flag is cleared first. A refusal
// removes the package and ends the run with an error.
void AppPluginUpdateManager::installedAllNewDependencies(bool installed)
{
    if (!m_waitingForDependencies)
        return;
    m_waitingForDependencies = false;
    if (installed) {
        install();
        return;
    }
    removeDistributive();
    fail(genericError(4, "apppluginupdatemanager,414"));
}

void AppPluginUpdateManager::install()
{
    // Connected before installPlugin(), so that a finish reported during the call is not missed.
    connect(m_installer.data(), &AppAbstractPluginInstaller::finished, this,
            &AppPluginUpdateManager::onInstallFinished);
    setStage(Installing);
    m_installer->installPlugin(m_distributivePath, m_pluginManager->path(), false, true);
}

// The installer may report on other plug-ins too, so the path, the run and the stage must all
// match. Disconnecting afterwards keeps the next install() from adding a second connection, which
// would call this slot twice.
void AppPluginUpdateManager::onInstallFinished(bool install, QString distributivePath, QString path,
                                               AbstractError error, QStringList dangerousPermissions)
{
    Q_UNUSED(install)
    Q_UNUSED(distributivePath)
    Q_UNUSED(dangerousPermissions)
    if (path != m_pluginManager->path() || !isRunning() || m_stage != Installing)
        return;
    m_installer->disconnect(this);
    removeDistributive();
    // The plug-in is reloaded only after a successful installation, and before the run is marked
    // as ended.
    if (error.isError())
        setError(error);
    else
        m_pluginManager->reload();
    setRunning(false);
}

// Clearing the path makes a second call do nothing, so the destructor can call this after any
// outcome.
void AppPluginUpdateManager::removeDistributive()
{
    if (m_distributivePath.isEmpty())
        return;
    QFile::remove(m_distributivePath);
    m_distributivePath.clear();
}
