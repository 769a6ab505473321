/*
 * Drives one move task from its stored state to its end, file by file. start() checks the stored
 * names, waits for the file sizes if they are still to be read, and lets moveNextFile() hand one
 * file to the mover. onMoverFinished() advances the index and goes on until the files run out;
 * then the storage's remover clears the source side, and the run ends with that. Progress is
 * written into m_task and announced by changed(), so that a later run can continue from it.
 */
#include "qtmovefilestaskmanager.h"

#include "app/qt/qtqobjectstracker.h"
#include "fs/qt/utils.h"
#include "qtadvancedfilesremover.h"
#include "qtapplogstream.h"
#include "qtfilemoverbycopy.h"
#include "qtfilemoverbyrename.h"
#include "qtfileopsthreadsmanager.h"

#include <QDir>
#include <QFileInfo>

QtMoveFilesTaskManager::QtMoveFilesTaskManager(qint64 id, const QtMoveFilesTask& task,
                                               QSharedPointer<QtFileOpsThreadsManager> threadsManager,
                                               QObject* parent)
    : QObject(parent), m_id(id), m_task(task), m_threadsManager(std::move(threadsManager))
{
    registerAbstractErrorMetaType();
    if (m_task.files.size() == m_task.filesSizes.size())
        computeProgress();
    if (m_task.moveMethod == QtMoveFilesTask::ByRename) {
        // Created without a parent, because QObject refuses to move a child to another thread. The
        // blocking renames then run on the source storage's thread.
        m_mover = trackQObject(new QtFileMoverByRename);
        m_mover->moveToThread(m_threadsManager->thread(m_task.currentRootPath));
    } else if (m_task.moveMethod == QtMoveFilesTask::ByCopy) {
        // The mover keeps each source file: the sources are removed together, after the last copy.
        m_mover = trackQObject(new QtFileMoverByCopy(m_threadsManager, true, false));
    }
    if (m_mover) {
        connect(m_mover, &QtAbstractFileMover::progressChanged, this, &QtMoveFilesTaskManager::onMoverProgressChanged);
        connect(m_mover, &QtAbstractFileMover::finished, this, &QtMoveFilesTaskManager::onMoverFinished);
        connect(m_mover, &QtAbstractFileMover::fileCreated, this, &QtMoveFilesTaskManager::onMoverFileCreated);
    }
}

QtMoveFilesTaskManager::~QtMoveFilesTaskManager()
{
    if (m_mover) {
        // The mover may live on another thread, so its signals are cut first and its own event
        // loop deletes it.
        m_mover->disconnect(this);
        m_mover->deleteLater();
    }
}

QString QtMoveFilesTaskManager::prefix() const
{
    return QStringLiteral("[QtMoveFilesTaskManager #%1]: ").arg(m_id);
}

qint64 QtMoveFilesTaskManager::sizeAt(int index) const
{
    return index >= 0 && index < m_task.filesSizes.size() ? m_task.filesSizes.at(index) : 0;
}

void QtMoveFilesTaskManager::computeProgress()
{
    m_total = 0;
    m_done = 0;
    // With sizes 10, 20 and 30 and currentFileIndex 2, m_done is 30 of 60. The current file's
    // bytes are left to onMoverProgressChanged().
    for (int i = 0; i < m_task.filesSizes.size(); ++i) {
        m_total += m_task.filesSizes.at(i);
        if (i < m_task.currentFileIndex)
            m_done += m_task.filesSizes.at(i);
    }
    emit progressChanged(m_done, m_total);
}

void QtMoveFilesTaskManager::setRunning(bool value)
{
    if (m_running == value)
        return;
    OMX_LOG_DEFAULT << prefix() << "running: " << (value ? 1 : 0);
    m_running = value;
    emit running(value);
}

void QtMoveFilesTaskManager::fail(const AbstractError& error)
{
    OMX_LOG_DEFAULT << prefix() << error;
    // The error is in the task before changed() goes out, so a listener that saves the task saves
    // the failure too.
    m_task.error = error;
    m_task.errorTime = QDateTime::currentDateTime();
    emit changed(true);
    setRunning(false);
}

void QtMoveFilesTaskManager::start()
{
    // A task with no files left, or with none at all, does not start and sends no signal.
    if (m_running || m_task.currentFileIndex >= m_task.files.size())
        return;
    m_stopRequested = false;
    // A retried task runs again: its old failure must not come back with the next change.
    m_task.error = AbstractError();
    // Comes before the checks below, so that a fail() there has a run to end and running(false) is
    // emitted.
    setRunning(true);
    if (!m_mover) {
        fail(genericError(1, OMX_SOURCE, "unknown move method"));
        return;
    }
    // Stored names come from outside this object: none may leave its root.
    for (const QStringList* names : {&m_task.files, &m_task.newFiles}) {
        for (const QString& name : *names) {
            if (!isSafeRelativePath(name)) {
                fail(genericError(1, OMX_SOURCE, ("refused file name outside the root: " + name).toStdString()));
                return;
            }
        }
    }
    if (m_task.stage == QtMoveFilesTask::MethodChosen) {
        // If the sizes are already being read, this flag alone makes that work go on to the first
        // file.
        m_startAfterSizes = true;
        if (!m_acquiringSizes) {
            m_acquiringSizes = true;
            acquireFilesSizesImpl();
        }
        return;
    }
    moveNextFile();
}

void QtMoveFilesTaskManager::stop()
{
    if (!m_running || m_stopRequested)
        return;
    OMX_LOG_DEFAULT << prefix() << "stopping...";
    // The renaming mover ignores abort(), so there the flag takes effect in onMoverFinished(),
    // once the current file is done.
    m_stopRequested = true;
    if (m_mover)
        m_mover->abort();
}

void QtMoveFilesTaskManager::acquireFilesSizes()
{
    if (m_acquiringSizes)
        return;
    m_acquiringSizes = true;
    acquireFilesSizesImpl();
}

void QtMoveFilesTaskManager::acquireFilesSizesImpl()
{
    OMX_LOG_DEFAULT << prefix() << "acquiring files sizes";
    // Surplus sizes are cut off, as the two lists are matched by index.
    if (m_task.filesSizes.size() > m_task.files.size())
        m_task.filesSizes.resize(m_task.files.size());
    const QDir root(m_task.currentRootPath);
    // The length of filesSizes is the cursor: each batch goes on where the last one ended, and
    // sizes stored with the task are not read again. QFileInfo gives 0 for a missing file.
    for (int n = 0; n < SizesBatch && m_task.filesSizes.size() < m_task.files.size(); ++n)
        m_task.filesSizes.append(QFileInfo(root.absoluteFilePath(m_task.files.at(m_task.filesSizes.size()))).size());
    if (m_task.filesSizes.size() < m_task.files.size()) {
        QMetaObject::invokeMethod(this, &QtMoveFilesTaskManager::acquireFilesSizesImpl, Qt::QueuedConnection);
        return;
    }
    m_task.stage = QtMoveFilesTask::SizesKnown;
    emit changed(false);
    computeProgress();
    m_acquiringSizes = false;
    if (m_startAfterSizes) {
        m_startAfterSizes = false;
        // The run may have ended while the batches were queued.
        if (m_running)
            moveNextFile();
    }
}

void QtMoveFilesTaskManager::moveNextFile()
{
    OMX_LOG_DEFAULT << prefix() << "moving next file";
    // Needs an index below files.size(); the callers check that before they come here.
    const int i = m_task.currentFileIndex;
    const QString source = QDir(m_task.currentRootPath).filePath(m_task.files.at(i));
    QString destination;
    bool renaming = true;
    // A name already present for this index is final. It is used as it stands, because numbering
    // it again would part the task from a file begun earlier.
    if (i < m_task.newFiles.size()) {
        destination = QDir(m_task.newRootPath).filePath(m_task.newFiles.at(i));
        renaming = false;
    } else {
        destination = QDir(m_task.newRootPath).filePath(m_task.files.at(i));
    }
    const QString folder = parentFolderPath(destination);
    // Remembered folders spare an mkpath() for each further file in them.
    if (!folder.isEmpty() && !m_createdFolders.contains(folder)) {
        QDir().mkpath(folder);
        m_createdFolders.insert(folder);
    }
    if (renaming && m_task.moveMethod == QtMoveFilesTask::ByCopy) {
        // A copy's file is named in the task, and the name saved, before the
        // file is created: a restart that found a file of a name it missed
        // would number a second copy beside the first.
        destination = numberedFileName(destination, false);
        // The name is already numbered, so the mover must take it unchanged.
        renaming = false;
        onMoverFileCreated(destination);
    }
    // With bytes already copied the file exists and is resumed, so this step is for a copy at its
    // start.
    if (!renaming && m_task.moveMethod == QtMoveFilesTask::ByCopy && m_task.currentFileBytesCopied == 0) {
        // Also the stored name of a run killed before it created the file.
        if (const AbstractError error = createFileIfMissing(destination); error.isError()) {
            fail(error);
            return;
        }
    }
    // The call may run later on the mover's thread, so it captures values and does not touch
    // m_task. A mover on this thread is called directly.
    QMetaObject::invokeMethod(m_mover, [mover = m_mover, source, destination, resume = m_task.currentFileBytesCopied,
                                        renaming] { mover->moveFile(source, destination, resume, renaming); },
                              Qt::AutoConnection);
}

void QtMoveFilesTaskManager::onMoverFileCreated(QString newFile)
{
    // A name is appended only if newFiles ends right at the current file; otherwise the two lists
    // would no longer match by index.
    if (m_task.currentFileIndex != m_task.newFiles.size()) {
        OMX_LOG_DEFAULT << prefix() << "unexpected error: " << OMX_SOURCE;
        return;
    }
    QString relative = parentFolderPath(m_task.files.at(m_task.currentFileIndex));
    if (!relative.isEmpty() && !relative.endsWith(QLatin1Char('/')))
        relative += QLatin1Char('/');
    m_task.newFiles.append(relative + fileNamePart(newFile));
    emit changed(true);
}

void QtMoveFilesTaskManager::onMoverProgressChanged(qint64 currentProgress, qint64)
{
    // moveNextFile() passes this on as the resume position, so a later run continues from the last
    // reported byte.
    m_task.currentFileBytesCopied = currentProgress;
    emit progressChanged(m_done + currentProgress, m_total);
    emit changed(false);
}

void QtMoveFilesTaskManager::onMoverFinished(QString, AbstractError error)
{
    OMX_LOG_DEFAULT << prefix() << "mover finished";
    // Index and byte count stay as they are, so the next start() takes up the same file again.
    if (error.isError()) {
        fail(error);
        return;
    }
    // The size is looked up by the old index, so it is added before the index moves on. The byte
    // count then returns to 0, or the next file would be resumed midway.
    m_done += sizeAt(m_task.currentFileIndex);
    ++m_task.currentFileIndex;
    m_task.currentFileBytesCopied = 0;
    emit changed(true);

    if (m_task.currentFileIndex >= m_task.files.size()) {
        OMX_LOG_DEFAULT << prefix() << "all files moved";
        // A stop requested during the last file has nothing left to prevent, so the task
        // completes.
        m_stopRequested = false;
        QtAdvancedFilesRemover* remover = m_threadsManager->filesRemover(m_task.currentRootPath);
        const qint64 taskId = m_threadsManager->nextTaskId();
        // The listener is connected before the removal is requested, so that a quick answer is not
        // missed.
        endRunWhenRemoved(remover, taskId);
        if (m_task.moveMethod == QtMoveFilesTask::ByCopy) {
            OMX_LOG_DEFAULT << prefix() << "removing source files";
            // Sources go only after the last file has its copy, so a failure on the way leaves
            // them in place. In separateLocationMode the root goes too if it is empty.
            remover->remove(taskId, m_task.currentRootPath, m_task.files,
                            m_task.separateLocationMode ? QtAdvancedFilesRemover::RemoveRootPathIfEmpty
                                                        : QtAdvancedFilesRemover::RemoveFlags());
        } else {
            OMX_LOG_DEFAULT << prefix() << "removing source empty folders";
            remover->removeEmptyFoldersOfRemovedFiles(taskId, m_task.currentRootPath, m_task.files,
                                                      m_task.separateLocationMode);
        }
        return;
    }
    if (m_stopRequested) {
        fail(genericErrorFromSource(OMX_SOURCE));
        return;
    }
    moveNextFile();
}

// The run ends once the sources are gone, or once their removal waits for an
// answer: the task's row goes when the run ends, and a kill before the removal
// would leave a second copy that nothing removes any more.
void QtMoveFilesTaskManager::endRunWhenRemoved(QtAdvancedFilesRemover* remover, qint64 taskId)
{
    // As a child of the manager it dies with it, which also drops the connections that capture
    // this.
    auto* listener = new QObject(this);
    const auto end = [this, listener, taskId](qint64 id) {
        // The remover serves other tasks too, so foreign ids are skipped. The parent doubles as a
        // mark: once cleared, a second signal for this task does nothing, even before
        // deleteLater() has taken effect.
        if (id != taskId || !listener->parent())
            return;
        listener->setParent(nullptr);
        listener->deleteLater();
        setRunning(false);
    };
    // With the listener as context the lambdas run on the manager's thread, although the remover
    // works on the storage's.
    connect(remover, &QtAdvancedFilesRemover::taskRunning, listener, [end](qint64 id, bool running) {
        if (!running)
            end(id);
    });
    connect(remover, &QtAdvancedFilesRemover::gotErrorRemovingFile, listener, [end](qint64 id, const QString&) { end(id); });
    connect(remover, &QtAdvancedFilesRemover::extraneousFilesDetected, listener,
            [end](qint64 id, const QString&) { end(id); });
}
