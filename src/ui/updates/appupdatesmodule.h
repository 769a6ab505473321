#pragma once

#include <QDir>
#include <QSharedPointer>
#include <atomic>

#include "app/qt/qtabstractmodule.h"
#include "statstosendwithautoupdate.h"

class AbstractDownloadFactory;
class AppUpdatesChecksManager;
class AppUpdatesManager;
class AppUpdatesParcelManager;
class CommonAppCoreHelper;
class QtAppModuleManager;
class QtAppTelemetrySender;

// "Updates": the statistics, the program's updates manager, the parcel
// manager and the scheduled checks; once per version it asks migrator
// whether this installation replaced the previous major version.
class AppUpdatesModule : public QtAbstractModule
{
    Q_OBJECT
public:
    struct Sources
    {
        QSharedPointer<CommonAppCoreHelper> core;
        QSharedPointer<QtAppModuleManager> moduleManager;
        QSharedPointer<AbstractDownloadFactory> downloadFactory;
        StatsToSendWithAutoUpdate::Sources stats;
        QSharedPointer<QtAppTelemetrySender> telemetry;
        QSharedPointer<std::atomic<qint64>> nextTelemetryEventId;
        // Where migrator lies; the program's folder unless a test says.
        QString programDir;
        int migratorTimeoutMs = 10000;
        // The look for the previous version waits for checkPreviousVersionNow():
        // it runs migrator, which a window's first page need not wait for.
        bool previousVersionCheckLater = false;
    };

    explicit AppUpdatesModule(Sources sources, QObject* parent = nullptr);
    ~AppUpdatesModule() override;

    void initialize(bool init) override;

    // Once a run; replacedPreviousVersion holds its answer after it.
    void checkPreviousVersionNow();
    bool replacedPreviousVersion = false;
    QSharedPointer<StatsToSendWithAutoUpdate> stats;
    QSharedPointer<AppUpdatesManager> updatesManager;
    QSharedPointer<AppUpdatesParcelManager> parcelManager;
    QSharedPointer<AppUpdatesChecksManager> checksManager;

    // "thisVersionTasksPerformed": the previous version was looked for.
    static constexpr int PreviousVersionCheckedTask = 0x1;

private:
    void checkPreviousVersion();
    // The trust file and installer signers of the update check.
    void applyTrust(const QString& programDir) const;
    QString migratorOutput(const QString& program);

    Sources m_sources;
    bool m_previousVersionChecked = false;
};
