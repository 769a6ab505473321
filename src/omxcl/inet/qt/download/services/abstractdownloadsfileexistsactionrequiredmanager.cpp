/*
 * Relays "file already exists" questions between downloads and whoever answers them, and keeps a
 * list of open ones when there is a time limit. A question is appended when a download asks,
 * marked when an answer is accepted, and taken out when the download reports the action applied,
 * when the limit passes or when everything is aborted. The mutex guards that list only and is
 * released before any signal is emitted or any download is called.
 */
#include "abstractdownloadsfileexistsactionrequiredmanager.h"

#include "inet/qt/download/abstractdownload.h"
#include "inet/qt/download/abstractdownloadpersistentinfo.h"
#include "inet/qt/download/abstractdownloadspack.h"
#include "qtapplogstream.h"

#include <QThread>
#include <QTimer>

namespace {
constexpr quint64 kFileExistsAutoStartAllowed = 0x4;
}

AbstractDownloadsFileExistsActionRequiredManager::AbstractDownloadsFileExistsActionRequiredManager(
    QSharedPointer<AbstractDownloadsPack> pack, int timeLimitSeconds, QObject* parent)
    : QObject(parent), m_pack(std::move(pack)), m_timeLimit(timeLimitSeconds)
{
    // Queued delivery of a signal carrying this type needs it registered with the meta-object
    // system.
    qRegisterMetaType<AbstractDownloadFileExistsAction>("AbstractDownloadFileExistsAction");
    // With no limit m_timer stays null, so code outside a time limit check has to test the
    // pointer.
    if (m_timeLimit != 0) {
        m_timer = new QTimer(this);
        m_timer->setInterval(TickIntervalMs);
        connect(m_timer, &QTimer::timeout, this, &AbstractDownloadsFileExistsActionRequiredManager::onTimeout);
    }
    if (m_pack)
        connect(m_pack.data(), &AbstractDownloadsPack::downloadsAdded, this,
                &AbstractDownloadsFileExistsActionRequiredManager::onDownloadsAdded);
}

AbstractDownloadsFileExistsActionRequiredManager::~AbstractDownloadsFileExistsActionRequiredManager() = default;

std::time_t AbstractDownloadsFileExistsActionRequiredManager::now() const
{
    return m_clock ? m_clock() : std::time(nullptr);
}

QList<AbstractDownloadsFileExistsActionRequiredManager::Request>
AbstractDownloadsFileExistsActionRequiredManager::pendingRequests() const
{
    // The result is a copy made under the lock, so the caller can walk it while requests come and
    // go.
    QMutexLocker lock(&m_mutex);
    QList<Request> result;
    for (const Request& r : m_requests) {
        if (!r.answered)
            result.append(r);
    }
    return result;
}

void AbstractDownloadsFileExistsActionRequiredManager::onDownloadsAdded(QList<qint64> ids)
{
    for (qint64 id : std::as_const(ids)) {
        const auto d = m_pack->download(id);
        if (!d)
            continue;
        // Qt::UniqueConnection keeps an id that is announced again from being connected twice,
        // which would list and relay each question twice.
        connect(d.data(), &AbstractDownload::fileExistsActionRequired, this,
                &AbstractDownloadsFileExistsActionRequiredManager::onFileExistsActionRequired, Qt::UniqueConnection);
        connect(d.data(), &AbstractDownload::fileExistsActionApplied, this,
                &AbstractDownloadsFileExistsActionRequiredManager::onFileExistsActionApplied, Qt::UniqueConnection);
    }
}

void AbstractDownloadsFileExistsActionRequiredManager::onFileExistsActionRequired(int fileIndex, QStringList files)
{
    // The signal carries no download id, so it is taken from sender(); this works only when the
    // slot is invoked by a signal.
    auto* d = qobject_cast<AbstractDownload*>(sender());
    if (!d)
        return;
    const qint64 id = d->id();
    if (m_timeLimit != 0) {
        {
            QMutexLocker lock(&m_mutex);
            // Stored before the signal below, so a slot that answers at once finds its request.
            m_requests.append({id, fileIndex, files, now(), false});
        }
        // A running timer is left alone: restarting it for each new question would keep pushing
        // the next expiry check back.
        if (!m_timer->isActive())
            m_timer->start();
    }
    emit fileExistsActionRequired(id, fileIndex, files);
}

void AbstractDownloadsFileExistsActionRequiredManager::fileExistsAction(qint64 downloadId, int fileIndex,
                                                                        AbstractDownloadFileExistsAction action)
{
    // Calls from other threads are posted to the manager's own thread, so the downloads are
    // reached from there alone. Such a caller gets no result and returns before the action is
    // carried out.
    if (QThread::currentThread() != thread()) {
        QMetaObject::invokeMethod(
            this, [this, downloadId, fileIndex, action] { fileExistsAction(downloadId, fileIndex, action); },
            Qt::QueuedConnection);
        return;
    }
    // Answers come from the user interface or over IPC: an action no download knows is dropped.
    if (action < DfeaRename || action > DfeaAbort)
        return;
    const auto d = m_pack ? m_pack->download(downloadId) : nullptr;
    if (!d)
        return;
    if (m_timeLimit != 0) {
        QMutexLocker lock(&m_mutex);
        auto it = std::find_if(m_requests.begin(), m_requests.end(), [&](const Request& r) {
            return !r.answered && r.downloadId == downloadId && r.fileIndex == fileIndex;
        });
        // Too late, twice, or never asked.
        if (it == m_requests.end())
            return;
        // The entry is marked and kept, which makes a second answer fail the search above;
        // onFileExistsActionApplied() or the time limit removes it later.
        it->answered = true;
    }
    if (action == DfeaAbort) {
        // An aborted download must not be started again automatically.
        AbstractDownloadPersistentInfo flags;
        flags.flags = kFileExistsAutoStartAllowed;
        d->updateInfoFields(flags, AbstractDownloadPersistentInfo::Flags, BfumClear);
    }
    // The lock has been released by now, so if the download reports the action applied during this
    // call, that slot can take the mutex without a deadlock.
    d->fileExistsAction(fileIndex, action);
}

void AbstractDownloadsFileExistsActionRequiredManager::onFileExistsActionApplied(int fileIndex,
                                                                                 AbstractDownloadFileExistsAction action,
                                                                                 AbstractError error)
{
    auto* d = qobject_cast<AbstractDownload*>(sender());
    if (!d)
        return;
    const qint64 id = d->id();
    if (m_timeLimit != 0) {
        bool empty = false;
        bool removed = false;
        {
            QMutexLocker lock(&m_mutex);
            // Answered or not does not matter here, since the time limit may have chosen the
            // action instead of a user.
            auto it = std::find_if(m_requests.begin(), m_requests.end(),
                                   [&](const Request& r) { return r.downloadId == id && r.fileIndex == fileIndex; });
            if (it != m_requests.end()) {
                m_requests.erase(it);
                removed = true;
            }
            empty = m_requests.isEmpty();
        }
        // The timer has work only while requests are listed, so it stops with the last one;
        // onFileExistsActionRequired() starts it again.
        if (removed && empty)
            m_timer->stop();
    }
    emit fileExistsActionApplied(id, fileIndex, action, error);
}

void AbstractDownloadsFileExistsActionRequiredManager::onTimeout()
{
    const std::time_t current = now();
    QList<Request> expired;
    bool empty = false;
    {
        QMutexLocker lock(&m_mutex);
        // Requests are in arrival order, so the loop can end at the first one still in time. With
        // a limit of 30 and requests asked at 100 and 120, time 130 takes the first (30 >= 30) and
        // leaves the second (10).
        while (!m_requests.isEmpty() && current - m_requests.first().askedAt >= m_timeLimit)
            expired.append(m_requests.takeFirst());
        empty = m_requests.isEmpty();
    }
    if (empty && m_timer)
        m_timer->stop();
    for (const Request& r : std::as_const(expired)) {
        // An answered request that was still waiting to be applied is dropped here without a
        // second action.
        if (r.answered)
            continue;
        const auto d = m_pack ? m_pack->download(r.downloadId) : nullptr;
        if (!d)
            continue;
        OMX_LOG(4, 0x2) << "[AbstractDownloadsFileExistsActionRequiredManager]: no answer for download "
                        << r.downloadId << ", file " << r.fileIndex << ": renaming";
        // The request is already off the list, so an answer arriving after this finds no entry and
        // is ignored.
        d->fileExistsAction(r.fileIndex, DfeaRename);
    }
}

void AbstractDownloadsFileExistsActionRequiredManager::abortAll()
{
    if (QThread::currentThread() != thread()) {
        QMetaObject::invokeMethod(this, [this] { abortAll(); }, Qt::QueuedConnection);
        return;
    }
    QList<Request> taken;
    {
        QMutexLocker lock(&m_mutex);
        // The swap empties the list in one step under the lock, so an answer that comes later
        // finds nothing to match. Without a time limit the list is always empty and abortAll()
        // does nothing.
        taken.swap(m_requests);
    }
    if (taken.isEmpty())
        return;
    if (m_timer)
        m_timer->stop();
    for (const Request& r : std::as_const(taken)) {
        if (r.answered)
            continue;
        if (const auto d = m_pack ? m_pack->download(r.downloadId) : nullptr)
            d->fileExistsAction(r.fileIndex, DfeaAbort);
    }
}
