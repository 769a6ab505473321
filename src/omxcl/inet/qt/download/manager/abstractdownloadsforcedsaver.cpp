#include "inet/qt/download/manager/abstractdownloadsforcedsaver.h"

#include "inet/qt/download/abstractdownload.h"
#include "inet/qt/download/manager/abstractdownloadsinfoskeeper.h"
#include "inet/qt/download/manager/abstractdownloadsserializer.h"

#include <QThread>
#include <QTimer>

AbstractDownloadsForcedSaver::AbstractDownloadsForcedSaver(QSharedPointer<AbstractDownloadsSerializer> serializer,
                                                           QObject* parent)
    : QObject(parent), m_serializer(std::move(serializer))
{
    connect(m_serializer->infos().data(), &AbstractDownloadsInfosKeeper::removed, this,
            &AbstractDownloadsForcedSaver::onDownloadsRemoved);
    m_timer = new QTimer(this);
    m_timer->setInterval(1000);
    m_timer->setSingleShot(false);
    connect(m_timer, &QTimer::timeout, this, &AbstractDownloadsForcedSaver::saveAllForced);
}

AbstractDownloadsForcedSaver::~AbstractDownloadsForcedSaver()
{
    saveUrgent();
}

void AbstractDownloadsForcedSaver::registerDownload(AbstractDownload* dld, bool doRegister)
{
    if (!dld)
        return;
    // Once per download; named by the connection, since sender() walks every
    // sender of this object, thousands of downloads each time.
    disconnect(dld, nullptr, this, nullptr);
    if (!doRegister) {
        dld->setRecordStoredGate({});
        m_seenFinished.remove(dld->id());
        return;
    }
    if (dld->info().isFinished())
        m_seenFinished.insert(dld->id());
    dld->setRecordStoredGate(
        [this](QObject* context, std::function<void()> action) { holdUntilStored(context, std::move(action)); });
    connect(dld, &AbstractDownload::changed, this, [this, dld](bool critical) { onDownloadChanged(dld, critical); });
    connect(dld, &AbstractDownload::running, this, [this, dld](bool ongoing) { onDownloadStepEnded(dld, ongoing); });
    connect(dld, &AbstractDownload::performingFilesOperations, this,
            [this, dld](bool performing) { onDownloadFilesOperations(dld, performing); });
}

void AbstractDownloadsForcedSaver::setTicksByHand(bool byHand)
{
    m_ticksByHand = byHand;
    if (byHand)
        m_timer->stop();
    else if (!m_forcedIds.isEmpty() && !m_timer->isActive())
        m_timer->start();
}

void AbstractDownloadsForcedSaver::scheduleForcedSave(qint64 id)
{
    mark(id);
}

void AbstractDownloadsForcedSaver::mark(qint64 id)
{
    m_forcedIds.insert(id);
    // Its first mark starts the tick: one a second with nothing marked woke
    // the engine's thread for as long as it ran.
    if (!m_ticksByHand && !m_timer->isActive())
        m_timer->start();
}

void AbstractDownloadsForcedSaver::saveAllForced()
{
    if (m_forcedIds.isEmpty()) {
        if (!m_ticksByHand)
            m_timer->stop();
        return;
    }
    const QList<qint64> ids = m_forcedIds.values();
    m_forcedIds.clear();
    m_serializer->save(ids);
}

void AbstractDownloadsForcedSaver::onDownloadChanged(AbstractDownload* download, bool criticalChange)
{
    const qint64 id = download->id();
    if (download->info().isFinished()) {
        if (!m_seenFinished.contains(id)) {
            m_seenFinished.insert(id);
            writeWithinTurn(download);
            return;
        }
    } else {
        m_seenFinished.remove(id);
    }
    if (criticalChange)
        mark(id);
}

void AbstractDownloadsForcedSaver::onDownloadFilesOperations(AbstractDownload* download, bool performing)
{
    // Before it the record names what the operation will make; after it, what it made.
    // An operation that begins from this thread's event loop finds the
    // write done: the write is posted first.
    if (performing && !(download && download->filesOperationStartsLater() && download->thread() == thread()))
        writeAtOnce(download);
    else
        writeWithinTurn(download);
}

void AbstractDownloadsForcedSaver::onDownloadStepEnded(AbstractDownload* download, bool ongoing)
{
    if (!ongoing)
        writeWithinTurn(download);
}

void AbstractDownloadsForcedSaver::writeAtOnce(AbstractDownload* download)
{
    if (!download)
        return;
    // The operation may start on another thread right after this returns.
    QList<qint64> ids(m_urgentIds.cbegin(), m_urgentIds.cend());
    m_urgentIds.clear();
    ids.append(download->id());
    for (qint64 id : std::as_const(ids))
        m_forcedIds.remove(id);
    m_serializer->save(ids);
    m_serializer->waitForWrites();
}

void AbstractDownloadsForcedSaver::writeWithinTurn(AbstractDownload* download)
{
    if (!download)
        return;
    // A run or a files operation ends with the files in a new state (a file
    // made, or renamed to its final name): the record follows before the
    // event loop turns, or a kill would leave a file the record does not
    // know, and the restart would number a copy beside it or download into
    // the old name. One transaction for all the ends of a turn: one each
    // made thousands of small downloads wait on the disk.
    m_urgentIds.insert(download->id());
    if (m_urgentWritePosted)
        return;
    m_urgentWritePosted = true;
    QMetaObject::invokeMethod(this, &AbstractDownloadsForcedSaver::saveUrgent, Qt::QueuedConnection);
}

void AbstractDownloadsForcedSaver::holdUntilStored(QObject* context, std::function<void()> action)
{
    // Only the urgent write of this thread's turn is still to come; any other
    // was written within the announcement.
    if (QThread::currentThread() == thread() && m_urgentWritePosted)
        m_afterUrgent.append({context, std::move(action)});
    else
        QMetaObject::invokeMethod(context, std::move(action), Qt::QueuedConnection);
}

void AbstractDownloadsForcedSaver::saveUrgent()
{
    m_urgentWritePosted = false;
    if (!m_urgentIds.isEmpty()) {
        const QList<qint64> ids(m_urgentIds.cbegin(), m_urgentIds.cend());
        m_urgentIds.clear();
        for (qint64 id : ids)
            m_forcedIds.remove(id);
        m_serializer->save(ids);
    }
    if (m_afterUrgent.isEmpty())
        return;
    m_serializer->whenWritten([waiting = std::exchange(m_afterUrgent, {})] {
        for (const AfterStored& entry : waiting) {
            if (entry.context)
                entry.action();
        }
    });
}

void AbstractDownloadsForcedSaver::onDownloadsRemoved(QList<qint64> ids)
{
    for (qint64 id : ids) {
        m_forcedIds.remove(id);
        m_urgentIds.remove(id);
        m_seenFinished.remove(id);
    }
}
