/*
 * Offers to shut the computer down once the downloads have finished, if the user has turned that
 * on. The tracker's signal leads to onAllDownloadsFinished(), which only asks for a confirmation;
 * the answer comes back through shutdownAccepted(), and that is where the shutdown is performed.
 * The flag and the chosen type live in this object alone, and their setters emit only on a real
 * change.
 */
#include "power/localuidownloadspowermanagement.h"

#include "inet/qt/download/manager/abstractdownloadstracker.h"
#include "os/power/qtoscomputershutdown.h"

LocalUiDownloadsPowerManagement::LocalUiDownloadsPowerManagement(QSharedPointer<AbstractDownloadsTracker> tracker,
                                                                 QSharedPointer<QtOsComputerShutdown> shutdown,
                                                                 QObject* parent)
    : AbstractUiDownloadsPowerManagement(parent), m_tracker(std::move(tracker)), m_shutdown(std::move(shutdown))
{
    // The tracker must not be null: it is used here and in onAllDownloadsFinished() without a
    // check, unlike the optional shutdown object.
    connect(m_tracker.data(), &AbstractDownloadsTracker::allDownloadsFinished, this,
            &LocalUiDownloadsPowerManagement::onAllDownloadsFinished);
    if (m_shutdown)
        connect(m_shutdown.data(), &QtOsComputerShutdown::availableKindsChanged, this,
                &LocalUiDownloadsPowerManagement::availableShutdownTypesChanged);
}

LocalUiDownloadsPowerManagement::~LocalUiDownloadsPowerManagement() = default;

bool LocalUiDownloadsPowerManagement::shutdownComputerWhenDownloadsFinished() const
{
    return m_shutdownWhenFinished;
}

void LocalUiDownloadsPowerManagement::setShutdownComputerWhenDownloadsFinished(bool value)
{
    // Setting the same value again stays silent, which keeps two-way bindings from triggering each
    // other endlessly.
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

QVariantList LocalUiDownloadsPowerManagement::availableShutdownTypes() const
{
    QVariantList types;
    if (m_shutdown) {
        // Kinds are passed on as plain integers; without a shutdown object the list stays empty.
        for (int kind : m_shutdown->availableKinds())
            types.append(kind);
    }
    return types;
}

void LocalUiDownloadsPowerManagement::checkAvailableShutdownTypes()
{
    // No result is returned: a change in the kinds arrives later through
    // availableShutdownTypesChanged.
    if (m_shutdown)
        m_shutdown->checkAvailableKinds();
}

// The type is read when the answer arrives, so a change made while the question is open still
// counts. The flag stays set, so the next time all downloads finish the question is asked again.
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
