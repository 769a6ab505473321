/*
 * Passes the user's choices for a download being created to the engine's tuners and the recent
 * folders. Calls with creatingDownload false are dropped. The rest are packed with their arguments
 * into a function that runs in the tuners' thread, and the folder then goes on to the thread of
 * the recent folders. The shared pointers captured on the way keep the tuners and folders alive
 * until their turn.
 */
#include "local/downloads/dmappuseractionsmanager.h"

#include "engine/dmcoredownloadsmodule.h"
#include "engine/dmcoremodule.h"
#include "inet/qt/download/abstractdownloadpersistentinfotuner.h"
#include "inet/qt/download/services/abstractdownloadpersistentinfocomplextuner.h"
#include "tuners/downloadoptionstuner.h"
#include "settings/abstractuirecentfolders.h"

#include <QThread>

DmAppUserActionsManager::DmAppUserActionsManager(DmAppUserActionsEngine engine,
                                                 QSharedPointer<AbstractUiRecentFolders> recentFolders,
                                                 QObject* parent)
    : QObject(parent), m_engine(std::move(engine)), m_recentFolders(std::move(recentFolders))
{
}

DmAppUserActionsManager::DmAppUserActionsManager(const QSharedPointer<DmCoreModule>& engine,
                                                 QSharedPointer<AbstractUiRecentFolders> recentFolders,
                                                 QObject* parent)
    : DmAppUserActionsManager(DmAppUserActionsEngine(engine), std::move(recentFolders), parent)
{
}

DmAppUserActionsManager::~DmAppUserActionsManager() = default;

DmAppUserActionsEngine::DmAppUserActionsEngine(const QSharedPointer<DmCoreModule>& engine)
{
    // A null module, or one without a downloads module, leaves all members null; the manager then
    // has no tuners to tell, but can still report folders.
    DmCoreDownloadsModule* downloads = engine ? engine->m_downloadsModule.data() : nullptr;
    if (!downloads)
        return;
    postBuildTuners = downloads->m_persistentInfoTuner;
    optionsTuner = downloads->m_optionsTuner;
    tunersThreadObject = downloads;
}

// Runs the call at once if the caller is already in the tuners' thread or no thread object is set,
// otherwise queues it. Qt drops a queued call whose context object is destroyed first.
void DmAppUserActionsManager::runInTunersThread(std::function<void()> call)
{
    QObject* context = m_engine.tunersThreadObject.data();
    if (!context || context->thread() == QThread::currentThread())
        call();
    else
        QMetaObject::invokeMethod(context, std::move(call), Qt::QueuedConnection);
}

void DmAppUserActionsManager::onUserChangedDownloadSettings(qlonglong id, AbstractDownloadPersistentInfo info,
                                                            QSharedPointer<CreatingDownloadAccompanyingInfo> accInfo,
                                                            qulonglong infoFields, bool creatingDownload)
{
    if (!creatingDownload)
        return;
    QSharedPointer<AbstractUiRecentFolders> folders;
    // With infoFields 0x3 the destination bit is set and the folder is learned; with 0x2 only the
    // tuners hear of the change.
    if ((infoFields & DestinationPathChanged) && m_recentFolders)
        folders = m_recentFolders;
    // Copied before info is moved into the call below, and apart from the info handed to the
    // tuners.
    const QString path = info.destination.path;
    runInTunersThread([tuners = m_engine.postBuildTuners, id, info = std::move(info), accInfo, infoFields,
                       folders = std::move(folders), path]() mutable {
        if (tuners)
            tuners->onUserChangedSettings(id, info, accInfo, infoFields);
        if (!folders)
            return;
        // The folders after the tuners, in the folders' own thread, which
        // also gets the last reference.
        AbstractUiRecentFolders* target = folders.data();
        QMetaObject::invokeMethod(target, [folders = std::move(folders), path] { folders->onUserChosenFolder(path); });
    });
}

void DmAppUserActionsManager::onUserChangedDownloadOptions(qlonglong id, AbstractDownloadTuner::Options options,
                                                           QSharedPointer<CreatingDownloadAccompanyingInfo> accInfo,
                                                           bool creatingDownload)
{
    // Unlike the settings, the options concern nobody but the tuner, so without one there is
    // nothing to post.
    if (!creatingDownload || !m_engine.optionsTuner)
        return;
    runInTunersThread([tuner = m_engine.optionsTuner, id, options = std::move(options), accInfo]() mutable {
        tuner->onUserChangedOptions(id, options, accInfo, true);
    });
}
