#pragma once

#include <QObject>

// The enumerations the user interface and the engine exchange by name: download
// states, priorities, reactions, kinds, sort keys and flag bits. Bits are plain
// enumerators combined with OR; several carry the engine's own numbers so that
// values pass through without a table.
namespace AbstractDownloadsUi {
Q_NAMESPACE

enum ExternalLink { TrackerListLink = 0, LocalizationLink = 1, MarkOfTheWebFeatureHelpLink = 2 };
Q_ENUM_NS(ExternalLink)

enum DownloadState {
    FilterRunning = 1,
    FilterFinished = 2,
    FilterNonFinished = 4,
    FilterDownloading = 8,
    FilterUploading = 16,
    FilterStopped = 32
};
Q_ENUM_NS(DownloadState)

enum SelectedForDownload {
    IsNotSelectedForDownload = 0,
    FullySelectedForDownload = 1,
    PartiallySelectedForDownload = 2
};
Q_ENUM_NS(SelectedForDownload)

// The priority field of the download record (default 10); 0 skips a file.
enum DownloadPriority {
    DownloadPriorityUnknown = -1,
    DownloadPriorityDontDownload = 0,
    DownloadPriorityLow = 9,
    DownloadPriorityNormal = 10,
    DownloadPriorityHigh = 20
};
Q_ENUM_NS(DownloadPriority)

enum DownloadResumeSupport {
    DownloadResumeSupportUnknown = 0,
    DownloadResumeSupportPresent = 1,
    DownloadResumeSupportAbsent = 2
};
Q_ENUM_NS(DownloadResumeSupport)

enum SortBy { SortByName = 0, SortBySize = 1, SortByProgress = 2, SortByPriority = 3 };
Q_ENUM_NS(SortBy)

enum DownloadAbortReason { AbortedByUnknown = 0, AbortedByUser = 1, AbortedByAlreadyExists = 2 };
Q_ENUM_NS(DownloadAbortReason)

enum FileType { UnknownFile = 0, AudioFile = 1, VideoFile = 2 };
Q_ENUM_NS(FileType)

// The numbers of QCryptographicHash::Algorithm.
enum CryptographicHashAlgorithm { Md5 = 1, Sha1 = 2, Sha256 = 4, Sha512 = 6 };
Q_ENUM_NS(CryptographicHashAlgorithm)

// Bits of the download record's flags word.
enum DownloadFlags {
    AllowChangeSourceUrl = 0x400,
    SupportsRestart = 0x800,
    SupportsSequentialDownload = 0x1000,
    SupportsMirrors = 0x80000,
    CanDetectRemoteResourceChanges = 0x200000,
    RemoteResourceChanged = 0x400000,
    EndlessStream = 0x1000000,
    SupportsMediaDownloadToPlayAsap = 0x20000000,
    EnableMediaDownloadToPlayAsap = 0x40000000
};
Q_ENUM_NS(DownloadFlags)

enum DownloadFileFlags { FileCreated = 1, FilePreallocated = 2, FileMediaReadyToPlay = 8 };
Q_ENUM_NS(DownloadFileFlags)

enum DownloadType { DtUnknown = 0, DtPlaylist = 1, DtChannel = 2, DtVideo = 4 };
Q_ENUM_NS(DownloadType)

enum DownloadExportField {
    ExportAll = -1,
    ExportUrl = 1,
    ExportFile = 2,
    ExportDate = 4,
    ExportSize = 8,
    ExportWebPageUrl = 16
};
Q_ENUM_NS(DownloadExportField)

// The record's existing-file-reaction field.
enum DownloadExistingFileReaction { DefrNotSpecified = 0, DefrAsk = 1, DefrRename = 2, DefrOverwrite = 3 };
Q_ENUM_NS(DownloadExistingFileReaction)

// Equal to the engine's file-exists actions.
enum DownloadFileExistsAction { DfeaRename = 0, DfeaOverwrite = 1, DfeaAbort = 2 };
Q_ENUM_NS(DownloadFileExistsAction)

enum DownloadsSortBy {
    DownloadsSortByCreationTime = 1,
    DownloadsSortByTitle = 2,
    DownloadsSortBySize = 3,
    DownloadsSortById = 4,
    DownloadsSortByOrder = 5,
    DownloadsSortByStatus = 6
};
Q_ENUM_NS(DownloadsSortBy)

// Why automatic starts are held back; the most general reason first.
enum DownloadsAutoStartPreventerCulprit {
    AspcUnknown = 4,
    AspcLowBattery = 3,
    AspcNetworkRoaming = 2,
    AspcNoAllowedNetworkInterfaceFound = 1,
    AspcNotOnline = 0
};
Q_ENUM_NS(DownloadsAutoStartPreventerCulprit)

enum DownloadsWithMissingFilesFilter { MffOff = 0, MffAcceptNormal = 1, MffAcceptMissingFiles = 2 };
Q_ENUM_NS(DownloadsWithMissingFilesFilter)

enum UiExistingFileReaction { ExistingFileSkip = 0, ExistingFileOverwrite = 1, ExistingFileRename = 2 };
Q_ENUM_NS(UiExistingFileReaction)

// Stored as text in the engine's encryption-policy setting.
enum UiBtEncryptionPolicy { PreferEncryption = 0, NoEncryptionAllowed = 1, RequireEncryption = 2 };
Q_ENUM_NS(UiBtEncryptionPolicy)

} // namespace AbstractDownloadsUi
