#include "power/localuidownloadspowermanagement.h"

#include "inet/qt/download/manager/abstractdownloadstracker.h"
#include "os/power/qtoscomputershutdown.h"

LocalUiDownloadsPowerManagement::LocalUiDownloadsPowerManagement(QSharedPointer<AbstractDownloadsTracker> tracker,
                                                                 QSharedPointer<QtOsComputerShutdown> shutdown,
                                                                 QObject* parent)
    : AbstractUiDownloadsPowerManagement(parent), m_tracker(std::move(tracker)), m_shutdown(std::move(shutdown))
{
    connect(m_tracker.data(), &AbstractDownloadsTracker::allDownloadsFinished, this,
            &LocalUiDownloadsPowerManagement::onAllDownloadsFinished);
}

LocalUiDownloadsPowerManagement::~LocalUiDownloadsPowerManagement() = default;

bool LocalUiDownloadsPowerManagement::shutdownComputerWhenDownloadsFinished() const
{
    return m_shutdownWhenFinished;
}

void LocalUiDownloadsPowerManagement::setShutdownComputerWhenDownloadsFinished(bool value)
{
    if (value == m_shutdownWhenFinished)
        return;
    m_shutdownWhenFinished = value;
    emit shutdownComputerWhenDownloadsFinishedChanged();
}

OmxQt::ComputerShutdownType LocalUiDownloadsPowerManagement::shutdownType() const
{
    return m_shutdownType;
}

void LocalUiDownloadsPowerManagement::setShutdownType(OmxQt::ComputerShutdownType type)
{
    if (type == m_shutdownType)
        return;
    m_shutdownType = type;
    emit shutdownTypeChanged();
}

void LocalUiDownloadsPowerManagement::shutdownAccepted(bool accepted)
{
    if (accepted && m_shutdown)
        m_shutdown->perform(m_shutdownType);
}

void LocalUiDownloadsPowerManagement::onAllDownloadsFinished()
{
    // The signal may be queued: a download added since then counts.
    if (m_tracker->isNonFinishedIdsWithAutoStartEmpty() && m_shutdownWhenFinished && m_shutdown)
        emit shutdownConfirmationRequired();
}
