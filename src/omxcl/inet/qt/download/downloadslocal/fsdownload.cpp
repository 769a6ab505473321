/*
 * Drives one local file copy from command to result. A run starts in processCommand, passes
 * through checkSource and prepareAndStart, and then hands the copying to a worker through queued
 * calls. The worker's signals and the companion's operation signals come back to the on...
 * handlers, which choose the next step. The state lives in m_info and a few flags, and file
 * operations may run both before and after the copy. A run ends in stopWithError, where an empty
 * error means success.
 */
#include "fsdownload.h"

#include "app/qt/qtqobjectstracker.h"
#include "fsdownloadworker.h"
#include "inet/qt/download/abstractdownloadfileops.h"

#include <QDir>
#include <QFileInfo>
#include <QThread>
#include <sys/stat.h>

const QString FsDownload::ModuleUid = QStringLiteral("downloadslocal");

namespace {

// The number is a literal chosen by the caller and goes into the location text, so fsError(7, 398)
// reports "fsdownload,398". It tells apart checks that share an error code.
AbstractError fsError(int code, int line, const char* description = "")
{
    return AbstractError(code, "GenericError", "fsdownload," + std::to_string(line), description);
}

// Field groups that must not change under a running copy.
constexpr qint64 kFieldsLockedWhileRunning = 0x4a3;

// Device and inode, so hard links and bind mounts of the source are caught.
bool sameInode(const QString& a, const QString& b)
{
    struct stat sa {}, sb {};
    // If either path can't be examined the answer is false, so a destination that does not exist
    // yet counts as a different file.
    if (::stat(QFile::encodeName(a).constData(), &sa) != 0 || ::stat(QFile::encodeName(b).constData(), &sb) != 0)
        return false;
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

} // namespace

FsDownload::FsDownload(qint64 id, QObject* parent) : AbstractDownload(id, parent)
{
    // This holds until setSettings replaces the whole settings value.
    m_settings.existingFileReaction = DefrRename;
    forceOwnFields();
    m_companion = trackQObject(new AbstractDownloadFilesOpsCompanion(this, m_info, m_settings, {}));
    // The companion becomes a child of this object and is deleted with it.
    m_companion->setParent(this);
    connect(m_companion, &AbstractDownloadFilesOpsCompanion::operationFinished, this,
            &FsDownload::onFilesOperationFinished);
    connect(m_companion, &AbstractDownloadFilesOpsCompanion::fileExistsActionRequired, this,
            &FsDownload::onFileExistsActionRequired);
}

FsDownload::~FsDownload()
{
    // The worker may live in another thread, so it is detached and left to delete itself there.
    releaseWorker();
}

// Called after each outside change to m_info, so that stored or imported info can't carry another
// module's uid or lose the restart flag.
void FsDownload::forceOwnFields()
{
    m_info.moduleUid = ModuleUid;
    m_info.flags |= AbstractDownloadPersistentInfo::FlagSupportsRestart;
}

const QtConnectionsMap& FsDownload::connectionsMap() const
{
    // Static because the caller gets a reference.
    static const QtConnectionsMap none;
    return none;
}

qint64 FsDownload::bytesDone() const
{
    // The list is empty until the first checkSource has added the file.
    return m_info.files.isEmpty() ? 0 : m_info.files.first().doneBytes();
}

// Adds up the samples of the last second and divides by the time they cover. With 200000 bytes
// after 400 ms the result is 200000 * 1000 / 400 = 500000 bytes per second; from one second on the
// divisor stays 1000.
qint64 FsDownload::speed(NetworkTrafficDirection direction, bool) const
{
    if (!m_copying || !m_copyClock.isValid() || direction == NetworkTrafficDirection::Upload)
        return 0;
    const qint64 elapsed = m_copyClock.elapsed();
    if (elapsed == 0)
        return 0;
    qint64 bytes = 0;
    for (const auto& [time, count] : m_speedSamples) {
        // Old samples are removed only when new progress arrives, so they are filtered here as
        // well. Without this a stalled copy would go on showing its last speed.
        if (elapsed - time < 1000)
            bytes += count;
    }
    return bytes * 1000 / std::min<qint64>(elapsed, 1000);
}

bool FsDownload::setInfo(const AbstractDownloadPersistentInfo& info)
{
    if (m_running)
        return false;
    m_info = info;
    forceOwnFields();
    emit changed(false);
    return true;
}

bool FsDownload::updateInfoFields(const AbstractDownloadPersistentInfo& info, qint64 fields,
                                  BitFlagsUpdateMode mode)
{
    // One locked bit in fields rejects the whole update, including the bits that could have been
    // applied.
    if (m_running && (fields & kFieldsLockedWhileRunning))
        return false;
    if (m_info.updateFields(info, fields, mode)) {
        forceOwnFields();
        emit changed(false);
    }
    return true;
}

QSet<AbstractDownloadDestinationType> FsDownload::supportedDestinations()
{
    static const QSet<AbstractDownloadDestinationType> types{DdtFolder, DdtMemory};
    return types;
}

bool FsDownload::setWritersThread(QThread* thread)
{
    // A worker stays in the thread it was started in, so the thread can't change during a run. If
    // no thread was ever set, the worker runs in this object's own thread.
    if (!thread || m_running || m_worker)
        return false;
    m_writersThread = thread;
    m_companion->setWritersThread(thread);
    return true;
}

AbstractDownload::TasksProgress FsDownload::tasksProgress()
{
    if (!m_running || m_info.files.isEmpty())
        return {};
    return {{AdtTransfer, {bytesDone(), m_info.files.first().size}}};
}

void FsDownload::setNetworkUsageSettings(const NetworkUsageSettings& settings)
{
    // One negative value drops the whole update. Zero is accepted and lets the worker copy without
    // a limit.
    if (settings.maxDownloadSpeed < 0 || settings.maxUploadSpeed < 0 || settings.maxConnections < 0
        || settings.maxConnectionsPerServer < 0)
        return;
    m_networkUsageSettings = settings;
    if (m_worker)
        QMetaObject::invokeMethod(m_worker, "setSpeedLimit", Qt::QueuedConnection,
                                  Q_ARG(qint64, settings.maxDownloadSpeed));
}

void FsDownload::clearLastError()
{
    // With no stored error there is nothing to clear, and listeners get no needless changed
    // signal.
    if (m_info.lastError->code == 0)
        return;
    m_info.setLastError(AbstractError());
    emit changed(false);
}

void FsDownload::doCommand(AbstractDownloadCommand cmd)
{
    switch (cmd) {
    case AdcStop:
        // While idle this does nothing, because stopWithError returns at once when no run is
        // active.
        stopWithError(fsError(4, 168));
        return;
    case AdcQueryInfo:
    case AdcQueryInfo2:
    case AdcStart:
    case AdcRestart:
    case AdcFinalize:
        processCommand(cmd);
        return;
    default:
        return;
    }
}

void FsDownload::processCommand(AbstractDownloadCommand cmd)
{
    if (m_running)
        return;
    // Stage and flags are set before setRunning, which emits running(true); a listener may ask
    // isQueryingInfo or isStopping straight away.
    m_stage = cmd;
    m_finalizing = false;
    m_stopping = false;
    clearLastError();
    setRunning(true);

    // With the sections gone, checkSource counts a prefix of 0 and the copy begins at the first
    // byte. The created flag of the file is left alone, so an existing destination made by this
    // download is overwritten in place.
    if (cmd == AdcRestart) {
        m_info.setFinished(false, true);
        m_info.flags &= ~quint64(AbstractDownloadPersistentInfo::FlagRemoteResourceChanged);
        m_info.destination.data.clear();
        for (auto& file : m_info.files)
            file.sections.clear();
    }
    const AbstractError sourceError = checkSource();
    if (sourceError.isError()) {
        stopWithError(sourceError);
        return;
    }
    // checkSource has already filled in size, time and section, so a query has nothing more to do
    // and ends with an empty error.
    if (cmd == AdcQueryInfo || cmd == AdcQueryInfo2) {
        stopWithError({});
        return;
    }
    // Finalizing starts no worker, so it is accepted only when the saved progress already equals
    // the file size.
    if (cmd == AdcFinalize) {
        if (bytesDone() == m_info.files.first().size)
            finalizeOrComplete();
        else
            stopWithError(fsError(7, 398));
        return;
    }
    prepareAndStart();
}

// Checks the source and brings m_info into the shape the later steps rely on: exactly one file
// with exactly one section. Code that calls files.first() or sections.first() during a run depends
// on this having succeeded.
AbstractError FsDownload::checkSource()
{
    const QUrl& url = m_info.source.url;
    if (!url.isValid() || !url.isLocalFile() || url.toLocalFile().isEmpty())
        return fsError(7, 332);
    const QFileInfo source(url.toLocalFile());
    if (!source.exists())
        return fsError(11, 335);
    if (!source.isFile() || !source.isReadable())
        return fsError(7, 337, "Source must be a readable regular file");
    if (m_info.files.size() > 1)
        return fsError(7, 339);
    if (m_info.files.isEmpty()) {
        AbstractDownloadFileInfo file;
        file.path = source.fileName();
        // A placeholder that the real size replaces further down.
        file.size = -1;
        file.priority = 10;
        file.originType = 1;
        m_info.files.append(file);
    }
    AbstractDownloadFileInfo& file = m_info.files.first();
    // A changed source matters only when some bytes were already copied, since going on would join
    // two different contents. If no valid time was stored, the size alone decides.
    if (file.doneBytes() != 0) {
        const bool changedSize = file.size != source.size();
        const bool changedTime = file.lastModified.isValid() && file.lastModified != source.lastModified();
        if (changedSize || changedTime) {
            m_info.flags |= AbstractDownloadPersistentInfo::FlagRemoteResourceChanged;
            return fsError(7, 352, "Source file changed; restart the download");
        }
    }
    // The prefix of sections that are complete, plus the first incomplete one.
    qint64 prefix = 0;
    // Sections of 100/100, 30/50 and 50/50 bytes give 130: the third is not counted because 20
    // bytes are missing before it. The copy can continue only from one offset, so bytes behind a
    // gap are copied again.
    for (const auto& section : file.sections) {
        prefix += section.done;
        if (section.done != section.size)
            break;
    }
    // The prefix becomes the offset at which both files are opened, so it must lie within the
    // source.
    if (prefix < 0 || prefix > source.size())
        return fsError(7, 361);
    file.size = source.size();
    file.lastModified = source.lastModified();
    file.sections = {{0, file.size, prefix}};
    m_info.resumeSupport = 1;
    emit changed(true);
    return {};
}

// Gathers the paths that the copy or the planned file operations could touch and compares those
// that exist with the source. A path that does not exist has an empty canonical form and is
// skipped.
bool FsDownload::isSameFileAsSource(const QString& canonicalSource) const
{
    const QDir folder(m_info.destination.path);
    QStringList candidates{m_info.filePath(0, false), m_info.filePath(0, true)};
    for (const auto& op : AbstractDownloadFileOps::calcFilesInitOps(m_settings, m_info, true)) {
        for (const QString& name : {op.sourceName, op.targetName, op.finalName}) {
            if (!name.isEmpty())
                candidates << folder.filePath(name);
        }
    }
    for (const QString& candidate : candidates) {
        const QString canonical = QFileInfo(candidate).canonicalFilePath();
        if (canonical.isEmpty())
            continue;
        if (canonical == canonicalSource || sameInode(canonical, canonicalSource))
            return true;
    }
    return false;
}

void FsDownload::prepareAndStart()
{
    // A stored type this build does not know is no enumerator: compare as ints.
    const int destinationType = m_info.destination.type;
    if (destinationType != DdtFolder && destinationType != DdtMemory) {
        stopWithError(fsError(7, 410));
        return;
    }
    AbstractDownloadFileInfo& file = m_info.files.first();
    if (m_info.destination.type == DdtFolder) {
        const QString canonicalSource = QFileInfo(m_info.source.url.toLocalFile()).canonicalFilePath();
        // Must come before any file operation or worker, since either could rename or overwrite
        // the source.
        if (isSameFileAsSource(canonicalSource)) {
            stopWithError(fsError(7, 426, "Source and destination are the same file"));
            return;
        }
        const QFileInfo current(m_info.filePath(0, false));
        // Copying resumes only into a file that this download created itself. Otherwise the
        // created flag and the progress are reset, and the destination is treated as new.
        if (file.isCreated() && current.exists()) {
            // With 800 bytes recorded but only 500 in the file, resuming at 800 would leave a gap
            // of 300. A longer file is accepted, because the worker cuts it to size at the end.
            if (current.size() < file.doneBytes()) {
                stopWithError(fsError(7, 437, "Destination is shorter than saved progress"));
                return;
            }
        } else {
            file.flags &= ~AbstractDownloadFileInfo::FileCreated;
            file.sections.first().done = 0;
        }
    } else if (m_info.destination.data.size() != file.doneBytes()) {
        m_info.destination.data.clear();
        file.sections.first().done = 0;
    }
    m_info.setFinished(false, true);
    if (m_info.destination.type == DdtFolder && m_info.destination.path.isEmpty()) {
        stopWithError(fsError(7, 450));
        return;
    }
    // The copy then waits for operationFinished; with m_finalizing false, that handler starts the
    // worker.
    if (m_companion->isStandardOpRequired())
        m_companion->performRequiredStandardOp();
    else
        startWorker();
}

void FsDownload::releaseWorker()
{
    if (!m_worker)
        return;
    // Signals the worker emits from now on no longer reach this object. deleteLater lets it be
    // destroyed in its own thread, where one of its steps may be running at this moment.
    m_worker->disconnect(this);
    m_worker->setParent(nullptr);
    m_worker->deleteLater();
    m_worker = nullptr;
}

void FsDownload::startWorker()
{
    releaseWorker();
    // Created without a parent, because Qt does not move an object that has one to another thread.
    auto* worker = trackQObject(new FsDownloadWorker());
    if (m_writersThread)
        worker->moveToThread(m_writersThread);
    m_worker = worker;
    connect(worker, &FsDownloadWorker::progress, this, &FsDownload::onWorkerProgress);
    connect(worker, &FsDownloadWorker::finished, this, &FsDownload::onWorkerFinished);
    if (m_workerHook)
        m_workerHook(worker);

    const AbstractDownloadFileInfo& file = m_info.files.first();
    const QString sourcePath = m_info.source.url.toLocalFile();
    const QString destinationPath = m_info.destination.type == DdtFolder ? m_info.filePath(0, false) : QString();
    // Samples are stamped with this clock, so both are reset together. m_copying is set before the
    // start call is queued, so a stop that arrives in between is sent to the worker as an abort.
    m_copyClock.start();
    m_speedSamples.clear();
    m_copying = true;
    // Matched by finishPerformFilesOperations in onWorkerFinished.
    m_companion->beginPerformFilesOperations();
    // Queued calls to one object arrive in the order they were posted, so the limit is in place
    // before start runs.
    QMetaObject::invokeMethod(worker, "setSpeedLimit", Qt::QueuedConnection,
                              Q_ARG(qint64, m_networkUsageSettings.maxDownloadSpeed));
    QMetaObject::invokeMethod(worker, "start", Qt::QueuedConnection, Q_ARG(QString, sourcePath),
                              Q_ARG(QString, destinationPath), Q_ARG(qint64, file.doneBytes()),
                              Q_ARG(qint64, file.size), Q_ARG(QByteArray, m_info.destination.data));
}

void FsDownload::onWorkerProgress(qint64 done)
{
    // Progress still queued when the copy has ended is ignored.
    if (!m_copying || m_info.files.isEmpty())
        return;
    const qint64 t = m_copyClock.isValid() ? m_copyClock.elapsed() : 0;
    while (!m_speedSamples.empty() && t - m_speedSamples.front().first > 999)
        m_speedSamples.pop_front();
    AbstractDownloadFileInfo& file = m_info.files.first();
    // The worker reports the absolute position, so the sample is the difference: 300 after 200
    // gives 100. It has to be taken before the stored progress is overwritten in the next step.
    m_speedSamples.emplace_back(t, done - file.doneBytes());
    file.sections.first().done = done;
    emit changed(false);
    emit progressChanged(done, file.size);
}

void FsDownload::onWorkerFinished(const AbstractError& error, const QByteArray& data)
{
    // Cleared first, because stopWithError can end the run only when no copy is marked as active.
    m_copying = false;
    // The data is kept after an error or a stop too, so that a later start can resume from it.
    if (m_info.destination.type == DdtMemory)
        m_info.destination.data = data;
    releaseWorker();
    emit changed(true);
    m_companion->finishPerformFilesOperations();
    // A requested stop wins even if the worker had finished before the abort reached it. The saved
    // progress stays for the next start.
    if (m_stopping) {
        stopWithError(fsError(4, 505));
        return;
    }
    if (error.isError()) {
        stopWithError(error);
        return;
    }
    finalizeOrComplete();
}

void FsDownload::finalizeOrComplete()
{
    // Tells onFilesOperationFinished that the next operation result belongs to the phase after the
    // copy.
    m_finalizing = true;
    if (m_companion->isStandardOpRequired())
        m_companion->performRequiredStandardOp();
    else
        complete();
}

void FsDownload::onFilesOperationFinished(AbstractDownloadFilesOpsCompanion::OperationType,
                                          const AbstractError& error)
{
    m_waitingForFileExistsAnswer = false;
    // A stop can't interrupt a running file operation that asks no question, so it is honoured
    // here, before the result is looked at.
    if (m_stopping) {
        stopWithError(fsError(4, 25));
        return;
    }
    if (error.isError()) {
        stopWithError(error);
        return;
    }
    if (m_finalizing)
        complete();
    else
        startWorker();
}

void FsDownload::onFileExistsActionRequired(int fileIndex, const QStringList&)
{
    m_waitingForFileExistsAnswer = true;
    // The stop came before the question. stopWithError returns early once m_stopping is set, so
    // nobody else would answer, and the companion must be told to abort here.
    if (m_stopping)
        fileExistsAction(fileIndex, DfeaAbort);
}

void FsDownload::fileExistsAction(int fileIndex, AbstractDownloadFileExistsAction action)
{
    // Cleared before the call, so a new question raised from inside it is not lost.
    m_waitingForFileExistsAnswer = false;
    m_companion->fileExistsAction(fileIndex, action);
}

void FsDownload::complete()
{
    m_info.setFinished(true, true);
    emit changed(true);
    stopWithError({});
}

// Ends the run at once if nothing is in progress. Otherwise it only asks for the end, and the
// given error is dropped: during a copy, AdcStop sets m_stopping and queues abort, then
// onWorkerFinished clears m_copying and calls here again with its own code 4 error. That second
// call stores the error and ends the run.
void FsDownload::stopWithError(const AbstractError& error)
{
    if (!m_running)
        return;
    if (!m_copying && !m_companion->isPerformingOperation()) {
        m_info.setLastError(error);
        m_finalizing = false;
        m_stopping = false;
        emit changed(true);
        // Comes last, so listeners to running(false) already see the final error and cleared
        // flags.
        setRunning(false);
        return;
    }
    if (m_stopping)
        return;
    m_stopping = true;
    emit stopping();
    if (m_copying && m_worker)
        QMetaObject::invokeMethod(m_worker, "abort", Qt::QueuedConnection);
    else if (m_waitingForFileExistsAnswer)
        fileExistsAction(0, DfeaAbort);
}

void FsDownload::setRunning(bool value)
{
    if (value == m_running)
        return;
    // An invalid clock makes speed() return 0 until startWorker starts it again.
    m_copyClock.invalidate();
    m_speedSamples.clear();
    m_running = value;
    emit running(value);
}
