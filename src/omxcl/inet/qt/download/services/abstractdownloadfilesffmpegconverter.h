#pragma once

#include "abstractdownloadprocesslaunchmanager.h"
#include "app/qt/abstracterror.h"

#include <QHash>
#include <QList>
#include <QMetaType>
#include <QObject>
#include <QSharedPointer>
#include <QSet>
#include <QStringList>

class AbstractDownloadsFullLocker;
class AbstractDownloadsInfosKeeper;
class AbstractDownloadsRunTimeInfosKeeper;
class QtFfmpegManager;

// Converts downloads' media files with ffmpeg, one process per file, as tasks
// under full locks. ffmpeg writes a fresh file beside the destination that
// replaces the destination only once ffmpeg succeeded, so a failed, missing or
// aborted ffmpeg never costs the user an existing file.
class AbstractDownloadFilesFfmpegConverter : public QObject
{
    Q_OBJECT
public:
    enum ExistingFileReaction : int { ExistingFileSkip = 0, ExistingFileOverwrite = 1, ExistingFileRename = 2 };
    Q_ENUM(ExistingFileReaction)

    struct FileConvertResult
    {
        int fileIndex = -1;
        QString sourcePath;
        // Empty when no destination could be made.
        QString destinationPath;
        // Code 0: converted.
        AbstractError error;
    };

    struct TaskFilesConvertResult
    {
        QHash<qint64, QList<FileConvertResult>> results;
        // In the order of failure; skipped and aborted files are not listed.
        QStringList failedFiles;
    };

    AbstractDownloadFilesFfmpegConverter(QSharedPointer<AbstractDownloadsInfosKeeper> infos,
                                         QSharedPointer<AbstractDownloadsRunTimeInfosKeeper> runTimeInfos,
                                         QSharedPointer<QtFfmpegManager> ffmpeg,
                                         QSharedPointer<AbstractDownloadsFullLocker> fullLocker,
                                         QObject* parent = nullptr);
    ~AbstractDownloadFilesFfmpegConverter() override;

    // Any thread; shared by every kind of conversion.
    int nextTaskId();
    bool isRunning() const;
    QSharedPointer<QtFfmpegManager> ffmpegManager() const { return m_ffmpeg; }

signals:
    void running(bool isRunning);
    // The task waits for sumbitFilesExistsReaction about these destinations.
    void destinationFilesExists(int taskId, QStringList files);
    void taskFinished(int taskId, QString convertTaskName,
                      AbstractDownloadFilesFfmpegConverter::TaskFilesConvertResult result);

public slots:
    // files: indices into the download's files (outside ones are passed
    // over); empty: all files of the download and of its child downloads.
    void convert(int taskId, qint64 downloadId, QList<int> files, bool allowAudioSources, bool allowVideoSources,
                 QString destinationDir, QStringList customArguments, QString outputFilesSuffix,
                 QString convertTaskName = QString());
    // One reaction per file of the question, in its order; missing ones
    // overwrite, surplus ones are ignored.
    void sumbitFilesExistsReaction(int taskId,
                                   QList<AbstractDownloadFilesFfmpegConverter::ExistingFileReaction> overwriteFiles,
                                   bool abort);
    void abortForDownload(qint64 downloadId);
    void abortAll();

private slots:
    void onTaskFinished(int taskId);

private:
    struct FileConvertRecord
    {
        int fileIndex = -1;
        QString sourcePath;
        qint64 size = -1;
        // Empty: the entry is dropped.
        QString destinationPath;
        QString workingFolder;
        // The destination is an empty file this task created to hold the name.
        bool reserved = false;
    };

    struct DownloadFilesConvertRecord
    {
        qint64 downloadId = -1;
        QList<FileConvertRecord> files;
        AbstractError error;
    };

    struct ExistingDestinationFile
    {
        int recordIndex = 0;
        int entryIndex = 0;
    };

    struct StartingConvertTaskRecord
    {
        int taskId = 0;
        QStringList customArguments;
        QList<DownloadFilesConvertRecord> downloads;
        QList<ExistingDestinationFile> existingFiles;
        AbstractDownloadProcessLaunchManager::ProcessesReadyFn processesReady;
    };

    struct TaskRequest
    {
        int taskId = 0;
        QList<qint64> ids;
        QList<int> files;
        QString destinationDir;
        bool namedFiles = false;
        QStringList customArguments;
        QString outputFilesSuffix;
        bool allowAudio = false;
        bool allowVideo = false;
    };

    void collectFiles(const TaskRequest& request, AbstractDownloadProcessLaunchManager::ProcessesReadyFn processesReady);
    void settleCollisions(StartingConvertTaskRecord record);
    // A new numbered, reserved name for an entry, none of `taken`; on failure the entry is dropped with a result.
    void renameEntry(StartingConvertTaskRecord& record, int recordIndex, int entryIndex, const QSet<QString>& taken,
                     const char* source);
    void dropReservedFiles(const StartingConvertTaskRecord& record);
    void launchProcesses(StartingConvertTaskRecord record);
    void appendResult(int taskId, qint64 downloadId, const FileConvertResult& result, bool failed);

    QSharedPointer<AbstractDownloadsInfosKeeper> m_infos;
    QSharedPointer<QtFfmpegManager> m_ffmpeg;
    QSharedPointer<AbstractDownloadsFullLocker> m_fullLocker;
    QSharedPointer<AbstractDownloadProcessLaunchManager> m_launcher;
    QHash<int, StartingConvertTaskRecord> m_pendingTasks;
    QHash<int, QString> m_taskNames;
    QHash<int, TaskFilesConvertResult> m_taskResults;
};

Q_DECLARE_METATYPE(AbstractDownloadFilesFfmpegConverter::TaskFilesConvertResult)
