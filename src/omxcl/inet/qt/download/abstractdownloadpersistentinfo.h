#pragma once

#include "app/qt/abstracterror.h"
#include "data/qt/qtsharedvalue.h"
#include "inet/qt/download/abstractdownloadfileinfo.h"
#include "inet/qt/download/abstractdownloadsourceinfo.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QUuid>
#include <QVariantHash>

// How a word of flag bits is updated.
enum BitFlagsUpdateMode { BfumSet = 0, BfumClear = 1, BfumAdd = 2 };

enum AbstractDownloadDestinationType { DdtMemory = 0, DdtFolder = 1 };

struct AbstractDownloadGuid
{
    int guidType = 0;
    int type = 0;
    QString guid;

    bool operator==(const AbstractDownloadGuid&) const = default;
};

struct AbstractDownloadDescription
{
    QString title;
    QList<int> filesTypes;
    QUrl previewImageUrl;
    QString mediaDurationHr;
    QString ageHr;

    bool operator==(const AbstractDownloadDescription&) const = default;
    // Null texts, not empty ones: their stored forms differ.
    bool isDefault() const
    {
        return title.isNull() && filesTypes.isEmpty() && previewImageUrl.isEmpty() && mediaDurationHr.isNull()
            && ageHr.isNull();
    }
};

struct AbstractDownloadDestination
{
    int type = DdtMemory;
    QString path;
    QByteArray data;

    bool operator==(const AbstractDownloadDestination&) const = default;
};

struct AbstractDownloadMirrorInfo
{
    AbstractDownloadSourceInfo source;

    bool operator==(const AbstractDownloadMirrorInfo&) const = default;
};

struct AbstractDownloadSubtitleInfo
{
    int protocol = 0;
    QUrl url;
    QString ext;
    QString languageCode;
    QString languageName;

    bool operator==(const AbstractDownloadSubtitleInfo&) const = default;
};

// The record's members that are empty in nearly every download, kept together
// so that a record holds one null pointer for all of them.
struct AbstractDownloadRarelySetInfo
{
    QStringList originatorsNamesChain;
    AbstractDownloadGuid guid;
    QList<qint64> childrenDownloadsIds;
    QList<AbstractDownloadMirrorInfo> mirrors;
    QString preferredFileTitle;
    QString preferredFileExt;
    QString userAgent;
    QList<AbstractDownloadSubtitleInfo> subtitles;

    bool operator==(const AbstractDownloadRarelySetInfo&) const = default;
    // Null texts, not empty ones: their stored forms differ.
    bool isDefault() const
    {
        return originatorsNamesChain.isEmpty() && guid.guidType == 0 && guid.type == 0 && guid.guid.isNull()
            && childrenDownloadsIds.isEmpty() && mirrors.isEmpty() && preferredFileTitle.isNull()
            && preferredFileExt.isNull() && userAgent.isNull() && subtitles.isEmpty();
    }
};

// Everything stored about one download across restarts. A plain value.
struct AbstractDownloadPersistentInfo
{
    // Bits of `flags`.
    enum Flag : quint64 {
        FlagFinalDownload = 0x1,
        FlagFinished = 0x2,
        FlagFinishedWithNoError = 0x4,
        FlagHasPostFinishedTasks = 0x40,
        FlagPerFileCompletion = 0x80,
        FlagChildrenAreInternalParts = 0x100,
        FlagAllowChangeSourceUrl = 0x400,
        FlagSupportsRestart = 0x800,
        FlagSupportsSequentialDownload = 0x1000,
        // The download made its own folder: its files are removed, moved, scanned
        // and shown through the topmost ancestor that carries it.
        FlagOwnsFolder = 0x4000,
        FlagHasPlannedChildren = 0x8000,
        FlagNoLogLines = 0x40000,
        FlagSupportsMirrors = 0x80000,
        FlagCanDetectRemoteResourceChanges = 0x200000,
        FlagRemoteResourceChanged = 0x400000,
        FlagEndlessStream = 0x1000000,
        FlagUploadRatioLimitIgnored = 0x2000000,
        FlagKeepPartialSuffix = 0x4000000,
        FlagSupportsMediaDownloadToPlayAsap = 0x20000000,
        FlagEnableMediaDownloadToPlayAsap = 0x40000000,
    };

    // Field groups of updateFields; -1 means the whole record.
    enum Field : qint64 {
        AllFields = -1,
        Destination = 0x1,
        Flags = 0x4,
        FilesPriorities = 0x8,
        Priority = 0x10,
        FilesPaths = 0x20,
        LastError = 0x40,
        SourceUrl = 0x80,
        Title = 0x100,
        ChildrenDownloadsIds = 0x200,
        Source = 0x400,
        ParentDownloadId = 0x800,
        Mirror = 0x1000,
        ExistingFileReaction = 0x2000,
        Order = 0x4000,
        Uuid = 0x8000,
        FilesDetails = 0x10000,
    };

    QtSharedValue<AbstractDownloadRarelySetInfo> rarelySet;
    QUuid uuid;
    QString moduleUid;
    // The lone ints stand in pairs: each alone would take eight bytes.
    int createdBy = 0;
    int resumeSupport = 0;
    quint64 flags = 0;
    qint64 parentDownloadId = -1;
    QtSharedValue<AbstractDownloadDescription> desc;
    AbstractDownloadSourceInfo source;
    QtSharedValue<AbstractDownloadSourceInfo> alternativeSource;
    AbstractDownloadDestination destination;
    QString title;
    QDateTime creationTime;
    QDateTime finishedTime;
    QVariantHash resumeData;
    QtSharedValue<AbstractError> lastError;
    QDateTime lastErrorTime;
    QList<AbstractDownloadFileInfo> files;
    int allFilesType = UnknownFile;
    int priority = 10;
    qint64 tbu2c = 0;
    quint64 supportedOptions = 0;
    int webBrowser = -1;
    int launchableFileIndex = -1;
    int existingFileReaction = 0;
    qint64 order = -1;

    bool operator==(const AbstractDownloadPersistentInfo& other) const;

    bool isFinalDownload() const { return flags & FlagFinalDownload; }
    bool isFinished() const { return flags & FlagFinished; }
    bool isFinishedFinalDownload() const { return isFinalDownload() && isFinished(); }
    bool hasPostFinishedTasks() const { return flags & FlagHasPostFinishedTasks; }
    bool hasChildDownloads() const;
    bool isUploadRatioLimitIgnored() const { return flags & FlagUploadRatioLimitIgnored; }
    // The aborted-operation error does not count as an error.
    bool hasError() const;
    bool isFinishedWithNoError() const;

    void setLastError(const AbstractError& error);
    void setFinished(bool finished, bool setTime);

    QString effectiveTitle() const;
    const QtCompactUrl& webPageOrResourceUrl() const;
    // The file's path joined to a folder destination; the partial name unless finalName.
    QString filePath(int fileIndex, bool finalName) const;

    qint64 filesTypesMask(bool selectedOnly, bool completeOnly) const;
    qint64 bytesDownloaded(bool selectedOnly) const;
    // -1 when a size that is needed is not determined.
    qint64 totalSize(bool selectedOnly, bool donePartOnly, bool allowIncompletePart) const;
    double uploadRatio() const;
    int firstSelectedFileIndex() const;
    int largestSelectedFileIndex() const;
    int selectedFilesCount() const;
    bool hasCreatedSelectedFile() const;
    bool hasCompleteFile() const;
    // A folder download whose created files are all gone from disk (false when it created none).
    bool allCreatedFilesMissing() const;
    bool hasLargeEnoughPreviewableMediaFile(qint64 minimumSize) const;
    bool isFileIncomplete(int fileIndex) const;

    // Bit 0x1: destination paths differ; bit 0x2: effective titles differ.
    int titleAndDestinationDiff(const AbstractDownloadPersistentInfo& other) const;
    // This record is the newer one, `other` the stored one.
    bool filesPathsOnDiskDiffer(const AbstractDownloadPersistentInfo& other) const;

    // Copies the field groups of `other` selected by the mask; true when this record changed.
    bool updateFields(const AbstractDownloadPersistentInfo& other, qint64 fieldsMask, BitFlagsUpdateMode mode);

private:
    bool countsAsDone(const AbstractDownloadFileInfo& file) const;
};

Q_DECLARE_METATYPE(AbstractDownloadPersistentInfo)
