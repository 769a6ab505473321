/*
 * Creates both switches, sets them off and only then hands them to the preventers, so their state
 * is settled before a preventer sees them.
 */
#include "dmcorepreventingswitches.h"

#include "app/qt/qttoggleswitchobject.h"
#include "inet/qt/download/services/abstractdownloadsautostartpreventer.h"
#include "inet/qt/download/services/abstractdownloadspostfinishedtasksautostartpreventer.h"
#include "qt/misc/maketoggleswitchsimpleobject.h"

DmCorePreventingSwitches::DmCorePreventingSwitches(
    const QSharedPointer<AbstractDownloadsAutoStartPreventer>& autoStartPreventer,
    const QSharedPointer<AbstractDownloadsPostFinishedTasksAutoStartPreventer>& postFinished, int culprit)
    : preventing(makeToggleSwitchSimpleObject()), postFinishedTasksDisabled(makeToggleSwitchSimpleObject())
{
    preventing->setSwitchedOn(false);
    // The switch is created even without a preventer, because its owners set it without a null
    // check.
    if (autoStartPreventer)
        autoStartPreventer->addPreventingSwitch(preventing, culprit);
    postFinishedTasksDisabled->setSwitchedOn(false);
    if (postFinished)
        postFinished->addPreventingSwitch(postFinishedTasksDisabled);
}
