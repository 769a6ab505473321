/*
 * Hands out a worker thread, a tasks performer and a files remover for the storage a path lies on,
 * creating them at the first request and keeping them until destruction. threadObjects() guards
 * its table with a read-write lock, as callers may be on different threads. Signals of the workers
 * are relayed through this object. A removal that stops on an error or on extraneous files is
 * remembered by task id, so that an answer reaches the right remover; that map has no lock and is
 * used on the manager's own thread.
 */
#include "qtfileopsthreadsmanager.h"

#include "app/qt/qtqobjectstracker.h"
#include "fs/qt/qtstoragefacts.h"
#include "qt/misc/qtthreadend.h"
#include "qtadvancedfilesremover.h"
#include "qtthreadtasksperformer.h"

#include <QDir>
#include <QFileInfo>
#include <QThread>

// A null taskIdCounter gives the manager its own counter, starting at 1; managers that share one
// draw ids that do not collide.
QtFileOpsThreadsManager::QtFileOpsThreadsManager(QSharedPointer<std::atomic<qint64>> taskIdCounter,
                                                 bool ignoreAllErrors, bool missingCountsAsRemoved, QObject* parent)
    : QObject(parent),
      m_taskIdCounter(taskIdCounter ? std::move(taskIdCounter) : QSharedPointer<std::atomic<qint64>>::create(1)),
      m_ignoreAllErrors(ignoreAllErrors),
      m_missingCountsAsRemoved(missingCountsAsRemoved)
{
}

QtFileOpsThreadsManager::~QtFileOpsThreadsManager()
{
    for (const ThreadObjects& o : std::as_const(m_threads)) {
        // deleteLater() leaves the deletion to the worker thread, which still runs its deferred
        // deletions as it finishes.
        o.tasksPerformer->deleteLater();
        o.filesRemover->deleteLater();
    }
    // Each to its system thread's end: the program may exit right after.
    for (const ThreadObjects& o : std::as_const(m_threads)) {
        // Destroying a QThread that still runs is fatal, so a false result is followed by a wait
        // without limit.
        if (!QtThreadEnd::quitAndWait(o.thread))
            o.thread->wait();
        delete o.thread;
    }
}

QString QtFileOpsThreadsManager::storageRoot(const QString& path)
{
    if (path.isEmpty())
        return {};
    // A file not created yet belongs to the storage of its nearest existing folder.
    QString existing = QDir::cleanPath(QDir(path).absolutePath());
    // For /mnt/a/new/x.bin with only /mnt/a present, the loop steps to /mnt/a/new and then stops
    // at /mnt/a.
    while (!QFileInfo::exists(existing) && existing != QDir::rootPath())
        existing = QFileInfo(existing).path();
    const QtStorageFacts storage = QtStorageFacts::of(existing);
    return storage.valid ? storage.rootPath : QString();
}

QtFileOpsThreadsManager::ThreadObjects QtFileOpsThreadsManager::threadObjects(const QString& path)
{
    const QString root = storageRoot(path);
    {
        QReadLocker locker(&m_threadsLock);
        const auto it = m_threads.constFind(root);
        if (it != m_threads.constEnd())
            return *it;
    }
    // Created without the lock; a caller that lost the race drops its objects below.
    ThreadObjects objects;
    objects.thread = new QThread;
    objects.thread->setObjectName(QStringLiteral("File i/o thread"));
    // The QThread object was created on the caller's thread, so it is handed to the thread the
    // manager lives in.
    objects.thread->moveToThread(QObject::thread());
    objects.thread->start(QThread::InheritPriority);

    objects.tasksPerformer = trackQObject(new QtThreadTasksPerformer(m_taskIdCounter));
    objects.tasksPerformer->moveToThread(objects.thread);
    connect(objects.tasksPerformer, &QtThreadTasksPerformer::finished, this,
            &QtFileOpsThreadsManager::filesThreadTaskFinished);

    objects.filesRemover = trackQObject(new QtAdvancedFilesRemover(m_ignoreAllErrors, m_missingCountsAsRemoved));
    objects.filesRemover->moveToThread(objects.thread);
    // The connection type is chosen at each emit: signals sent from the worker arrive queued, so
    // these slots run on the manager's thread.
    connect(objects.filesRemover, &QtAdvancedFilesRemover::taskRunning, this,
            &QtFileOpsThreadsManager::onFileRemoveTaskRunning);
    connect(objects.filesRemover, &QtAdvancedFilesRemover::gotErrorRemovingFile, this,
            &QtFileOpsThreadsManager::onGotErrorRemovingFile);
    connect(objects.filesRemover, &QtAdvancedFilesRemover::extraneousFilesDetected, this,
            &QtFileOpsThreadsManager::onExtraneousFilesDetected);

    QWriteLocker locker(&m_threadsLock);
    // Another thread may have inserted the same root after the read lock was released, so the
    // table is searched again.
    const auto it = m_threads.constFind(root);
    if (it != m_threads.constEnd()) {
        const ThreadObjects existing = *it;
        // Released before the wait below, so that other callers are not held up while the spare
        // thread ends.
        locker.unlock();
        objects.tasksPerformer->deleteLater();
        objects.filesRemover->deleteLater();
        if (!QtThreadEnd::quitAndWait(objects.thread))
            objects.thread->wait();
        delete objects.thread;
        return existing;
    }
    m_threads.insert(root, objects);
    return objects;
}

void QtFileOpsThreadsManager::continueRemoveFiles(qint64 taskId, bool ignoreError, bool ignoreAllErrors)
{
    if (QThread::currentThread() != QObject::thread()) {
        QMetaObject::invokeMethod(this, "continueRemoveFiles", Qt::QueuedConnection, Q_ARG(qint64, taskId),
                                  Q_ARG(bool, ignoreError), Q_ARG(bool, ignoreAllErrors));
        return;
    }
    const auto it = m_pausedRemovals.constFind(taskId);
    // The second test reads the QPointer, which turns null once its remover is destroyed. An id
    // that is not in the map is ignored.
    if (it != m_pausedRemovals.constEnd() && *it)
        (*it)->continueTask(taskId, ignoreError, ignoreAllErrors);
}

void QtFileOpsThreadsManager::abortRemoveFiles(qint64 taskId)
{
    if (QThread::currentThread() != QObject::thread()) {
        QMetaObject::invokeMethod(this, "abortRemoveFiles", Qt::QueuedConnection, Q_ARG(qint64, taskId));
        return;
    }
    const auto it = m_pausedRemovals.constFind(taskId);
    if (it != m_pausedRemovals.constEnd() && *it)
        (*it)->abortTask(taskId);
}

void QtFileOpsThreadsManager::onGotErrorRemovingFile(qint64 taskId, QString path)
{
    // sender() tells which storage's remover has stopped. It is stored before the signal goes on,
    // so that a slot can answer at once.
    m_pausedRemovals.insert(taskId, qobject_cast<QtAdvancedFilesRemover*>(sender()));
    emit gotErrorRemovingFile(taskId, path);
}

void QtFileOpsThreadsManager::onExtraneousFilesDetected(qint64 taskId, QString path)
{
    m_pausedRemovals.insert(taskId, qobject_cast<QtAdvancedFilesRemover*>(sender()));
    emit extraneousFilesDetected(taskId, path);
}

void QtFileOpsThreadsManager::onFileRemoveTaskRunning(qint64 taskId, bool isRunning)
{
    // An answer that comes after this finds no entry and does nothing.
    if (!isRunning)
        m_pausedRemovals.remove(taskId);
    emit fileRemoveTaskRunning(taskId, isRunning);
}
