/*
 * Keeps the inherited switch in step with a downloads tracker. The three tracker signals end in
 * slots that ignore their arguments and call updateSwitchedOn, which reads the whole state again,
 * so neither the order nor the number of signals matters. The tracker is held weakly and may go
 * away earlier than this object.
 */
#include "engine/dmcoreneedstoragesperiodicrefreshtoggleswitchobject.h"

#include "inet/qt/download/manager/abstractdownloadstracker.h"

DmCoreNeedStoragesPeriodicRefreshToggleSwitchObject::DmCoreNeedStoragesPeriodicRefreshToggleSwitchObject(
    QWeakPointer<AbstractDownloadsTracker> tracker, QObject* parent)
    : QtAbstractToggleSwitchSimpleObject(parent), m_tracker(std::move(tracker))
{
    if (const auto t = m_tracker.toStrongRef()) {
        connect(t.data(), &AbstractDownloadsTracker::downloadsRunning, this,
                &DmCoreNeedStoragesPeriodicRefreshToggleSwitchObject::onDownloadsRunning);
        connect(t.data(), &AbstractDownloadsTracker::nonFinishedIdsWithAutoStartChanged, this,
                &DmCoreNeedStoragesPeriodicRefreshToggleSwitchObject::onNonFinishedIdsWithAutoStartChanged);
        connect(t.data(), &AbstractDownloadsTracker::nonFinishedIdsWithAutoStartReseted, this,
                &DmCoreNeedStoragesPeriodicRefreshToggleSwitchObject::onNonFinishedIdsWithAutoStartReseted);
    }
    // The signals tell only of later changes, so the present state is read once here.
    updateSwitchedOn();
}

void DmCoreNeedStoragesPeriodicRefreshToggleSwitchObject::onDownloadsRunning(bool)
{
    updateSwitchedOn();
}

void DmCoreNeedStoragesPeriodicRefreshToggleSwitchObject::onNonFinishedIdsWithAutoStartReseted()
{
    updateSwitchedOn();
}

void DmCoreNeedStoragesPeriodicRefreshToggleSwitchObject::onNonFinishedIdsWithAutoStartChanged(QList<qint64>, bool)
{
    updateSwitchedOn();
}

void DmCoreNeedStoragesPeriodicRefreshToggleSwitchObject::updateSwitchedOn()
{
    // The strong reference keeps the tracker alive across both queries; a null one turns the
    // switch off.
    const auto tracker = m_tracker.toStrongRef();
    setSwitchedOn(tracker && (tracker->isDownloadsRunning() || !tracker->nonFinishedIdsWithAutoStart().isEmpty()));
}
