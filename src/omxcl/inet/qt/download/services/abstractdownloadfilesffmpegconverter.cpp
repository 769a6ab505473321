/*
 * Converts the finished audio and video files of a download with ffmpeg, one process per file.
 * convert starts a task in the launcher, which calls back into collectFiles for the list of
 * processes; settleCollisions then gives each file a destination of its own. If some destinations
 * exist already, the task waits in m_pendingTasks until sumbitFilesExistsReaction brings the
 * answers, otherwise launchProcesses hands the list over directly. Each process writes to a work
 * file that is renamed to the destination on success. Results gather per task and leave with
 * taskFinished.
 */
#include "abstractdownloadfilesffmpegconverter.h"

#include "abstractdownloadsfulllocker.h"
#include "app/qt/qtqobjectstracker.h"
#include "fs/qt/utils.h"
#include "inet/qt/download/manager/abstractdownloadsinfoskeeper.h"
#include "qt/media/ffmpeg/qtffmpegmanager.h"
#include "qtapplogstream.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMetaObject>
#include <QPointer>
#include <QThread>
#include <cstdio>

namespace {
using Reaction = AbstractDownloadFilesFfmpegConverter::ExistingFileReaction;

// The later of "/" and "\"; -1 when there is none.
qsizetype lastSeparator(const QString& path)
{
    // Both kinds are looked for, so a path may mix them. Without a separator the result is -1, and
    // the callers' + 1 then makes the name start at 0.
    return std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
}

// A path that ends in a separator gives an empty name.
QString nameAfterSeparator(const QString& path)
{
    return path.mid(lastSeparator(path) + 1);
}

// name's extension replaced by suffix; the extension is looked for in the file-name part only.
QString withSuffix(const QString& name, const QString& suffix)
{
    const qsizetype nameStart = lastSeparator(name) + 1;
    // For "video.mkv" and "mp4" the dot at 5 is kept and the result is "video.mp4". In "a.b/clip"
    // the dot at 1 lies before the name's start at 4, so nothing is cut and "a.b/clip.mp4" comes
    // out. A leading dot, as in ".clip", does not count as the start of an extension either.
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    QString result = name;
    if (dot > nameStart)
        result.truncate(dot + 1);
    else if (!name.endsWith(QLatin1Char('.')))
        result += QLatin1Char('.');
    return result + suffix;
}

// Lets launchProcesses tell an aborted file from a failed one: both get a result, but only the
// failed one is listed in failedFiles.
bool isAbortError(const AbstractError& error)
{
    return error.code == 4 && error.category == "GenericError";
}

// The empty file a task made to hold a name, once nothing was written into it.
void removeReservedIfEmpty(const QString& path)
{
    // The size check protects a file that has received content since it was reserved.
    const QFileInfo info(path);
    if (info.isFile() && info.size() == 0)
        QFile::remove(path);
}

// Where ffmpeg writes: beside the destination, with its extension, reserved
// so that nothing else takes the name meanwhile.
std::pair<QString, AbstractError> reserveWorkFile(const QString& destination)
{
    const QString folder = QFileInfo(destination).absolutePath();
    if (!QDir().mkpath(folder))
        return {QString(), AbstractError(5, "QtFileError", OMX_SOURCE)};
    const QString name = QFileInfo(destination).fileName();
    // "movie.mp4" becomes ".movie.converting.mp4". The extension stays last because ffmpeg chooses
    // the output format by it, and the shared folder lets the final rename stay within one
    // directory.
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    const QString work = dot > 0 ? name.left(dot) + QLatin1String(".converting") + name.mid(dot)
                                 : name + QLatin1String(".converting");
    return createUniqueFile(joinedPath(folder, QLatin1Char('.') + work));
}
} // namespace

AbstractDownloadFilesFfmpegConverter::AbstractDownloadFilesFfmpegConverter(
    QSharedPointer<AbstractDownloadsInfosKeeper> infos, QSharedPointer<AbstractDownloadsRunTimeInfosKeeper> runTimeInfos,
    QSharedPointer<QtFfmpegManager> ffmpeg, QSharedPointer<AbstractDownloadsFullLocker> fullLocker, QObject* parent)
    : QObject(parent)
    , m_infos(std::move(infos))
    , m_ffmpeg(std::move(ffmpeg))
    , m_fullLocker(std::move(fullLocker))
{
    m_launcher = QSharedPointer<AbstractDownloadProcessLaunchManager>::create(m_fullLocker, m_ffmpeg,
                                                                             std::move(runTimeInfos));
    if (const auto tracker = QtQObjectsTracker::instance())
        tracker->registerObject(m_launcher.data(), "AbstractDownloadProcessLaunchManager");
    connect(m_launcher.data(), &AbstractDownloadProcessLaunchManager::running, this,
            &AbstractDownloadFilesFfmpegConverter::running);
    connect(m_launcher.data(), &AbstractDownloadProcessLaunchManager::taskFinished, this,
            &AbstractDownloadFilesFfmpegConverter::onTaskFinished);
    // The types are registered by name once; a further converter finds them and skips this.
    if (!QMetaType::fromName("AbstractDownloadFilesFfmpegConverter::TaskFilesConvertResult").isValid())
        qRegisterMetaType<TaskFilesConvertResult>("AbstractDownloadFilesFfmpegConverter::TaskFilesConvertResult");
    if (!QMetaType::fromName("QList<AbstractDownloadFilesFfmpegConverter::ExistingFileReaction>").isValid())
        qRegisterMetaType<QList<ExistingFileReaction>>(
            "QList<AbstractDownloadFilesFfmpegConverter::ExistingFileReaction>");
}

AbstractDownloadFilesFfmpegConverter::~AbstractDownloadFilesFfmpegConverter() = default;

// The id must come from here, as convert launches the task in the same launcher under it.
int AbstractDownloadFilesFfmpegConverter::nextTaskId()
{
    return m_launcher->nextId();
}

bool AbstractDownloadFilesFfmpegConverter::isRunning() const
{
    return m_launcher->isRunning();
}

void AbstractDownloadFilesFfmpegConverter::convert(int taskId, qint64 downloadId, QList<int> files,
                                                   bool allowAudioSources, bool allowVideoSources,
                                                   QString destinationDir, QStringList customArguments,
                                                   QString outputFilesSuffix, QString convertTaskName)
{
    if (QThread::currentThread() != thread()) {
        // The lambda holds copies of all arguments, so the call does not depend on the caller's
        // objects when it runs later.
        QMetaObject::invokeMethod(
            this,
            [=, this] {
                convert(taskId, downloadId, files, allowAudioSources, allowVideoSources, destinationDir,
                        customArguments, outputFilesSuffix, convertTaskName);
            },
            Qt::QueuedConnection);
        return;
    }
    // A locked or unknown download ends the call without a signal.
    if (m_fullLocker->isLocked(downloadId))
        return;

    TaskRequest request;
    {
        // The block ends the read lock before the launch, since collectFiles takes the lock of the
        // same record again.
        const auto ref = m_infos->infoRef(downloadId, true);
        if (ref.isNull())
            return;
        const auto lock = ref.readLocker();
        const AbstractDownloadPersistentInfo* info = ref.info();
        request.destinationDir = destinationDir;
        if (info->flags & AbstractDownloadPersistentInfo::FlagOwnsFolder) {
            // A download with a folder of its own gets a folder of the same name in the
            // destination: "/data/Show" with the destination "/out" gives "/out/Show". An empty
            // name, from a path that ends in a separator, adds nothing.
            const QString own = nameAfterSeparator(info->destination.path);
            if (!own.isEmpty())
                request.destinationDir += QLatin1Char('/') + own;
        }
    }
    request.taskId = taskId;
    request.ids = {downloadId};
    // File indices mean something only within one download, so children are added only when no
    // files were named.
    if (files.isEmpty())
        request.ids += m_infos->childrenIds(downloadId, true, false);
    request.files = files;
    request.namedFiles = !files.isEmpty();
    request.customArguments = customArguments;
    request.outputFilesSuffix = outputFilesSuffix;
    request.allowAudio = allowAudioSources;
    request.allowVideo = allowVideoSources;

    // Stored before the launch, so that the name is already there should the task finish inside
    // the call.
    if (!convertTaskName.isEmpty())
        m_taskNames.insert(taskId, convertTaskName);
    QPointer<AbstractDownloadFilesFfmpegConverter> self(this);
    m_launcher->launch(taskId, request.ids, convertTaskName,
                       [self, request](AbstractDownloadProcessLaunchManager::ProcessesReadyFn processesReady) {
                           // The launcher gets its answer even if the converter is gone by then;
                           // the empty list stands for nothing to run.
                           if (self)
                               self->collectFiles(request, processesReady);
                           else
                               processesReady({});
                       });
    // A refused task leaves no name behind.
    if (!m_launcher->hasTask(taskId))
        m_taskNames.remove(taskId);
}

void AbstractDownloadFilesFfmpegConverter::collectFiles(
    const TaskRequest& request, AbstractDownloadProcessLaunchManager::ProcessesReadyFn processesReady)
{
    StartingConvertTaskRecord record;
    record.taskId = request.taskId;
    record.customArguments = request.customArguments;
    record.processesReady = std::move(processesReady);
    for (qint64 id : request.ids) {
        DownloadFilesConvertRecord download;
        download.downloadId = id;
        // The records are read afresh here, as a download may have changed or gone since convert.
        // One that is gone keeps an entry without files.
        const auto ref = m_infos->infoRef(id, true);
        if (!ref.isNull()) {
            const auto lock = ref.readLocker();
            const AbstractDownloadPersistentInfo* info = ref.info();
            if (!info->files.isEmpty() && info->createdBy == 1) {
                QList<int> indices = request.files;
                // No named files means every file of the download.
                if (indices.isEmpty()) {
                    for (int i = 0; i < info->files.size(); ++i)
                        indices << i;
                }
                for (int index : std::as_const(indices)) {
                    if (index < 0 || index >= info->files.size())
                        continue;
                    const AbstractDownloadFileInfo& file = info->files.at(index);
                    const int type = file.details->type;
                    const bool typeAllowed =
                        (type == AudioFile && request.allowAudio) || (type == VideoFile && request.allowVideo);
                    // Only files that are wanted, of an allowed type and fully downloaded are
                    // converted; the others are passed over without a result.
                    if (file.priority == 0 || !typeAllowed || file.doneBytes() != file.size)
                        continue;
                    const QString relative = file.nameOnDisk();
                    const QString source = joinedPath(info->destination.path, relative);
                    if (!QFileInfo::exists(source)) {
                        // A missing source marks the download with an error, but its other files
                        // are still converted.
                        download.error = AbstractError(5, "QtFileError", OMX_SOURCE);
                        continue;
                    }
                    FileConvertRecord entry;
                    entry.fileIndex = index;
                    entry.sourcePath = source;
                    entry.size = file.size;
                    // Named files go straight into the destination folder, while a whole download
                    // keeps its subfolders: "s1/a.mkv" becomes "a.mp4" in the first case and
                    // "s1/a.mp4" in the second.
                    const QString name = request.namedFiles ? nameAfterSeparator(relative) : relative;
                    entry.destinationPath = joinedPath(request.destinationDir, withSuffix(name, request.outputFilesSuffix));
                    entry.workingFolder = info->destination.path;
                    download.files << entry;
                }
            }
        }
        record.downloads << download;
    }
    settleCollisions(std::move(record));
}

void AbstractDownloadFilesFfmpegConverter::renameEntry(StartingConvertTaskRecord& record, int recordIndex,
                                                       int entryIndex, const QSet<QString>& taken, const char* source)
{
    DownloadFilesConvertRecord& download = record.downloads[recordIndex];
    FileConvertRecord& entry = download.files[entryIndex];
    const QString desired = entry.destinationPath;
    // Left empty when no free name can be made, which is the mark by which the callers drop the
    // entry.
    entry.destinationPath.clear();
    QDir().mkpath(QFileInfo(desired).absolutePath());
    // The new file holds the name on the disk, and the check also rules out names that other
    // entries have been given but not yet written.
    const auto [path, error] = createUniqueFile(desired, [&](const QString& p) { return taken.contains(p); });
    if (!path.isEmpty()) {
        entry.destinationPath = path;
        entry.reserved = true;
        return;
    }
    // The first error of a download is kept; later ones show only in the results of their files.
    if (error.isError() && !download.error.isError())
        download.error = error;
    FileConvertResult result;
    result.fileIndex = entry.fileIndex;
    result.sourcePath = entry.sourcePath;
    result.error = error.isError() ? error : genericError(1, source);
    appendResult(record.taskId, download.downloadId, result, true);
}

void AbstractDownloadFilesFfmpegConverter::settleCollisions(StartingConvertTaskRecord record)
{
    // The destinations of the entries settled so far.
    QSet<QString> taken;
    for (int r = 0; r < record.downloads.size(); ++r) {
        for (int e = 0; e < record.downloads[r].files.size(); ++e) {
            const FileConvertRecord& entry = record.downloads[r].files[e];
            if (entry.destinationPath.isEmpty())
                continue;
            // A clash with the source or with another entry is solved by a new name without
            // asking. With "a.avi" and "a.mkv" both going to "a.mp4", the first keeps the name and
            // the second gets another. Only a file that was there before leads to a question.
            if (entry.destinationPath == entry.sourcePath || taken.contains(entry.destinationPath))
                renameEntry(record, r, e, taken, OMX_SOURCE);
            else if (QFileInfo::exists(entry.destinationPath))
                record.existingFiles << ExistingDestinationFile{r, e};
            if (!record.downloads[r].files[e].destinationPath.isEmpty())
                taken.insert(record.downloads[r].files[e].destinationPath);
        }
    }
    // Drop the entries without a destination, keeping the question's indices right.
    QList<ExistingDestinationFile> existing;
    for (int r = 0; r < record.downloads.size(); ++r) {
        QList<FileConvertRecord> kept;
        for (int e = 0; e < record.downloads[r].files.size(); ++e) {
            const FileConvertRecord& entry = record.downloads[r].files[e];
            if (entry.destinationPath.isEmpty())
                continue;
            // Dropping entries shifts the ones behind them. If entry 0 of three is dropped and
            // entry 2 has an existing destination, the question must point to 1, which is the size
            // of kept at that moment.
            for (const auto& x : std::as_const(record.existingFiles)) {
                if (x.recordIndex == r && x.entryIndex == e)
                    existing << ExistingDestinationFile{r, int(kept.size())};
            }
            kept << entry;
        }
        record.downloads[r].files = kept;
    }
    record.existingFiles = existing;

    if (record.existingFiles.isEmpty()) {
        launchProcesses(std::move(record));
        return;
    }
    // The order of this list matters, since the reactions are matched to the questions by
    // position.
    QStringList files;
    for (const auto& x : std::as_const(record.existingFiles))
        files << record.downloads[x.recordIndex].files[x.entryIndex].destinationPath;
    // Copied first, because the record is moved away before the signal needs the id.
    const int taskId = record.taskId;
    // Stored before the signal, so that a slot can answer from within it.
    m_pendingTasks.insert(taskId, std::move(record));
    emit destinationFilesExists(taskId, files);
}

void AbstractDownloadFilesFfmpegConverter::sumbitFilesExistsReaction(int taskId, QList<ExistingFileReaction> overwriteFiles,
                                                                     bool abort)
{
    if (QThread::currentThread() != thread()) {
        QMetaObject::invokeMethod(
            this, [=, this] { sumbitFilesExistsReaction(taskId, overwriteFiles, abort); }, Qt::QueuedConnection);
        return;
    }
    const auto it = m_pendingTasks.find(taskId);
    if (it == m_pendingTasks.end())
        return;
    // Taken out of the map at once, so a second answer for the same task finds nothing and is
    // ignored.
    StartingConvertTaskRecord record = std::move(*it);
    m_pendingTasks.erase(it);
    if (abort) {
        dropReservedFiles(record);
        // The launcher is still waiting for its list, so an abort must answer it as well, with
        // nothing to run.
        record.processesReady({});
        return;
    }
    QSet<QString> taken;
    // Includes the existing destinations themselves, so a renamed entry cannot get its old name
    // back.
    for (const auto& download : std::as_const(record.downloads)) {
        for (const auto& entry : download.files)
            taken.insert(entry.destinationPath);
    }
    // Surplus reactions are ignored. A question without a reaction keeps its destination, so that
    // file is overwritten like one answered with overwriting.
    const qsizetype count = std::min(overwriteFiles.size(), record.existingFiles.size());
    for (qsizetype i = 0; i < count; ++i) {
        const ExistingDestinationFile x = record.existingFiles.at(i);
        // A skipped file is dropped below and leaves no result in the task.
        if (overwriteFiles.at(i) == ExistingFileSkip)
            record.downloads[x.recordIndex].files[x.entryIndex].destinationPath.clear();
        else if (overwriteFiles.at(i) == ExistingFileRename)
            renameEntry(record, x.recordIndex, x.entryIndex, taken, OMX_SOURCE);
    }
    for (auto& download : record.downloads) {
        QList<FileConvertRecord> kept;
        for (const auto& entry : std::as_const(download.files)) {
            if (!entry.destinationPath.isEmpty())
                kept << entry;
        }
        download.files = kept;
    }
    record.existingFiles.clear();
    launchProcesses(std::move(record));
}

// Only names this task created are touched; a file that existed before is never marked as
// reserved.
void AbstractDownloadFilesFfmpegConverter::dropReservedFiles(const StartingConvertTaskRecord& record)
{
    for (const auto& download : record.downloads) {
        for (const auto& entry : download.files) {
            if (entry.reserved)
                removeReservedIfEmpty(entry.destinationPath);
        }
    }
}

void AbstractDownloadFilesFfmpegConverter::launchProcesses(StartingConvertTaskRecord record)
{
    using Launcher = AbstractDownloadProcessLaunchManager;
    const int queueLimit = QtFfmpegManager::idealFfmpegCount();
    const QString ffmpeg = m_ffmpeg->ffmpegPath();
    QPointer<AbstractDownloadFilesFfmpegConverter> self(this);
    QList<Launcher::ProcessInfosForDownload> all;
    for (const DownloadFilesConvertRecord& download : std::as_const(record.downloads)) {
        Launcher::ProcessInfosForDownload forDownload;
        forDownload.downloadId = download.downloadId;
        forDownload.error = download.error;
        for (const FileConvertRecord& entry : download.files) {
            // Each process writes to a file of its own, so an existing destination stays intact
            // until the conversion has succeeded.
            const auto reservedWork = reserveWorkFile(entry.destinationPath);
            const QString work = reservedWork.first;
            const AbstractError workError = reservedWork.second;
            if (work.isEmpty()) {
                // Without a work file this entry fails here and its reserved name is given up,
                // while the remaining files still get their processes.
                if (entry.reserved)
                    removeReservedIfEmpty(entry.destinationPath);
                FileConvertResult result{entry.fileIndex, entry.sourcePath, entry.destinationPath, workError};
                appendResult(record.taskId, download.downloadId, result, true);
                if (!forDownload.error.isError())
                    forDownload.error = workError;
                continue;
            }
            Launcher::ProcessInfo process;
            process.path = ffmpeg;
            // The work file already exists as a reservation, so ffmpeg needs -y to write over it.
            // The custom arguments stand after the input and therefore apply to the output.
            process.args << QStringLiteral("-y") << QStringLiteral("-i") << nativePathWithLongPathPrefix(entry.sourcePath)
                         << record.customArguments << nativePathWithLongPathPrefix(work);
            process.workingDir = entry.workingFolder;
            process.mergeChannels = true;
            process.useQueue = true;
            process.maxRunningProcessesInQueue = queueLimit;
            process.weight = entry.size;
            const QString destination = entry.destinationPath;
            // Made again right before the start, since a queued process may start long after the
            // work file was reserved.
            process.onLaunching = [destination] { QDir(QFileInfo(destination).absolutePath()).mkpath(QStringLiteral(".")); };
            const qint64 downloadId = download.downloadId;
            const FileConvertRecord e = entry;
            // Everything is captured by value and the converter only through a guarded pointer, so
            // the files are renamed or cleaned up even when the converter no longer exists.
            process.onFinished = [self, downloadId, e, work](int taskId, AbstractError error, int exitCode) {
                bool converted = !error.isError() && exitCode == 0;
                if (converted) {
                    // rename() replaces the destination in one step.
                    if (std::rename(QFile::encodeName(work).constData(),
                                    QFile::encodeName(e.destinationPath).constData()) != 0) {
                        error = AbstractError(5, "QtFileError", OMX_SOURCE);
                        converted = false;
                    }
                } else if (!error.isError()) {
                    // The process ran but returned a code other than 0, which carries no error by
                    // itself, so one is made for the result.
                    error = genericError(1, OMX_SOURCE);
                }
                if (!converted) {
                    // Removes the partial output, and then the reserved destination if it is still
                    // empty. An existing file that was to be overwritten remains as it was.
                    QFile::remove(work);
                    if (e.reserved)
                        removeReservedIfEmpty(e.destinationPath);
                }
                if (self) {
                    FileConvertResult result{e.fileIndex, e.sourcePath, e.destinationPath,
                                             converted ? AbstractError() : error};
                    self->appendResult(taskId, downloadId, result, !converted && !isAbortError(error));
                }
            };
            forDownload.processes << process;
        }
        // Added even without processes, so that the launcher also learns of a download that has
        // only an error.
        all << forDownload;
    }
    record.processesReady(all);
}

void AbstractDownloadFilesFfmpegConverter::appendResult(int taskId, qint64 downloadId, const FileConvertResult& result,
                                                        bool failed)
{
    // The first result of a task creates its entry, and onTaskFinished removes it.
    TaskFilesConvertResult& task = m_taskResults[taskId];
    task.results[downloadId] << result;
    if (failed)
        task.failedFiles << result.sourcePath;
}

void AbstractDownloadFilesFfmpegConverter::onTaskFinished(int taskId)
{
    // Taking the values out leaves nothing behind for the id; a task without a name or results
    // reports empty ones.
    emit taskFinished(taskId, m_taskNames.take(taskId), m_taskResults.take(taskId));
}

void AbstractDownloadFilesFfmpegConverter::abortAll()
{
    if (QThread::currentThread() != thread()) {
        QMetaObject::invokeMethod(this, [this] { abortAll(); }, Qt::QueuedConnection);
        return;
    }
    m_launcher->abortAll();
    // keys() is a copy, which is needed because each call removes its task from the map.
    for (int id : m_pendingTasks.keys())
        sumbitFilesExistsReaction(id, {}, true);
}

void AbstractDownloadFilesFfmpegConverter::abortForDownload(qint64 downloadId)
{
    if (QThread::currentThread() != thread()) {
        QMetaObject::invokeMethod(this, [this, downloadId] { abortForDownload(downloadId); }, Qt::QueuedConnection);
        return;
    }
    QList<qint64> ids{downloadId};
    ids += m_infos->childrenIds(downloadId, true, false);
    // Covers the children as well, since a task for a whole download includes them.
    m_launcher->abortForDownloads(ids);
    for (auto it = m_pendingTasks.cbegin(); it != m_pendingTasks.cend(); ++it) {
        for (const auto& download : it->downloads) {
            if (download.downloadId == downloadId) {
                sumbitFilesExistsReaction(it.key(), {}, true);
                // The call above has removed the entry this iterator points to, so the loop must
                // not go on.
                return;
            }
        }
    }
}
