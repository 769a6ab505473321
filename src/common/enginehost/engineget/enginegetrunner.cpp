#include "enginegetrunner.h"

#include "commonappcorehelper.h"
#include "appenginehost.h"
#include "disktasks/dmcoremiscdisktasksmodule.h"
#include "enginegetmarkers.h"
#include "engine/dmcoredownloadsmodule.h"
#include "engine/dmcoremodule.h"
#include "inet/qt/download/abstractdownloadalreadyexistschecker.h"
#include "inet/qt/download/abstractdownloadbuildandadd.h"
#include "inet/qt/download/abstractnewdownloadsrequestjob.h"
#include "inet/qt/download/manager/abstractdownloadsinfoskeeper.h"
#include "inet/qt/download/manager/abstractdownloadsmanager.h"
#include "inet/qt/download/services/abstractdownloadsautostartmanager.h"
#include "inet/qt/download/services/abstractdownloadsisautostartallowedmanager.h"
#include "inet/qt/download/services/abstractdownloadsfileexistsactionrequiredmanager.h"
#include "qt/db/downloads/abstractdownloadssqlserializer.h"
#include "inet/qt/download/services/abstractdownloadsautosaver.h"
#include "inet/qt/download/services/abstractdownloadsmovefilesmanager.h"
#include "qt/db/multithreadedsqldatabasemanager.h"

#include <QCoreApplication>
#include <QDir>
#include <QTimer>

namespace {

constexpr quint64 FinishedFinal =
    AbstractDownloadPersistentInfo::FlagFinalDownload | AbstractDownloadPersistentInfo::FlagFinished;

QByteArray number(qint64 n)
{
    return QByteArray::number(n);
}

} // namespace

EngineGetRunner::EngineGetRunner(AppEngineHost& host, Options options, QObject* parent)
    : QObject(parent), m_host(host), m_options(std::move(options))
{
    m_options.downloadFolder = QDir::cleanPath(QDir(m_options.downloadFolder).absolutePath());
    if (!m_options.moveFolder.isEmpty())
        m_options.moveFolder = QDir::cleanPath(QDir(m_options.moveFolder).absolutePath());
}

void EngineGetRunner::start()
{
    connectMarkers();
    const auto& e = *m_host.dmCore()->m_downloadsModule;
    if (m_options.saveIntervalMs > 0) {
        // Set in the timer's own thread, where a running timer can be restarted.
        QTimer* timer = &e.m_autoSaver->timer();
        const int interval = m_options.saveIntervalMs;
        QMetaObject::invokeMethod(timer, [timer, interval] { timer->setInterval(interval); }, Qt::QueuedConnection);
    }
    for (const qint64 id : e.m_infosKeeper->ids()) {
        // The address's path names the download in the served requests.
        const AbstractDownloadPersistentInfo info = e.m_infosKeeper->info(id);
        printMarker("stored " + number(id) + ' ' + number(info.bytesDownloaded(false)) + ' '
                    + info.source.url.path(QUrl::FullyEncoded).toUtf8());
        m_incomplete.insert(id);
    }
    // The record's bytes arrive in steps of the run-time updater; a short
    // poll turns them into markers without a signal per block.
    m_timer = new QTimer(this);
    m_timer->setInterval(50);
    connect(m_timer, &QTimer::timeout, this, &EngineGetRunner::onTick);
    m_timer->start();
    startUnfinished();
    addUrls();
    check();
}

void EngineGetRunner::connectMarkers()
{
    const auto db = m_host.coreHelper()->databaseManager();
    // Direct: the marker must be out before the write itself begins. These
    // handlers come from the engine's threads and touch nothing of the runner,
    // so each sender is its own context: the runner goes in the main thread
    // while the writers still write, and Qt may call a handler whose
    // connection another thread takes apart during the emission into freed
    // memory.
    connect(db.data(), &AbstractSqlDatabaseManager::databaseAboutToChange, db.data(),
            [] { printMarker("db-write"); }, Qt::DirectConnection);
    connect(db.data(), &AbstractSqlDatabaseManager::databaseChanged, db.data(), [] { printMarker("db-written"); },
            Qt::DirectConnection);
    // A record's write ends inside its save's transaction, before anything of
    // it is in the file: the end of a whole periodic save says more. Connected
    // after the saver's own slot, so called right after it in the same thread;
    // nothing pending then means no record of it failed.
    const auto& saving = *m_host.dmCore()->m_downloadsModule;
    // The runner watches the engine and owns none of it: an owner held by a
    // connection of the runner outlives the engine's thread, and what it frees
    // then is posted to that thread's queue, never run, and holds the rest.
    // The serializer is the context, so the handler goes with it.
    auto* serializer = saving.m_sqlSerializer.data();
    QTimer* saveTimer = &saving.m_autoSaver->timer();
    if (serializer->thread() == saveTimer->thread()) {
        connect(saveTimer, &QTimer::timeout, serializer, [serializer] {
            if (serializer->pendingIds().isEmpty())
                serializer->whenWritten([] { printMarker("db-saved"); });
        }, Qt::DirectConnection);
    }
    const auto moves = m_host.dmCore()->m_miscDiskTasksModule->m_moveFilesManager;
    connect(moves.data(), &AbstractDownloadsMoveFilesManager::moving, moves.data(),
            [](qlonglong id, bool isMoving) {
                printMarker((isMoving ? "move-started " : "move-stopped ") + number(id));
            },
            Qt::DirectConnection);
    connect(moves.data(), &AbstractDownloadsMoveFilesManager::progressChanged, moves.data(),
            [](qlonglong id, qlonglong current, qlonglong total) {
                printMarker("move-progress " + number(id) + ' ' + number(current) + ' ' + number(total));
            },
            Qt::DirectConnection);
    connect(moves.data(), &AbstractDownloadsMoveFilesManager::registered, this, &EngineGetRunner::check,
            Qt::QueuedConnection);
    const auto& e = *m_host.dmCore()->m_downloadsModule;
    connect(e.m_downloadsManager.data(), &AbstractDownloadsManager::added, this, &EngineGetRunner::onAdded,
            Qt::QueuedConnection);
    m_changedIds.relay(e.m_infosKeeper.data(), &AbstractDownloadsInfosKeeper::changed);
    connect(e.m_buildAndAdd.data(), &AbstractDownloadBuildAndAdd::failed, this, &EngineGetRunner::onAddFailed,
            Qt::QueuedConnection);
    // Nobody is there to answer: keep the existing file and take a new name,
    // as the engine itself does when a question times out. The manager is the
    // context, so the handler and its queued answer go with it.
    auto* questions = e.m_fileExistsActionRequiredManager.data();
    connect(questions, &AbstractDownloadsFileExistsActionRequiredManager::fileExistsActionRequired, questions,
            [questions](qlonglong id, int fileIndex, const QStringList&) {
                printMarker("file-exists " + number(id));
                QMetaObject::invokeMethod(questions, [questions, id, fileIndex] {
                    questions->fileExistsAction(id, fileIndex, DfeaRename);
                }, Qt::QueuedConnection);
            },
            Qt::DirectConnection);
}

// Each URL is its own job through the engine's creation path, added as soon
// as it is built.
void EngineGetRunner::addUrls()
{
    if (m_options.urlsToAdd.isEmpty())
        return;
    m_pendingAdds = int(m_options.urlsToAdd.size());
    const QList<QUrl> urls = m_options.urlsToAdd;
    const QString folder = m_options.downloadFolder;
    auto* bna = m_host.dmCore()->m_downloadsModule->m_buildAndAdd.data();
    m_host.runInNetworkThread([bna, urls, folder] {
        QObject::connect(bna, &AbstractDownloadBuildAndAdd::built, bna, [bna](qint64 job) { bna->add(job, false); });
        qint64 jobId = 1;
        for (const QUrl& url : urls) {
            AbstractNewDownloadsRequestJob job;
            job.id = jobId++;
            auto info = QSharedPointer<AbstractDownloadPersistentInfo>::create();
            info->source.url = url;
            info->destination.type = DdtFolder;
            info->destination.path = folder;
            job.request.downloads.append(info);
            bna->create(job);
        }
    });
}

void EngineGetRunner::onAdded(const QList<qint64>& ids)
{
    // Added as a user adds them: the automatic start runs each as a slot frees; a start
    // command here would run every one at once, past the slots.
    for (const qint64 id : ids) {
        printMarker("added " + number(id));
        m_incomplete.insert(id);
    }
    m_pendingAdds -= int(ids.size());
    checkIds(ids);
}

void EngineGetRunner::onAddFailed(qint64 job)
{
    // A link that never became a download (its build failed) is done with.
    printMarker("add-failed " + number(job));
    --m_pendingAdds;
    finishIfComplete();
}

void EngineGetRunner::onTick()
{
    QList<qint64> oldest;
    for (auto it = m_incomplete.cbegin(); it != m_incomplete.cend() && oldest.size() < 32; ++it)
        oldest.append(*it);
    checkIds(oldest);
}

void EngineGetRunner::checkIds(const QList<qint64>& ids)
{
    if (m_done)
        return;
    for (const qint64 id : ids) {
        if (m_incomplete.count(id) && isComplete(id))
            m_incomplete.erase(id);
    }
    finishIfComplete();
}

void EngineGetRunner::finishIfComplete()
{
    if (m_done || m_pendingAdds > 0 || !m_incomplete.empty())
        return;
    m_done = true;
    // The engine's own counts of its per-batch work, read in its thread.
    const auto& e = *m_host.dmCore()->m_downloadsModule;
    QByteArray counts;
    m_host.runInNetworkThread([&] {
        counts = "counts writes " + number(qint64(e.m_sqlSerializer->writesCount())) + " commits "
            + number(qint64(e.m_sqlSerializer->commitsCount())) + " rows "
            + number(qint64(e.m_sqlSerializer->rowsCount())) + " blobs "
            + number(qint64(e.m_sqlSerializer->blobsMadeCount())) + " passes "
            + number(qint64(e.m_autoStartManager->passesCount())) + " walked "
            + number(qint64(e.m_autoStartManager->walkedEntriesCount())) + " reads "
            + number(qint64(e.m_autoStartManager->pass().recordReadsCount())) + " compared "
            + number(qint64(e.m_alreadyExistsChecker->comparisonsCount())) + " decided "
            + number(qint64(e.m_isAutoStartAllowedManager->flagsDecisionsCount()));
    });
    printMarker(counts);
    printMarker("done");
    endLoop(0);
}

void EngineGetRunner::startUnfinished()
{
    const auto& e = *m_host.dmCore()->m_downloadsModule;
    AbstractDownloadsManager* manager = e.m_downloadsManager.data();
    for (const qint64 id : e.m_infosKeeper->ids()) {
        if ((e.m_infosKeeper->info(id).flags & FinishedFinal) != FinishedFinal)
            QMetaObject::invokeMethod(manager, [manager, id] { manager->doDownloadCommand(id, AdcStart); },
                                      Qt::QueuedConnection);
    }
}

bool EngineGetRunner::isComplete(qint64 id)
{
    const auto& keeper = *m_host.dmCore()->m_downloadsModule->m_infosKeeper;
    const AbstractDownloadPersistentInfo info = keeper.info(id);
    const qint64 bytes = info.bytesDownloaded(false);
    if (bytes != m_printedBytes.value(id, -1)) {
        m_printedBytes.insert(id, bytes);
        printMarker("bytes " + number(id) + ' ' + number(bytes));
    }
    if (info.lastError->isError() && !m_errorsPrinted.contains(id)) {
        m_errorsPrinted.insert(id);
        printMarker("error " + number(id) + ' ' + QByteArray(info.lastError->category.c_str()) + ' '
                    + number(info.lastError->code));
    } else if (!info.lastError->isError()) {
        m_errorsPrinted.remove(id);
    }
    if ((info.flags & FinishedFinal) != FinishedFinal)
        return false;
    if (!m_finishedPrinted.contains(id)) {
        m_finishedPrinted.insert(id);
        printMarker("finished " + number(id));
    }
    if (m_options.moveFolder.isEmpty())
        return true;
    const auto moves = m_host.dmCore()->m_miscDiskTasksModule->m_moveFilesManager;
    if (moves->hasMoveTask(id))
        return false;
    if (QDir::cleanPath(info.destination.path) == m_options.moveFolder)
        return true;
    if (!m_moveRequested.contains(id)) {
        m_moveRequested.insert(id);
        QMetaObject::invokeMethod(moves.data(), "moveFiles", Qt::QueuedConnection, Q_ARG(qlonglong, id),
                                  Q_ARG(QString, m_options.moveFolder), Q_ARG(bool, false));
    }
    return false;
}

void EngineGetRunner::check()
{
    if (m_done)
        return;
    const auto moves = m_host.dmCore()->m_miscDiskTasksModule->m_moveFilesManager;
    if (!moves->pendingDownloadsIdsWithFailedMove().isEmpty()) {
        for (const qint64 id : moves->pendingDownloadsIdsWithFailedMove())
            printMarker("move-failed " + number(id));
        m_done = true;
        endLoop(1);
        return;
    }
    checkIds(QList<qint64>(m_incomplete.cbegin(), m_incomplete.cend()));
}

void EngineGetRunner::endLoop(int code)
{
    // Queued: with nothing to wait for the end comes from start(), before the
    // event loop runs, and an exit() called then is lost.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [code] { QCoreApplication::exit(code); }, Qt::QueuedConnection);
}
