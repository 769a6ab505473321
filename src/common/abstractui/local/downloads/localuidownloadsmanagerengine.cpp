/*
 * Copies the shared pointers of an engine into the flat struct, reaching through its downloads
 * module and its disk tasks module. Where the disk tasks module is missing, the converters, the
 * virus checker and the missing files tracker stay null.
 */
#include "local/downloads/localuidownloadsmanagerengine.h"

#include "disktasks/dmcoremiscdisktasksmodule.h"
#include "engine/dmcoredownloadsmodule.h"
#include "engine/dmcoremodule.h"

LocalUiDownloadsManagerEngine::LocalUiDownloadsManagerEngine(const QSharedPointer<DmCoreModule>& engine)
{
    // A null engine and one without a downloads module end alike: nothing is copied, not even the
    // disk tasks objects.
    const DmCoreDownloadsModule* downloads = engine ? engine->m_downloadsModule.data() : nullptr;
    if (!downloads)
        return;
    downloadsManager = downloads->m_downloadsManager;
    infosKeeper = downloads->m_infosKeeper;
    // The engine's own tracker: the user's downloads are told apart here.
    tracker = downloads->m_downloadsTracker;
    topmostLogics = downloads->m_topmostLogics;
    autoStartPreventer = downloads->m_autoStartPreventer;
    fileExistsActionRequiredManager = downloads->m_fileExistsActionRequiredManager;
    startedByUserManager = downloads->m_startedByUserManager;
    if (const DmCoreMiscDiskTasksModule* disk = engine->m_miscDiskTasksModule.data()) {
        ffmpegConverter = disk->m_ffmpegConverter;
        mp3Converter = disk->m_mp3Converter;
        mp4Converter = disk->m_mp4Converter;
        virusChecker = disk->m_virusChecker;
        missingFilesTracker = disk->m_missingFilesTracker;
    }
}
