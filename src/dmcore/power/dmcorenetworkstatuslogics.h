#pragma once

#include <QObject>
#include <QSharedPointer>

#include "dmcorepreventingswitches.h"

class AbstractDownloadsAutoStartPreventer;
class AbstractDownloadsPostFinishedTasksAutoStartPreventer;
class DmCoreAutoShutdownPreventer;
class QtAbstractNetworkStatus;
class QtAppAbstractSettingsManager;

// Holds downloads and the after-tasks of finished downloads back while the
// network is roaming, unless the user allows roaming networks. Engine thread.
class DmCoreNetworkStatusLogics : public QObject
{
    Q_OBJECT
public:
    DmCoreNetworkStatusLogics(QSharedPointer<QtAbstractNetworkStatus> networkStatus,
                              QSharedPointer<DmCoreAutoShutdownPreventer> autoShutdownPreventer,
                              QSharedPointer<AbstractDownloadsAutoStartPreventer> autoStartPreventer,
                              QSharedPointer<AbstractDownloadsPostFinishedTasksAutoStartPreventer> postFinishedPreventer,
                              QSharedPointer<QtAppAbstractSettingsManager> settings, QObject* parent = nullptr);
    ~DmCoreNetworkStatusLogics() override;

    const DmCorePreventingSwitches& switches() const { return m_switches; }

private slots:
    void refresh();

private:
    QSharedPointer<QtAbstractNetworkStatus> m_networkStatus;
    // Kept for the engine's graph; roaming does not change what keeps the program running.
    QSharedPointer<DmCoreAutoShutdownPreventer> m_autoShutdownPreventer;
    QSharedPointer<QtAppAbstractSettingsManager> m_settings;
    DmCorePreventingSwitches m_switches;
};
