#pragma once

#include <QObject>
#include <QSharedPointer>

#include "app/qt/qtappabstractsettingsmanager.h"

class AbstractDownloadsAutoStartPreventer;
class AbstractDownloadsPostFinishedTasksAutoStartPreventer;
class QtToggleSwitchSimpleObject;

// The two switches through which a state of the machine holds the engine
// back: one keeps downloads from starting (under a culprit the user is shown),
// one keeps finished downloads from their after-tasks such as seeding. Both
// start off and are attached to the preventers at construction.
class DmCorePreventingSwitches
{
public:
    DmCorePreventingSwitches(const QSharedPointer<AbstractDownloadsAutoStartPreventer>& autoStartPreventer,
                             const QSharedPointer<AbstractDownloadsPostFinishedTasksAutoStartPreventer>& postFinished,
                             int culprit);

    // Calls `reevaluate` on `receiver` after every change of any setting.
    template <class Receiver>
    static void followSettings(QtAppAbstractSettingsManager* settings, Receiver* receiver, void (Receiver::*reevaluate)());

    QSharedPointer<QtToggleSwitchSimpleObject> preventing;
    QSharedPointer<QtToggleSwitchSimpleObject> postFinishedTasksDisabled;
};

template <class Receiver>
void DmCorePreventingSwitches::followSettings(QtAppAbstractSettingsManager* settings, Receiver* receiver,
                                              void (Receiver::*reevaluate)())
{
    if (!settings)
        return;
    QObject::connect(settings, &QtAppAbstractSettingsManager::allValuesChanged, receiver, reevaluate);
    QObject::connect(settings, &QtAppAbstractSettingsManager::settingsResetToDefaults, receiver, reevaluate);
    QObject::connect(settings, &QtAppAbstractSettingsManager::valuesChanged, receiver, reevaluate);
}
