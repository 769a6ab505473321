/*
 * Records on finished files where they were fetched from. The finish signal arrives in the
 * object's thread, which copies the download's record and posts a task to the file thread chosen
 * by the destination path. The task works from its own copies and static helpers only, so it needs
 * neither this object nor the infos keeper while it runs. The on/off switch is atomic and is read
 * once per signal, so tasks already posted still run after it is turned off.
 */
#include "finisheddownloadsmotwsetter.h"

#include "inet/qt/download/abstractdownloadpersistentinfo.h"
#include "inet/qt/download/manager/abstractdownloadsinfoskeeper.h"
#include "inet/qt/download/manager/abstractdownloadstracker.h"
#include "inet/qt/download/qtdownloadoriginmark.h"
#include "qt/file/qtfileopsthreadsmanager.h"
#include "qt/file/qtthreadtasksperformer.h"

#include <QUrl>

namespace {
// Fully encoded, so the stored text holds plain ASCII: a space in the address is written as %20.
QString storedUrlText(const QUrl& url)
{
    // A login in the address must not travel with the file.
    return url.adjusted(QUrl::RemoveUserInfo).toString(QUrl::FullyEncoded);
}
}

FinishedDownloadsMotwSetter::FinishedDownloadsMotwSetter(QSharedPointer<AbstractDownloadsInfosKeeper> infosKeeper,
                                                         QSharedPointer<AbstractDownloadsTracker> tracker,
                                                         QSharedPointer<QtFileOpsThreadsManager> fileThreads,
                                                         QObject* parent)
    : QObject(parent),
      m_infosKeeper(std::move(infosKeeper)),
      m_tracker(std::move(tracker)),
      m_fileThreads(std::move(fileThreads)),
      m_mark(QtDownloadOriginMark::platformMark())
{
    connect(m_tracker.data(), &AbstractDownloadsTracker::downloadsFinished, this,
            &FinishedDownloadsMotwSetter::onDownloadsFinished);
}

FinishedDownloadsMotwSetter::~FinishedDownloadsMotwSetter() = default;

void FinishedDownloadsMotwSetter::setEnabled(bool enabled)
{
    m_enabled.exchange(enabled ? 1 : 0);
}

void FinishedDownloadsMotwSetter::setOriginMark(QSharedPointer<QtDownloadOriginMark> mark)
{
    m_mark = std::move(mark);
}

QString FinishedDownloadsMotwSetter::hostUrlText(const AbstractDownloadPersistentInfo& info)
{
    // The record holds one source address for the whole download, so with several files it is left
    // empty for all of them; the page address is still given.
    if (info.files.size() != 1 || !info.source.url.isValid())
        return {};
    return storedUrlText(info.source.url);
}

QString FinishedDownloadsMotwSetter::referrerUrlText(const AbstractDownloadPersistentInfo& info)
{
    return info.source.webPageUrl.isValid() ? storedUrlText(info.source.webPageUrl) : QString();
}

void FinishedDownloadsMotwSetter::onDownloadsFinished(QList<qint64> ids)
{
    if (m_enabled.load() == 0)
        return;
    for (qint64 id : std::as_const(ids))
        setMark(id);
}

void FinishedDownloadsMotwSetter::setMark(qint64 id)
{
    // Held by value, so the record can go along with the task whatever happens to the download in
    // the list afterwards.
    const AbstractDownloadPersistentInfo info = m_infosKeeper->info(id);
    if (info.destination.path.isEmpty() || !m_fileThreads || !m_mark)
        return;
    // Picked by destination, so that the marking runs on the thread that serves this storage and
    // slow disks do not hold up the engine.
    QtThreadTasksPerformer* performer = m_fileThreads->tasksPerformer(info.destination.path);
    if (!performer)
        return;
    // A local copy of the shared pointer keeps the mark alive until the task is done, even if
    // setOriginMark replaces it or this object is destroyed first.
    const QSharedPointer<QtDownloadOriginMark> mark = m_mark;
    QtThreadTasksPerformerTask task = [info, mark]() -> void* {
        const QString host = hostUrlText(info);
        const QString referrer = referrerUrlText(info);
        for (int i = 0; i < info.files.size(); ++i) {
            // Only complete files are marked; others in the same download are skipped. The result
            // of each marking is not looked at, so one failure does not stop the rest.
            if (info.files.at(i).isComplete())
                writeZoneIdentifier(mark, info.filePath(i, false), host, referrer);
        }
        return nullptr;
    };
    // Re-posted to the storage's file thread.
    performer->performTask(performer->nextTaskId(), std::move(task));
}

bool FinishedDownloadsMotwSetter::writeZoneIdentifier(const QSharedPointer<QtDownloadOriginMark>& mark,
                                                      const QString& path, const QString& host,
                                                      const QString& referrer)
{
    return mark->mark(path, host, referrer);
}
