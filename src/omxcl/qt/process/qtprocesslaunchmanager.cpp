/*
 * Starts external programs through QProcess and reports their output and end as signals. A launch
 * is stored in items under its id, then started directly or put in queue until its own limit
 * allows a slot. Once a process exists, processIds maps it back to its id, and removing that entry
 * marks its end as handled. Normal ends, failed starts and aborts meet in processFinishedItem(),
 * and endProcessFinishedItems() then refills the queue and updates the running flag. The
 * containers have no lock: launch() and the abort methods re-post themselves to the object's own
 * thread when called from another.
 */
#include "qt/process/qtprocesslaunchmanager.h"
#include "qt/process/qtuserumaskprocess.h"

#include "app/qt/qtqobjectstracker.h"
#include "qtapplogstream.h"

#include <QRegularExpression>
#include <QThread>
#include <QTimer>
#include <QUrl>

namespace {

// The comma expression registers the type during static initialisation and yields 0 for the
// constant. The name is written with its class scope, as in the launch() slot's signature.
const int s_sandboxTypeRegistered =
    (qRegisterMetaType<QtProcessLaunchManager::Sandbox>("QtProcessLaunchManager::Sandbox"), 0);

// Text that does not parse as a URL, or has no scheme, comes back unchanged.
QString withoutSecrets(const QString& text)
{
    QUrl url(text, QUrl::TolerantMode);
    if (!url.isValid() || url.scheme().isEmpty())
        return text;
    url.setUserInfo(QString());
    url.setQuery(QString());
    return url.toString();
}

} // namespace

QtProcessLaunchManager::QtProcessLaunchManager(QSharedPointer<QtProcessSandboxManager> sandboxManager, QObject* parent)
    : QObject(parent)
    , sandboxManager(std::move(sandboxManager))
{
    Q_UNUSED(s_sandboxTypeRegistered);
    // Passing this as the context runs fn in the manager's thread and drops the call if the
    // manager is destroyed before the timer fires.
    delayedCall = [this](int ms, std::function<void()> fn) { QTimer::singleShot(ms, this, std::move(fn)); };
}

QtProcessLaunchManager::~QtProcessLaunchManager() = default;

int QtProcessLaunchManager::nextId()
{
    // fetch_add returns the value before the increment, so the first id is 1, and threads can draw
    // ids at the same time without getting the same one. Ids must not be negative, because the
    // process handlers read a negative id as "no launch".
    return nextIdCounter.fetch_add(1);
}

bool QtProcessLaunchManager::isRunning() const
{
    return runningFlag.load();
}

void QtProcessLaunchManager::setDelayedCall(DelayedCall call)
{
    delayedCall = std::move(call);
}

QString QtProcessLaunchManager::loggableArgument(const QString& arg)
{
    static const QRegularExpression urlInText(QStringLiteral("[A-Za-z][A-Za-z0-9+.-]*://[^\\s\"']+"));
    // A cheap test first, so that arguments without a URL skip the regular expression.
    if (!arg.contains(QStringLiteral("://")))
        return arg;
    QString result;
    // last is the end of the input already copied. If a URL spans positions 3 to 20, characters 0
    // to 2 are copied as they are, the shortened URL is appended, and last becomes 20. The tail
    // after the final match is added behind the loop.
    qsizetype last = 0;
    auto it = urlInText.globalMatch(arg);
    while (it.hasNext()) {
        const auto m = it.next();
        result += arg.mid(last, m.capturedStart() - last);
        result += withoutSecrets(m.captured());
        last = m.capturedEnd();
    }
    result += arg.mid(last);
    return result;
}

void QtProcessLaunchManager::launch(int id, QString path, QStringList args, QString workingDir, bool mergeChannels,
                                    bool useQueue, QtProcessLaunchManager::Sandbox sandbox,
                                    int maxRunningProcessesInQueue)
{
    if (QThread::currentThread() != thread()) {
        // The lambda copies every argument, since the call runs later in the manager's event loop,
        // when the caller's variables may be gone.
        QMetaObject::invokeMethod(this, [=, this] {
            launch(id, path, args, workingDir, mergeChannels, useQueue, sandbox, maxRunningProcessesInQueue);
        }, Qt::QueuedConnection);
        return;
    }

    setRunning(true);

    // Programs are started directly with their argument list, never through a
    // shell, so no argument is ever interpreted as a command.
    ProcessItem item;
    item.path = path;
    item.args = args;
    item.workingDir = workingDir;
    item.sandbox = sandbox;
    item.mergeChannels = mergeChannels;
    // The limit is raised to at least 1: with 0 the test n < limit could never hold and the launch
    // would stay queued for good.
    if (useQueue)
        item.maxRunningProcessesInQueue = maxRunningProcessesInQueue > 0 ? maxRunningProcessesInQueue : 1;

    // The item has to be stored before the queue is walked, because the walk reads its limit from
    // items and startProcess() looks it up there.
    items.insert(id, item);
    if (useQueue) {
        queue.append(id);
        startNextInQueueIfPossible();
    } else {
        startProcess(id, false);
    }
}

void QtProcessLaunchManager::startNextInQueueIfPossible()
{
    // Cleared before the empty check, so that a later abort can schedule a new pause even if this
    // call finds nothing to start.
    startNextScheduled = false;
    if (queue.isEmpty())
        return;

    qsizetype n = runningFromQueue.size();
    QList<int> toStart;
    // Each entry is compared with its own limit, so a later one can overtake. With one process
    // running and queued limits 1, 3, 2, the first stays (1 < 1 fails), the second is taken and n
    // becomes 2, and the third stays (2 < 2 fails).
    for (auto it = queue.begin(); it != queue.end();) {
        const int limit = items.value(*it).maxRunningProcessesInQueue;
        if (n < limit) {
            toStart.append(*it);
            // Holds the slot now: a start that fails at once re-enters this walk.
            runningFromQueue.insert(*it);
            ++n;
            it = queue.erase(it);
        } else {
            ++it;
        }
    }
    // Starting happens after the walk because startProcess() emits signals whose receivers may
    // change queue, which would invalidate the iterator above. They may also abort an id that is
    // still waiting in toStart, hence the check that its item exists.
    for (int id : std::as_const(toStart)) {
        if (items.contains(id))
            startProcess(id, true);
        else
            runningFromQueue.remove(id);
    }
}

void QtProcessLaunchManager::startProcess(int id, bool fromQueue)
{
    auto itemIt = items.find(id);
    if (itemIt == items.end() || itemIt->process)
        return;
    if (fromQueue)
        runningFromQueue.insert(id);

    emit launching(id);
    {
        QStringList shown;
        shown.reserve(itemIt->args.size());
        for (const QString& a : std::as_const(itemIt->args))
            shown << loggableArgument(a);
        OMX_LOG_DEFAULT << "[QtProcessLaunchManager #" << id << "]: launching process: " << itemIt->path
                        << ", with args: " << shown.join(QLatin1Char(' '));
    }
    // A receiver of launching() may have aborted or replaced the launch.
    itemIt = items.find(id);
    // The lookup is repeated because changes to items can invalidate the old iterator. If the item
    // was aborted, nothing is left to do: with no process yet, the abort has already emitted
    // finished() and released the slot.
    if (itemIt == items.end() || itemIt->process)
        return;

    // deleteLater lets the last reference go while a slot called by this process is still running;
    // the object is deleted only once control is back in the event loop.
    QSharedPointer<QProcess> process(trackQObject(new QProcess()), &QObject::deleteLater);
    itemIt->process = process;
    process->setProgram(itemIt->path);
    process->setArguments(itemIt->args);
    if (!itemIt->workingDir.isEmpty())
        process->setWorkingDirectory(itemIt->workingDir);
    if (itemIt->mergeChannels)
        process->setProcessChannelMode(QProcess::MergedChannels);
    // ffmpeg and the other tools write the user's files. A sandbox sets a modifier of its own.
    QtUserUmaskProcess::giveUserUmask(*process);

    connect(process.data(), &QProcess::finished, this, &QtProcessLaunchManager::onProcessFinished);
    connect(process.data(), &QProcess::errorOccurred, this, &QtProcessLaunchManager::onProcessErrorOccurred);
    connect(process.data(), &QProcess::readyRead, this, &QtProcessLaunchManager::onProcessReadyRead);
    if (!itemIt->mergeChannels)
        connect(process.data(), &QProcess::readyReadStandardError, this,
                &QtProcessLaunchManager::onProcessReadyReadStandardError);
    // The entry must exist before the start, since a start can fail inside the call and the
    // handlers ignore a process they cannot find here.
    processIds.insert(process.data(), id);

    // Copied, because a start that fails at once can remove the item and leave itemIt dangling
    // while the settings are still in use.
    const Sandbox sandbox = itemIt->sandbox;
    if (sandbox.enabled && sandboxManager) {
        if (!sandboxManager->startInSandbox(sandbox, sandbox.allowUnsandboxedStart, process.data(), QIODevice::ReadOnly)) {
            // The process will never report: end the launch here.
            processIds.remove(process.data());
            process->disconnect(this);
            onFinished(id, genericError(1, OMX_SOURCE, "the process could not be started in a sandbox"), 0, {}, {},
                       false);
        }
    } else {
        process->start(QIODevice::ReadOnly);
    }
}

int QtProcessLaunchManager::idOfSender() const
{
    // sender() is only meaningful while a slot runs from a signal, so this must be called from the
    // process handlers.
    return processIds.value(sender(), -1);
}

void QtProcessLaunchManager::onProcessReadyRead()
{
    auto* process = qobject_cast<QProcess*>(sender());
    if (!process || !processIds.contains(process))
        return;
    const QByteArray data = process->readAll();
    if (!data.isEmpty())
        emit dataFromProcess(processIds.value(process), data);
}

void QtProcessLaunchManager::onProcessReadyReadStandardError()
{
    auto* process = qobject_cast<QProcess*>(sender());
    if (!process || !processIds.contains(process))
        return;
    const QByteArray data = process->readAllStandardError();
    if (!data.isEmpty())
        emit errorDataFromProcess(processIds.value(process), data);
}

void QtProcessLaunchManager::onProcessErrorOccurred(QProcess::ProcessError error)
{
    const int id = idOfSender();
    if (id < 0)
        return;
    // After a crash QProcess emits finished() as well; with the entry gone that second
    // notification finds no id and is ignored. After a failed start no finished() follows, so the
    // launch has to end here.
    processIds.remove(sender());
    OMX_LOG_DEFAULT << "[QtProcessLaunchManager #" << id << "]: process failed with error: " << int(error);
    onFinished(id, genericError(1, OMX_SOURCE), 0, {}, {}, false);
}

void QtProcessLaunchManager::onProcessFinished(int exitCode, QProcess::ExitStatus status)
{
    auto* process = qobject_cast<QProcess*>(sender());
    const int id = idOfSender();
    if (id < 0 || !process)
        return;
    processIds.remove(process);
    OMX_LOG_DEFAULT << "[QtProcessLaunchManager #" << id << "]: process finished with exit code: " << exitCode
                    << " and status: " << int(status);
    // Only a crash counts as an error here. A normal exit with a non-zero code carries an empty
    // error, and the receiver has to look at exitCode.
    const AbstractError error = status == QProcess::CrashExit ? genericError(2, OMX_SOURCE) : AbstractError();
    // With merged channels the error text arrives in standard output, so there is nothing separate
    // to read.
    const QByteArray err = process->processChannelMode() == QProcess::MergedChannels ? QByteArray()
                                                                                    : process->readAllStandardError();
    const QByteArray out = process->readAllStandardOutput();
    onFinished(id, error, exitCode, out, err, false);
}

void QtProcessLaunchManager::onFinished(int id, const AbstractError& error, int exitCode, const QByteArray& out,
                                        const QByteArray& err, bool abortedBeforeStart)
{
    ProcessFinishedItems finishedItems;
    processFinishedItem(finishedItems, id, error, exitCode, out, err, abortedBeforeStart);
    endProcessFinishedItems(finishedItems);
}

void QtProcessLaunchManager::processFinishedItem(ProcessFinishedItems& finishedItems, int id, const AbstractError& error,
                                                 int exitCode, const QByteArray& out, const QByteArray& err,
                                                 bool abortedBeforeStart)
{
    // Taken out before any signal is emitted, so a receiver that calls abort() for this id finds
    // nothing and cannot end it twice.
    const ProcessItem item = items.take(id);
    if (abortedBeforeStart || item.aborted)
        finishedItems.delayQueueStart = true;
    if (runningFromQueue.remove(id))
        finishedItems.queueSlotFreed = true;

    // Remaining output goes out before finished(), which keeps finished() the last signal of a
    // launch.
    if (!out.isEmpty())
        emit dataFromProcess(id, out);
    if (!err.isEmpty())
        emit errorDataFromProcess(id, err);

    // The abort mark overrides the reported result: a killed process arrives here as a crash with
    // error 1, but receivers get error 4 and exit code 0.
    if (item.aborted)
        emit finished(id, genericError(4, OMX_SOURCE), 0);
    else
        emit finished(id, error, exitCode);
}

void QtProcessLaunchManager::endProcessFinishedItems(const ProcessFinishedItems& finishedItems)
{
    // After an abort the next start waits kQueueRestartDelayMs, 1000 ms. While that call is
    // pending, other ending launches do not start the queue either, and one timer serves several
    // aborts.
    if (finishedItems.queueSlotFreed && !queue.isEmpty() && !startNextScheduled) {
        if (finishedItems.delayQueueStart) {
            startNextScheduled = true;
            delayedCall(kQueueRestartDelayMs, [this] { startNextInQueueIfPossible(); });
        } else {
            startNextInQueueIfPossible();
        }
    }
    checkIfAllFinished();
}

void QtProcessLaunchManager::abort(int id)
{
    abortList({id});
}

void QtProcessLaunchManager::abortList(QList<int> ids)
{
    if (QThread::currentThread() != thread()) {
        QMetaObject::invokeMethod(this, [=, this] { abortList(ids); }, Qt::QueuedConnection);
        return;
    }

    ProcessFinishedItems finishedItems;
    finishedItems.delayQueueStart = true;
    // Set only for launches ended in this loop. Killed processes reach endProcessFinishedItems()
    // through their own handlers, when their slot is really free.
    bool endedQueued = false;
    for (int id : ids) {
        // Looked up anew for each id, because finished() receivers may change items between
        // rounds. Unknown or already ended ids are skipped.
        auto it = items.find(id);
        if (it == items.end())
            continue;
        if (it->process) {
            // Must be set before kill(), so that the end notification is seen as an abort.
            it->aborted = true;
            // Its end notification ends the launch through the normal path.
            QSharedPointer<QProcess> process = it->process;
            process->kill();
        } else {
            queue.removeAll(id);
            processFinishedItem(finishedItems, id, genericError(4, OMX_SOURCE), 0, {}, {}, true);
            endedQueued = true;
        }
    }
    if (endedQueued)
        endProcessFinishedItems(finishedItems);
}

void QtProcessLaunchManager::abortAll()
{
    if (QThread::currentThread() != thread()) {
        QMetaObject::invokeMethod(this, [this] { abortAll(); }, Qt::QueuedConnection);
        return;
    }
    // items holds queued and started launches alike, and keys() returns a separate list, so the
    // loop in abortList() can remove items freely.
    abortList(items.keys());
}

void QtProcessLaunchManager::checkIfAllFinished()
{
    if (runningFlag.load() && items.isEmpty() && queue.isEmpty())
        setRunning(false);
}

void QtProcessLaunchManager::setRunning(bool flag)
{
    if (runningFlag.load() == flag)
        return;
    // Stored before the signal, so a receiver that asks isRunning() gets the new value.
    runningFlag.store(flag);
    emit running(flag);
}
