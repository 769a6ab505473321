/*
 * Combines several toggle switches into one composite and passes its state, inverted, to the
 * auto-start manager. A change of the composite runs refresh; adding a switch does not call it
 * directly.
 */
#include "abstractdownloadspostfinishedtasksautostartpreventer.h"

#include "abstractdownloadsautostartmanager.h"
#include "app/qt/qtqobjectstracker.h"
#include "qt/misc/qttoggleswitchcompositeobject.h"

AbstractDownloadsPostFinishedTasksAutoStartPreventer::AbstractDownloadsPostFinishedTasksAutoStartPreventer(
    QSharedPointer<AbstractDownloadsAutoStartManager> autoStartManager, QObject* parent)
    : QObject(parent), m_autoStartManager(std::move(autoStartManager)),
      m_composite(QSharedPointer<QtToggleSwitchCompositeObject>::create())
{
    if (const auto tracker = QtQObjectsTracker::instance())
        tracker->registerObject(m_composite.data(), "QtToggleSwitchCompositeObject");
    connect(m_composite.data(), &QtToggleSwitchObject::switchedOnChanged, this,
            &AbstractDownloadsPostFinishedTasksAutoStartPreventer::refresh);
}

AbstractDownloadsPostFinishedTasksAutoStartPreventer::~AbstractDownloadsPostFinishedTasksAutoStartPreventer() = default;

void AbstractDownloadsPostFinishedTasksAutoStartPreventer::addPreventingSwitch(QSharedPointer<QtToggleSwitchObject> s)
{
    m_composite->addObject(std::move(s));
}

void AbstractDownloadsPostFinishedTasksAutoStartPreventer::refresh()
{
    // Inverted because the switches express prevention and the manager takes a permission:
    // composite on gives false, composite off gives true. Without a manager the change has no
    // effect.
    if (m_autoStartManager)
        m_autoStartManager->allowPerformPostFinishedTasks(!m_composite->isSwitchedOn());
}
