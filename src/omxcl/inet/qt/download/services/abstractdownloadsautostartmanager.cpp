#include "abstractdownloadsautostartmanager.h"

#include "inet/qt/download/abstractdownloadspack.h"
#include "inet/qt/download/manager/abstractdownloadsinfoskeeper.h"
#include "inet/qt/download/manager/abstractdownloadsmanager.h"
#include "inet/qt/download/manager/downloadsmanagerdownloadinfochanger.h"

namespace {

constexpr quint64 kAutoStartAllowed = 0x4;

} // namespace

AbstractDownloadsAutoStartManager::AbstractDownloadsAutoStartManager(
    QSharedPointer<AbstractDownloadsManager> downloadsManager, QSharedPointer<AbstractDownloadsInfosKeeper> infosKeeper,
    QObject* parent)
    : QObject(parent), m_downloadsManager(std::move(downloadsManager)), m_infosKeeper(std::move(infosKeeper))
{
}

AbstractDownloadsAutoStartManager::~AbstractDownloadsAutoStartManager() = default;

void AbstractDownloadsAutoStartManager::processDownloads() {}

void AbstractDownloadsAutoStartManager::startDownloads(QList<qint64> ids, bool byUser, bool forceStartImmediately,
                                                       bool forceAllowPostFinishedTasks)
{
    Q_UNUSED(byUser);
    Q_UNUSED(forceStartImmediately);
    Q_UNUSED(forceAllowPostFinishedTasks);
    for (qint64 id : std::as_const(ids))
        m_downloadsManager->doDownloadCommand(id, AdcStart);
}

void AbstractDownloadsAutoStartManager::forceRestartDownload(qint64 id, bool byUser)
{
    Q_UNUSED(byUser);
    m_downloadsManager->doDownloadCommand(id, AdcRestart);
}

void AbstractDownloadsAutoStartManager::forceStopDownloads(QList<qint64> ids, bool byUser,
                                                           bool forceDisablePostFinishedTasks,
                                                           bool finalizeInsteadOfStopIfPossible)
{
    Q_UNUSED(byUser);
    Q_UNUSED(forceDisablePostFinishedTasks);
    for (qint64 id : std::as_const(ids))
        m_downloadsManager->doDownloadCommand(id, AdcStop, false, finalizeInsteadOfStopIfPossible);
}

void AbstractDownloadsAutoStartManager::forceFinalizeDownloads(QList<qint64> ids, bool byUser)
{
    Q_UNUSED(byUser);
    for (qint64 id : std::as_const(ids))
        m_downloadsManager->doDownloadCommand(id, AdcFinalize);
}

void AbstractDownloadsAutoStartManager::resetDownloading(qint64 id)
{
    const QSharedPointer<AbstractDownload> d = m_downloadsManager->pack()->download(id);
    if (!d)
        return;
    if (d->isRunning())
        d->doCommand(AdcStop);
    d->clearLastError();
    if (!(d->info().flags & kAutoStartAllowed))
        DownloadsManagerDownloadInfoChanger(id, m_infosKeeper, m_downloadsManager).changeFlags(kAutoStartAllowed, true);
    processDownloads();
}
