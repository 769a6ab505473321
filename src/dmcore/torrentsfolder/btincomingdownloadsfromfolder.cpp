/*
 * Keeps a record for each new file reported in the watched folder and checks the records in
 * delayed passes until a file has stayed unchanged for a few seconds, then hands its path to the
 * processor as a local file URL. Signals from the tracker fill and prune m_records; processRecords
 * drains it and schedules another pass while records remain. Time and delay both come from
 * replaceable functions, so the whole cycle can be driven without a real clock or timer.
 */
#include "btincomingdownloadsfromfolder.h"

#include "app/qt/qtqobjectstracker.h"
#include "inet/qt/download/abstractdownloadpersistentinfo.h"
#include "inet/qt/download/abstractincomingdownloadsprocessor.h"
#include "qt/file/qtadvancedfilestracker.h"

#include <QBitArray>
#include <QDateTime>
#include <QFileInfo>
#include <QStringList>
#include <QTimer>
#include <QUrl>
#include <utility>

namespace {
const QString torrentsFolderMiscDataName = QStringLiteral("folderWithTorrents");
constexpr int torrentsFolderCreatedByRequest = 1;
} // namespace

BtIncomingDownloadsFromFolder::BtIncomingDownloadsFromFolder(
    const QString& folderPath, QSharedPointer<QtAppMiscDataKeeper> miscData,
    QSharedPointer<QtFileOpsThreadsManager> fileThreads, QSharedPointer<QtEasyFileSystemWatcher> watcher,
    QSharedPointer<QtStoragesMonitor> storages, QSharedPointer<AbstractIncomingDownloadsProcessor> processor,
    QObject* parent)
    : QObject(parent), m_processor(std::move(processor)),
      m_clock([] { return QDateTime::currentSecsSinceEpoch(); }),
      m_delayedCallStarter([](int delayMs, QObject* context, std::function<void()> call) {
          QTimer::singleShot(delayMs, context, std::move(call));
      })
{
    m_tracker = trackQObject(new QtAdvancedFilesTracker(folderPath, QStringLiteral("torrent"), std::move(miscData),
                                                        torrentsFolderMiscDataName, std::move(fileThreads),
                                                        std::move(watcher), std::move(storages), this));
    connect(m_tracker, &QtAbstractFilesTracker::changed, this, &BtIncomingDownloadsFromFolder::onFilesChanged);
}

BtIncomingDownloadsFromFolder::~BtIncomingDownloadsFromFolder() = default;

void BtIncomingDownloadsFromFolder::setForceSilent(bool forceSilent)
{
    m_forceSilent = forceSilent;
}

void BtIncomingDownloadsFromFolder::setClock(WallClock clock)
{
    m_clock = std::move(clock);
}

void BtIncomingDownloadsFromFolder::setDelayedCallStarter(DelayedCallStarter starter)
{
    m_delayedCallStarter = std::move(starter);
}

void BtIncomingDownloadsFromFolder::changePath(QString path)
{
    m_tracker->changePath(path);
}

bool BtIncomingDownloadsFromFolder::updateFileState(const QString& fullPath, FileState& state) const
{
    const QFileInfo info(fullPath);
    bool changed = false;
    if (info.exists() != state.exists) {
        state.exists = !state.exists;
        changed = true;
    }
    // Time and size are compared only while the file exists, so a vanished file counts as changed
    // once, when it disappears, and not again on later looks.
    if (state.exists) {
        const QDateTime modified = info.lastModified();
        if (modified != state.lastModified) {
            state.lastModified = modified;
            changed = true;
        }
        if (info.size() != state.size) {
            state.size = info.size();
            changed = true;
        }
    }
    if (changed)
        state.lastChangeTime = m_clock();
    return changed;
}

void BtIncomingDownloadsFromFolder::onFilesChanged(QString path, QSet<QString> newFiles, QSet<QString> removedFiles)
{
    // "/" only: a trailing "\" is part of a name here.
    const QString prefix = path.endsWith(QLatin1Char('/')) ? path : path + QLatin1Char('/');
    for (const QString& name : std::as_const(newFiles)) {
        // An unknown name gets a default record with exists false, so a file found on disk counts
        // as changed and is stamped with the current time. A name already recorded keeps its
        // waiting time unless the file really differs.
        FileState& state = m_records[prefix + name];
        updateFileState(prefix + name, state);
    }
    // Removals come last, so a name present in both sets ends up without a record.
    for (const QString& name : std::as_const(removedFiles))
        m_records.remove(prefix + name);
    if (!m_records.isEmpty())
        scheduleProcessing();
}

void BtIncomingDownloadsFromFolder::scheduleProcessing()
{
    // The lambda captures this, so the object is also passed as the context that cancels the call.
    m_delayedCallStarter(ProcessDelayMs, this, [this] { processRecords(); });
}

void BtIncomingDownloadsFromFolder::processRecords()
{
    const qint64 now = m_clock();
    QStringList complete;
    for (auto it = m_records.begin(); it != m_records.end();) {
        FileState& state = it.value();
        // The age test runs first, so the disk is looked at only after the quiet period. A file
        // last changed at second 100 is skipped at 102 and looked at again at 103; if it has grown
        // by then, the wait starts over from 103.
        if (now - state.lastChangeTime < StableSeconds || updateFileState(it.key(), state)) {
            ++it;
            continue;
        }
        // An empty file may still be filled, so it is held longer: last changed at 1000, it still
        // waits at 1299 and is dropped without a request at 1300.
        if (state.exists && state.size == 0 && now - state.lastChangeTime < EmptyFileGiveUpSeconds) {
            ++it;
            continue;
        }
        if (state.exists && state.size > 0)
            complete.append(it.key());
        it = m_records.erase(it);
    }
    // Requests start only after the loop, so nothing the processor sets off can change m_records
    // under the iterator.
    for (const QString& fullPath : std::as_const(complete))
        requestDownload(fullPath);
    if (!m_records.isEmpty())
        scheduleProcessing();
}

void BtIncomingDownloadsFromFolder::requestDownload(const QString& fullPath)
{
    if (!m_processor)
        return;
    AbstractNewDownloadsRequestJob job = m_processor->createJob();
    auto info = QSharedPointer<AbstractDownloadPersistentInfo>::create();
    info->source.url = QUrl::fromLocalFile(fullPath);
    job.request.downloads.append(info);
    for (const auto& download : std::as_const(job.request.downloads)) {
        if (download && download->createdBy == 0)
            download->createdBy = torrentsFolderCreatedByRequest;
    }
    // Built after the append, because it needs one set bit for each download in the job.
    job.request.selectedDownloads = QBitArray(job.request.downloads.size(), true);
    if (m_forceSilent)
        job.request.flags |= AbstractNewDownloadsRequest::Silent;
    m_processor->process(job);
}
