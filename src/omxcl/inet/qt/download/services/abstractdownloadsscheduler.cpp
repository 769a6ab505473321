/*
 * Keeps a download's auto-start bit and its running state in step with its schedule record. Record
 * signals, new downloads and a one-minute timer lead to apply() or applyToAll(), which ask the
 * record whether its window is open now and pass the answer to setWindowOpen(). That method
 * compares it with the state remembered in m_lastStates and calls applyWindowState() only on a
 * difference. A handler that needs the state applied again therefore first drops the remembered
 * one.
 */
#include "abstractdownloadsscheduler.h"

#include "inet/qt/download/abstractdownloadspack.h"
#include "inet/qt/download/abstractdownloadsschedulerecordskeeper.h"
#include "inet/qt/download/manager/abstractdownloadinfochanger.h"
#include "inet/qt/download/manager/abstractdownloadsinfoschanger.h"
#include "inet/qt/download/manager/abstractdownloadsinfoskeeper.h"
#include "inet/qt/download/manager/abstractdownloadsmanager.h"
#include "qtapplogstream.h"

#define DSCH_LOG OMX_LOG(4, 0x2) << "[AbstractDownloadsScheduler]: "

namespace {
constexpr quint64 s_schedulerAutoStartAllowed = 0x4;
}

AbstractDownloadsScheduler::AbstractDownloadsScheduler(
    QSharedPointer<AbstractDownloadsScheduleRecordsKeeper> records,
    QSharedPointer<AbstractDownloadsInfosChanger> infosChanger, QSharedPointer<AbstractDownloadsManager> manager,
    QSharedPointer<AbstractDownloadsInfosKeeper> infos, QObject* parent, Clock clock)
    : QObject(parent), m_records(std::move(records)), m_infosChanger(std::move(infosChanger)),
      m_manager(std::move(manager)), m_infos(std::move(infos)), m_clock(std::move(clock))
{
    connect(m_records.data(), &AbstractDownloadsScheduleRecordsKeeper::reseted, this,
            &AbstractDownloadsScheduler::onRecordsReseted);
    connect(m_records.data(), &AbstractDownloadsScheduleRecordsKeeper::added, this,
            &AbstractDownloadsScheduler::onRecordAdded);
    connect(m_records.data(), &AbstractDownloadsScheduleRecordsKeeper::changed, this,
            &AbstractDownloadsScheduler::onRecordChanged);
    connect(m_records.data(), &AbstractDownloadsScheduleRecordsKeeper::removed, this,
            &AbstractDownloadsScheduler::onRecordRemoved);
    // The manager and the infos keeper may be null: without the manager a closing window only
    // clears the bit, without the keeper no descendants are reached.
    if (m_manager)
        connect(m_manager.data(), &AbstractDownloadsManager::added, this, &AbstractDownloadsScheduler::onDownloadsAdded);
    if (m_infos)
        connect(m_infos.data(), &AbstractDownloadsInfosKeeper::removed, this,
                &AbstractDownloadsScheduler::onInfosRemoved);
    m_timer.setInterval(60000);
    connect(&m_timer, &QTimer::timeout, this, &AbstractDownloadsScheduler::applyToAll);
    m_timer.start();
    // The first pass runs now, as the timer would bring it only after a minute. It needs m_clock,
    // which the initializer list has already set.
    applyToAll();
}

void AbstractDownloadsScheduler::setClock(Clock clock)
{
    m_clock = std::move(clock);
}

QDateTime AbstractDownloadsScheduler::now() const
{
    return m_clock ? m_clock() : QDateTime::currentDateTime();
}

void AbstractDownloadsScheduler::applyToAll()
{
    const auto records = m_records->records();
    // One moment for the whole pass, so two records with the same window cannot be judged on
    // different sides of its edge.
    const QDateTime at = now();
    for (auto it = records.cbegin(); it != records.cend(); ++it)
        setWindowOpen(it.key(), it.value().isOpenAt(at));
}

void AbstractDownloadsScheduler::apply(qint64 id)
{
    const DownloadScheduleRecord record = m_records->record(id);
    // The keeper holds valid records only; a missing one has nothing to apply.
    if (!record.isValid())
        return;
    setWindowOpen(id, record.isOpenAt(now()));
}

void AbstractDownloadsScheduler::setWindowOpen(qint64 id, bool open)
{
    // Only a transition acts. A window seen open at 10:00 is stored as true, the ticks that still
    // find it open return here, and the first one that finds it closed applies the closing once. A
    // download started by hand in a closed window is thus not stopped by the next tick.
    const auto it = m_lastStates.constFind(id);
    if (it != m_lastStates.cend() && *it == open)
        return;
    m_lastStates.insert(id, open);
    applyWindowState(id, open);
}

void AbstractDownloadsScheduler::applyWindowState(qint64 id, bool open)
{
    QList<qint64> ids{id};
    if (m_infos)
        ids += m_infos->childrenIds(id, true, false);
    DSCH_LOG << "window of download #" << id << (open ? " opens" : " closes") << " for " << ids.size()
             << " download(s)";
    for (qint64 each : std::as_const(ids)) {
        if (const auto changer = m_infosChanger->downloadInfoChanger(each))
            changer->changeFlags(s_schedulerAutoStartAllowed, open);
    }
    // Opening ends here: it starts nothing. On closing, the bit was cleared above before the stop
    // below, so a stopped download is not left marked as allowed to start by itself.
    if (open || !m_manager)
        return;
    const QSharedPointer<AbstractDownloadsPack> pack = m_manager->pack();
    for (qint64 each : std::as_const(ids)) {
        const auto download = pack ? pack->download(each) : nullptr;
        if (download && download->isRunning())
            download->doCommand(AdcStop);
    }
}

void AbstractDownloadsScheduler::onRecordsReseted()
{
    applyToAll();
}

void AbstractDownloadsScheduler::onRecordAdded(qlonglong id)
{
    // Forgetting the state makes apply() act even when the window is as open or closed as before.
    m_lastStates.remove(id);
    apply(id);
}

void AbstractDownloadsScheduler::onRecordChanged(qlonglong id)
{
    m_lastStates.remove(id);
    apply(id);
}

void AbstractDownloadsScheduler::onRecordRemoved(qlonglong id)
{
    // Without a record nothing limits the download, so it gets the bit back unless its window was
    // already open. The state is dropped afterwards, since setWindowOpen() stores one.
    setWindowOpen(id, true);
    m_lastStates.remove(id);
}

void AbstractDownloadsScheduler::onDownloadsAdded(QList<qint64> ids)
{
    for (qint64 id : std::as_const(ids)) {
        if (!m_records->contains(id))
            continue;
        // The record may have been applied before its download existed: applyWindowState() then
        // found no changer, yet the state was already remembered and would block a second try.
        m_lastStates.remove(id);
        apply(id);
    }
}

void AbstractDownloadsScheduler::onInfosRemoved(QList<qint64> ids)
{
    for (qint64 id : std::as_const(ids))
        m_records->remove(id);
}
