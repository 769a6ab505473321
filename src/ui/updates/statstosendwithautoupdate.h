#pragma once

#include <QDateTime>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QSharedPointer>
#include <QString>
#include <atomic>
#include <functional>
#include <optional>
#include <utility>

class AbstractDownloadManagerKpi;
class AbstractDownloadsInfosKeeper;
class AbstractDownloadsRunTimeInfosKeeper;
class AbstractDownloadsScheduleRecordsKeeper;
class AbstractDownloadsTracker;
class AbstractParentDownloadsSummInfoSource;
class AppAbstractUiFrontendAsyncLoadManager;
class AppAbstractPluginsInfosHelper;
class AppAbstractUiFrontendModule;
class AppMiscData;
class AppQSettings;
class CommonAppCoreHelper;
class DmCoreModule;
class DownloadsErrorsAutomaticReportKeeper;
class DownloadsFileSystemsAutomaticReportKeeper;
class QtAppMiscDataKeeper;

// The statistics sent with an update check: a part that reads the user
// interface's objects and is made in this object's thread, and a part of the
// engine's reports that any thread can make.
class StatsToSendWithAutoUpdate : public QObject
{
    Q_OBJECT
public:
    using PluginsInfos = std::function<std::optional<QList<std::pair<QString, QString>>>()>;

    struct Sources
    {
        QSharedPointer<AppMiscData> miscData;
        QSharedPointer<QtAppMiscDataKeeper> miscDataTable;
        QSharedPointer<AppQSettings> qsettings;
        QDateTime startTime;
        std::function<QList<int>()> usersGroupsIds;
        // Installed plug-ins as (uuid, version) in the helper's order; no
        // value while the plug-ins information does not exist.
        PluginsInfos plugins;
        // The user interface's frontend.
        QSharedPointer<AppAbstractUiFrontendAsyncLoadManager> loadManager;
        QSharedPointer<AbstractDownloadsInfosKeeper> infosKeeper;
        QSharedPointer<AbstractDownloadsRunTimeInfosKeeper> runTimeInfosKeeper;
        QSharedPointer<AbstractParentDownloadsSummInfoSource> summInfoSource;
        QSharedPointer<AbstractDownloadsScheduleRecordsKeeper> scheduleRecordsKeeper;
        QSharedPointer<AbstractDownloadsTracker> downloadsTracker;
        QSharedPointer<AbstractDownloadManagerKpi> kpi;
        // The engine of this process; absent without one.
        bool hasEngine = false;
        QSharedPointer<DownloadsErrorsAutomaticReportKeeper> errorsReportKeeper;
        QSharedPointer<DownloadsFileSystemsAutomaticReportKeeper> fileSystemsReportKeeper;
        QSharedPointer<AbstractDownloadsTracker> engineTracker;
        QSharedPointer<AbstractDownloadsInfosKeeper> engineInfosKeeper;
        std::function<QDateTime()> clock;
    };

    explicit StatsToSendWithAutoUpdate(QObject* parent = nullptr);
    explicit StatsToSendWithAutoUpdate(Sources sources, QObject* parent = nullptr);
    ~StatsToSendWithAutoUpdate() override;

    // The sources of a running program: the core, the engine (may be null),
    // the plug-ins' information and the frontend.
    static Sources sourcesOf(const CommonAppCoreHelper& core, DmCoreModule* dmCore, PluginsInfos plugins,
                             AppAbstractUiFrontendModule* frontend);
    // The installed plug-ins from the plug-ins' information, none while it is absent.
    static PluginsInfos pluginsInfosOf(QWeakPointer<AppAbstractPluginsInfosHelper> helper);

    // In this object's thread the user interface's part is made afresh;
    // other threads take the last one without waiting, so a worker never
    // blocks on the main thread while that thread joins it.
    QString buildHttpGetParameters();

    int submittedRequests() const { return m_submittedRequests; }
    qint64 backendReportId() const { return m_backendReportId; }

public slots:
    void requestSubmitted();
    // Before a check is queued, and when the frontend turns ready.
    void refreshOwnThreadPart();

protected:
    virtual QString computeOwnThreadPart();

private slots:
    void buildHttpGetParametersFromMyThread();
    void buildHttpGetParametersFromAnyThread();

private:
    // Once the interface's frontend is ready; reads the stored report id until then.
    bool canCountDownloads();
    QDateTime now() const;
    void onRequestSubmitted();

    Sources m_sources;
    bool m_reportIdLoaded = false;
    QMutex m_mutex;
    QString m_ownThreadPart;
    QString m_anyThreadPart;
    std::atomic<bool> m_hasBackendReports{false};
    std::atomic<qint64> m_backendReportId{0};
    std::atomic<int> m_submittedRequests{0};
};
