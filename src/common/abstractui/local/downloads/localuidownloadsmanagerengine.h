/*
 * Bundles the engine objects that the local downloads manager works on, so that the manager is
 * handed one value. The struct is filled from an engine module by the explicit constructor, or
 * member by member after default construction. Copies share the objects, and a non-null pointer
 * keeps its object alive as long as a copy exists.
 */
#pragma once

#include <QSharedPointer>

// Forward declarations are enough: QSharedPointer fixes its deleter when the pointer is created,
// so copying and destroying need no complete type.
class AbstractDownloadFilesFfmpegConverter;
class AbstractDownloadFilesToMp3Converter;
class AbstractDownloadFilesToMp4Converter;
class AbstractDownloadsAutoStartPreventer;
class AbstractDownloadsFileExistsActionRequiredManager;
class AbstractDownloadsInfosKeeper;
class AbstractDownloadsManager;
class AbstractDownloadsMissingFilesTracker;
class AbstractDownloadsTopmostLogics;
class AbstractDownloadsTracker;
class AbstractDownloadsVirusChecker;
class DmCoreModule;
class DownloadsStartedByUserManager;

// The engine objects the local downloads manager commands; any may be null,
// and then what needs it does nothing.
struct LocalUiDownloadsManagerEngine
{
    LocalUiDownloadsManagerEngine() = default;
    // The objects of a started engine module.
    explicit LocalUiDownloadsManagerEngine(const QSharedPointer<DmCoreModule>& engine);

    QSharedPointer<AbstractDownloadsManager> downloadsManager;
    QSharedPointer<AbstractDownloadsInfosKeeper> infosKeeper;
    QSharedPointer<AbstractDownloadsTracker> tracker;
    QSharedPointer<AbstractDownloadsTopmostLogics> topmostLogics;
    QSharedPointer<AbstractDownloadsAutoStartPreventer> autoStartPreventer;
    QSharedPointer<AbstractDownloadsFileExistsActionRequiredManager> fileExistsActionRequiredManager;
    QSharedPointer<DownloadsStartedByUserManager> startedByUserManager;
    QSharedPointer<AbstractDownloadFilesFfmpegConverter> ffmpegConverter;
    QSharedPointer<AbstractDownloadFilesToMp3Converter> mp3Converter;
    QSharedPointer<AbstractDownloadFilesToMp4Converter> mp4Converter;
    QSharedPointer<AbstractDownloadsVirusChecker> virusChecker;
    QSharedPointer<AbstractDownloadsMissingFilesTracker> missingFilesTracker;
};
