/*
 * Declares the queue-driven updater of plug-ins, controlled through slots and observed through
 * signals. The public slots may be called from any thread and then take effect later, on the
 * object's own thread. Two signals are questions the running update raises, and their answers come
 * back through slots with the same uuid. m_mutex guards the excluded uuids alone; the remaining
 * state is used without a lock.
 */
#pragma once

#include "app/qt/abstracterror.h"

#include <QDateTime>
#include <QMutex>
#include <QObject>
#include <QSet>
#include <QSharedPointer>
#include <QStringList>
#include <functional>

class AbstractDependencyManager;
class AbstractDownloadFactory;
class AppAbstractPluginsManager;
class AppMiscData;
class AppPluginUpdateManager;
class QtAppAbstractSettingsManager;
class QTimer;

// Keeps the installed plug-ins current: a daily batch when the setting allows
// it, batches and single updates on the user's request, one updater at a time.
class AppPluginsAutoUpdateManager : public QObject
{
    Q_OBJECT
public:
    using Clock = std::function<QDateTime()>;

    // Ticks only check whether a batch is due, so one starts up to about a minute after the day is
    // over.
    static constexpr int TickIntervalMs = 60000;
    static constexpr qint64 BatchSpacingSecs = 86400;

    AppPluginsAutoUpdateManager(QSharedPointer<AppAbstractPluginsManager> pluginsManager,
                                QSharedPointer<AppMiscData> miscData,
                                QSharedPointer<AbstractDownloadFactory> downloadFactory,
                                QSharedPointer<AbstractDependencyManager> dependencyManager,
                                QSharedPointer<QtAppAbstractSettingsManager> settings, QObject* parent = nullptr);
    ~AppPluginsAutoUpdateManager() override;

    // Tests move time; the default is the current UTC time.
    void setClock(Clock clock);

    // Safe from any thread.
    bool isAutoUpdateDisabled(const QString& uuid) const;
    QSet<QString> disabledUuids() const;

signals:
    void updatingAll(bool isUpdating);
    // Follows updatingAll(false) and carries the first error of the batch. The flag is true only
    // if there was no such error and no update was found.
    void updateAllResult(AbstractError error, bool isNoUpdatesFound);
    void updatingPlugin(QString uuid, bool isUpdating);
    // The percents cover the whole update, not one stage; -1 means a stage without a share in
    // them.
    void updatingPluginProgress(QString uuid, int percents);
    void updatePluginResult(QString uuid, AbstractError error, bool isNoUpdatesFound);
    // Answered with acceptAllNewPermissions().
    void newDangerousPermissionsRequired(QString uuid, QStringList permissions);
    // Answered with installedAllNewDependencies().
    void newDependenciesMissing(QString uuid, QString distributivePath, QStringList components,
                                QStringList componentsDescriptions, QStringList componentsWebPageUrls,
                                bool hasInstaller);
    // Sent only when the state really changes.
    void autoUpdateDisabled(QString uuid, bool isDisabled);

public slots:
    void updateAll(bool isByUser);
    void update(QString uuid);
    void disableAutoUpdate(QString uuid, bool disable);
    void acceptAllNewPermissions(QString uuid, bool accept);
    void installedAllNewDependencies(QString uuid, bool installed);
    void resetAllPluginsToUpdateAutomatically();

private slots:
    void onTimer();
    void onUpdaterRunning(bool isRunning);
    void onUpdaterChanged();
    void onPluginRemoved(QString uuid);

private:
    QDateTime now() const;
    void runNext();
    QString currentUuid() const;
    void saveExcluded();

    QSharedPointer<AppAbstractPluginsManager> m_pluginsManager;
    QSharedPointer<AppMiscData> m_miscData;
    QSharedPointer<AbstractDownloadFactory> m_downloadFactory;
    QSharedPointer<AbstractDependencyManager> m_dependencyManager;
    QSharedPointer<QtAppAbstractSettingsManager> m_settings;
    QDateTime m_lastUpdateTime;
    // Not saved, unlike m_lastUpdateTime.
    QDateTime m_lastUnsuccessfulBatchTime;
    // Valid exactly while a batch is running.
    QDateTime m_batchStartTime;
    bool m_anySucceeded = false;
    AbstractError m_batchError;
    bool m_updatesFound = false;
    // Set while an update runs; this is what keeps updates from overlapping.
    QSharedPointer<AppPluginUpdateManager> m_updater;
    // Waiting uuids only, without the one being updated.
    QStringList m_queue;
    mutable QMutex m_mutex;
    QSet<QString> m_excluded;
    QTimer* m_timer;
    Clock m_clock;
};
