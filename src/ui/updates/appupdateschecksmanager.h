/*
 * Declares the manager of scheduled checks and the objects it is built from. The settings, the
 * load manager and the statistics are held by shared pointer, so they live at least as long as
 * this object.
 */
#pragma once

#include "update/qt/qtappupdateschecksmanager.h"

class AppAbstractUiFrontendAsyncLoadManager;
class QtAppAbstractSettingsManager;
class StatsToSendWithAutoUpdate;

// Scheduled automatic checks while CheckUpdatesAutomatically is on and the
// user interface's frontend is ready.
class AppUpdatesChecksManager : public QtAppUpdatesChecksManager
{
    Q_OBJECT
public:
    // With the default the interval is 60000 ms, one minute; clock may be left empty.
    AppUpdatesChecksManager(QSharedPointer<QtAppAbstractSettingsManager> settings,
                            QSharedPointer<AppAbstractUiFrontendAsyncLoadManager> loadManager,
                            QSharedPointer<QtAppUpdatesManager> updatesManager,
                            QSharedPointer<StatsToSendWithAutoUpdate> stats, QObject* parent = nullptr,
                            int intervalMs = 60000, Clock clock = {});

    // Overrides the base class's entry point for scheduled checks.
    void launchScheduledUpdatesChecks() override;

private slots:
    void applySettings();

private:
    QSharedPointer<QtAppAbstractSettingsManager> m_settings;
    QSharedPointer<AppAbstractUiFrontendAsyncLoadManager> m_loadManager;
    QSharedPointer<StatsToSendWithAutoUpdate> m_stats;
};
