/*
 * Declares the object that stands between the settings store and the engine's objects, holding a
 * shared pointer to each of them. Control comes in through the constructor and the private slots,
 * and results leave only as calls on the held objects, since every method returns void. Only one
 * slot is told what changed; the apply methods take no arguments and so depend on the store for
 * their values. Other code can construct and destroy the object and read one constant, but cannot
 * start an apply directly.
 */
#pragma once

#include <QObject>
#include <QSharedPointer>

#include "app/qt/qtappabstractsettingsmanager.h"

// Forward declarations are enough because the class holds these types only through QSharedPointer,
// which remembers how to delete its object from the moment it was created. A source file that
// calls into one of them still needs its full header.
class AbstractDownloadAlreadyExistsCheckManager;
class AbstractDownloadsAutoStartManager;
class AbstractDownloadsAutoStartPreventer;
class AbstractDownloadsManager;
class AbstractDownloadsModulesKeeper;
class AbstractDownloadsNetworkUsageManager;
class AbstractDownloadsOnFinishedLogics;
class AbstractDownloadsOnRemoteResourceChangedLogics;
class AbstractDownloadsOsAutoSleepPrevent;
class AbstractDownloadsWithMissingFilesManager;
class AbstractFinalDownloadBuilder;
class AbstractNetworkAccessChief;
class DownloadPreBuildTuner;
class FinishedDownloadsAutomaticRemover;
class FinishedDownloadsMotwSetter;
class MiscDefaultsForNewDownloads;
class QtUsingAllowedNetworkMonitor;
class UnacceptablySlowDownloadsTracker;

// Turns the engine's settings into calls on its objects: all of them at
// construction and on a reset, and the groups a change touches afterwards.
// Every apply reads the store afresh. Lives in the engine's thread.
class DmCoreDownloadsSettingsApply : public QObject
{
    Q_OBJECT
public:
    // The pointers come in the same order as the fields below. QSharedPointer converts implicitly
    // from a derived type to its base but not between unrelated types, so swapping two unrelated
    // arguments fails to compile. A parent, if given, deletes this object and must live in the
    // same thread, as Qt requires.
    DmCoreDownloadsSettingsApply(QSharedPointer<QtAppAbstractSettingsManager> settings,
                                 QSharedPointer<AbstractNetworkAccessChief> networkAccessChief,
                                 QSharedPointer<AbstractDownloadsManager> downloadsManager,
                                 QSharedPointer<AbstractDownloadsAutoStartManager> autoStartManager,
                                 QSharedPointer<QtUsingAllowedNetworkMonitor> usingAllowedNetworkMonitor,
                                 QSharedPointer<AbstractDownloadsWithMissingFilesManager> withMissingFilesManager,
                                 QSharedPointer<AbstractDownloadAlreadyExistsCheckManager> alreadyExistsCheckManager,
                                 QSharedPointer<AbstractDownloadsOsAutoSleepPrevent> osAutoSleepPrevent,
                                 QSharedPointer<AbstractDownloadsNetworkUsageManager> networkUsageManager,
                                 QSharedPointer<FinishedDownloadsAutomaticRemover> finishedDownloadsAutomaticRemover,
                                 QSharedPointer<AbstractDownloadsOnRemoteResourceChangedLogics> onRemoteResourceChangedLogics,
                                 QSharedPointer<AbstractDownloadsAutoStartPreventer> autoStartPreventer,
                                 QSharedPointer<AbstractDownloadsOnFinishedLogics> onFinishedLogics,
                                 QSharedPointer<AbstractDownloadsModulesKeeper> modulesKeeper,
                                 QSharedPointer<MiscDefaultsForNewDownloads> miscDefaultsForNewDownloads,
                                 QSharedPointer<AbstractFinalDownloadBuilder> finalBuilder,
                                 QSharedPointer<DownloadPreBuildTuner> preBuildTuner,
                                 QSharedPointer<FinishedDownloadsMotwSetter> motwSetter,
                                 QSharedPointer<UnacceptablySlowDownloadsTracker> unacceptablySlowDownloadsTracker,
                                 QObject* parent = nullptr);
    // The shared pointers are released in reverse order of declaration; an object is destroyed
    // here only if this was its last owner.
    ~DmCoreDownloadsSettingsApply() override;

    // A QString is built during static initialization, whose order between source files is not
    // fixed, so static objects elsewhere must not read it in their own initializers.
    static const QString TorrentModuleUid;

private slots:
    // A Qt slot may take fewer arguments than the signal carries, so these parameterless slots fit
    // signals of any signature.
    void applySettings();
    void applyNetworkUsageSettings();
    void applyDownloadsAutoStartSettings();
    void applyMiscSettings();
    void applyPowerManagementSettings();
    void applyMiscDefaultsForNewDownloads();
    // Both arguments are taken by value, so the slot owns its copies; a queued delivery also needs
    // their types known to Qt's meta-type system.
    void onSettingsValuesChanged(QtStringsPairVector v, QString source);

private:
    // Plain functions rather than slots: the meta-object does not list them, so they cannot be
    // invoked by name as the slots above can.
    void applyDownloadSettings();
    void applyTorrentModuleOptions();
    void applyUnacceptablySlowSettings();

    // Shared ownership keeps the store and the engine's objects alive as long as this object
    // exists. None of them should hold a strong pointer back to it, or the cycle would never be
    // freed.
    QSharedPointer<QtAppAbstractSettingsManager> m_settings;
    QSharedPointer<AbstractNetworkAccessChief> m_networkAccessChief;
    QSharedPointer<AbstractDownloadsManager> m_downloadsManager;
    QSharedPointer<AbstractDownloadsAutoStartManager> m_autoStartManager;
    QSharedPointer<QtUsingAllowedNetworkMonitor> m_usingAllowedNetworkMonitor;
    QSharedPointer<AbstractDownloadsWithMissingFilesManager> m_withMissingFilesManager;
    QSharedPointer<AbstractDownloadAlreadyExistsCheckManager> m_alreadyExistsCheckManager;
    QSharedPointer<AbstractDownloadsOsAutoSleepPrevent> m_osAutoSleepPrevent;
    QSharedPointer<AbstractDownloadsNetworkUsageManager> m_networkUsageManager;
    QSharedPointer<FinishedDownloadsAutomaticRemover> m_finishedDownloadsAutomaticRemover;
    QSharedPointer<AbstractDownloadsOnRemoteResourceChangedLogics> m_onRemoteResourceChangedLogics;
    QSharedPointer<AbstractDownloadsAutoStartPreventer> m_autoStartPreventer;
    QSharedPointer<AbstractDownloadsOnFinishedLogics> m_onFinishedLogics;
    QSharedPointer<AbstractDownloadsModulesKeeper> m_modulesKeeper;
    QSharedPointer<MiscDefaultsForNewDownloads> m_miscDefaultsForNewDownloads;
    QSharedPointer<AbstractFinalDownloadBuilder> m_finalBuilder;
    QSharedPointer<DownloadPreBuildTuner> m_preBuildTuner;
    QSharedPointer<FinishedDownloadsMotwSetter> m_motwSetter;
    QSharedPointer<UnacceptablySlowDownloadsTracker> m_unacceptablySlowDownloadsTracker;
};
