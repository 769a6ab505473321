/*
 * Runs plug-in updates one after another from a single queue, fed by a minute timer, by batch
 * requests and by requests for one plug-in. runNext() starts an updater for the first usable uuid;
 * when that updater reports running(false), onUpdaterRunning() records the outcome, releases it
 * and calls runNext() again. A batch is only a mark on this queue: while m_batchStartTime is
 * valid, finished updates count towards its result, and the batch closes when the queue runs
 * empty. Queue and batch state belong to the object's thread, so public slots called elsewhere
 * post themselves there.
 */
#include "apppluginsautoupdatemanager.h"

#include "app/qt/qtappabstractsettingsmanager.h"
#include "app/qt/qtqobjectstracker.h"
#include "appabstractplugininfo.h"
#include "appabstractpluginmanager.h"
#include "appabstractpluginsmanager.h"
#include "appmiscdata.h"
#include "appsettings.h"
#include "apppluginupdatemanager.h"
#include "qt/misc/urlschemes.h"
#include "qtapplogstream.h"

#include <QThread>
#include <QTimer>

namespace {

// The updater is let go inside its own running(false): it must outlive the signal.
void releaseUpdater(AppPluginUpdateManager* updater)
{
    updater->deleteLater();
}

} // namespace

AppPluginsAutoUpdateManager::AppPluginsAutoUpdateManager(QSharedPointer<AppAbstractPluginsManager> pluginsManager,
                                                         QSharedPointer<AppMiscData> miscData,
                                                         QSharedPointer<AbstractDownloadFactory> downloadFactory,
                                                         QSharedPointer<AbstractDependencyManager> dependencyManager,
                                                         QSharedPointer<QtAppAbstractSettingsManager> settings,
                                                         QObject* parent)
    : QObject(parent),
      m_pluginsManager(std::move(pluginsManager)),
      m_miscData(std::move(miscData)),
      m_downloadFactory(std::move(downloadFactory)),
      m_dependencyManager(std::move(dependencyManager)),
      m_settings(std::move(settings)),
      m_timer(new QTimer(this))
{
    // Filled without the lock, since no other thread can know the object yet.
    if (m_miscData) {
        m_lastUpdateTime = m_miscData->pluginsLastUpdateTime();
        const QStringList excluded = m_miscData->pluginsUuidsDisabledAutoUpdates();
        m_excluded = QSet<QString>(excluded.cbegin(), excluded.cend());
    }
    // Removing a plug-in also clears its exclusion, so a later install of the same uuid starts
    // with automatic updates on.
    if (m_pluginsManager)
        connect(m_pluginsManager.data(), &AppAbstractPluginsManager::pluginRemoved, this,
                &AppPluginsAutoUpdateManager::onPluginRemoved);
    m_timer->setInterval(TickIntervalMs);
    connect(m_timer, &QTimer::timeout, this, &AppPluginsAutoUpdateManager::onTimer);
    m_timer->start();
}

AppPluginsAutoUpdateManager::~AppPluginsAutoUpdateManager()
{
    // The updater may outlive this object until the event loop deletes it, so its signals are cut
    // here.
    if (m_updater)
        m_updater->disconnect(this);
}

void AppPluginsAutoUpdateManager::setClock(Clock clock)
{
    m_clock = std::move(clock);
}

QDateTime AppPluginsAutoUpdateManager::now() const
{
    // Converted to UTC so that times from a test clock and the system compare and get stored
    // alike.
    return m_clock ? m_clock().toUTC() : QDateTime::currentDateTimeUtc();
}

bool AppPluginsAutoUpdateManager::isAutoUpdateDisabled(const QString& uuid) const
{
    QMutexLocker lock(&m_mutex);
    return m_excluded.contains(uuid);
}

QSet<QString> AppPluginsAutoUpdateManager::disabledUuids() const
{
    QMutexLocker lock(&m_mutex);
    return m_excluded;
}

void AppPluginsAutoUpdateManager::onTimer()
{
    const QDateTime current = now();
    // A time never set counts as due. Otherwise a batch begun at 10:00 allows the next at the
    // first tick from 10:00 the following day.
    const auto due = [&](const QDateTime& t) { return !t.isValid() || t.secsTo(current) >= BatchSpacingSecs; };
    // Both times must be due, so a failed batch also holds back the next automatic one for a day
    // instead of being retried each minute.
    if (!due(m_lastUpdateTime) || !due(m_lastUnsuccessfulBatchTime))
        return;
    if (!m_settings)
        return;
    // Read at each due tick, so a changed setting works without a restart. Text that is no number
    // converts to 0 and means off.
    const QString value = m_settings->value(AppSettings::settingName(AppSettings::UpdatePluginsAutomatically));
    if (value.toInt() != 0)
        updateAll(false);
}

void AppPluginsAutoUpdateManager::updateAll(bool isByUser)
{
    if (QThread::currentThread() != thread()) {
        QMetaObject::invokeMethod(this, [this, isByUser] { updateAll(isByUser); }, Qt::QueuedConnection);
        return;
    }
    // A request made while a batch is running is dropped without a signal.
    if (m_batchStartTime.isValid() || !m_pluginsManager)
        return;
    QStringList candidates;
    for (const QString& uuid : m_pluginsManager->pluginsUuids()) {
        const QSharedPointer<AppAbstractPluginManager> plugin = m_pluginsManager->pluginManager(uuid);
        // A batch takes only signed plug-ins with an https update address.
        if (!plugin || !plugin->info() || !isHttpsUrl(plugin->info()->updateUrl()) || !plugin->isSigned())
            continue;
        // Exclusions hold for automatic batches only; a batch asked for by the user includes these
        // plug-ins.
        if (!isByUser && isAutoUpdateDisabled(uuid))
            continue;
        // A plug-in already queued by update() is not queued twice. It still counts towards this
        // batch, as its update finishes while the batch is open.
        if (m_queue.contains(uuid) || candidates.contains(uuid))
            continue;
        candidates.append(uuid);
    }
    // No batch is opened, so neither time moves and the next tick tries again.
    if (candidates.isEmpty())
        return;
    // From here the batch counts as running. This and the resets below must come before runNext(),
    // which may already close the batch if none of the queued plug-ins can be started.
    m_batchStartTime = now();
    m_anySucceeded = false;
    m_batchError = AbstractError();
    m_updatesFound = false;
    m_queue.append(candidates);
    emit updatingAll(true);
    // If an updater is already at work, its end will continue with the queue.
    if (!m_updater)
        runNext();
}

void AppPluginsAutoUpdateManager::update(QString uuid)
{
    if (QThread::currentThread() != thread()) {
        QMetaObject::invokeMethod(this, [this, uuid] { update(uuid); }, Qt::QueuedConnection);
        return;
    }
    // Only waiting uuids are compared. The plug-in being updated has left the queue, so a new
    // request for it queues another run.
    if (m_queue.contains(uuid))
        return;
    m_queue.append(uuid);
    if (!m_updater)
        runNext();
}

void AppPluginsAutoUpdateManager::runNext()
{
    // A receiver of the result signals may have called update() and started the next updater
    // before onUpdaterRunning() gets here.
    if (m_updater)
        return;
    while (!m_queue.isEmpty() && m_pluginsManager) {
        const QString uuid = m_queue.takeFirst();
        const QSharedPointer<AppAbstractPluginManager> plugin = m_pluginsManager->pluginManager(uuid);
        const QSharedPointer<AppAbstractPluginInstaller> installer = m_pluginsManager->installer();
        // A plug-in removed while waiting is skipped, with no result signal for it.
        if (!plugin || !installer)
            continue;
        m_updater = QSharedPointer<AppPluginUpdateManager>(
            trackQObject(new AppPluginUpdateManager(plugin, installer, m_downloadFactory, m_dependencyManager)),
            releaseUpdater);
        AppPluginUpdateManager* updater = m_updater.data();
        // Connected before update(), so that a signal emitted during that call is not lost.
        connect(updater, &AppPluginUpdateManager::running, this, &AppPluginsAutoUpdateManager::onUpdaterRunning);
        connect(updater, &AppPluginUpdateManager::changed, this, &AppPluginsAutoUpdateManager::onUpdaterChanged);
        connect(updater, &AppPluginUpdateManager::newDangerousPermissionsRequired, this,
                &AppPluginsAutoUpdateManager::newDangerousPermissionsRequired);
        connect(updater, &AppPluginUpdateManager::newDependenciesMissing, this,
                &AppPluginsAutoUpdateManager::newDependenciesMissing);
        updater->update();
        return;
    }
    // The queue is empty. Without a batch there is nothing to sum up, as single updates have
    // reported their own results.
    if (!m_batchStartTime.isValid())
        return;
    if (m_anySucceeded) {
        // The start counts, not the end: a batch from 10:00 to 10:20 is due again at 10:00. One
        // successful plug-in is enough to store the time.
        m_lastUpdateTime = m_batchStartTime;
        if (m_miscData)
            m_miscData->setPluginsLastUpdateTime(m_lastUpdateTime);
    } else {
        // Kept in memory only, so after a restart a failed batch no longer delays the next one.
        m_lastUnsuccessfulBatchTime = m_batchStartTime;
    }
    m_batchStartTime = QDateTime();
    emit updatingAll(false);
    emit updateAllResult(m_batchError, !m_batchError.isError() && !m_updatesFound);
}

// Empty when there is no updater or its plug-in has no info. Callers need it before m_updater is
// released.
QString AppPluginsAutoUpdateManager::currentUuid() const
{
    const AppAbstractPluginInfo* info =
        m_updater && m_updater->pluginManager() ? m_updater->pluginManager()->info() : nullptr;
    return info ? info->uuid() : QString();
}

void AppPluginsAutoUpdateManager::onUpdaterRunning(bool isRunning)
{
    // A released updater lives on until the event loop deletes it; a signal from it must not be
    // taken for one from its successor.
    if (!m_updater || sender() != m_updater.data())
        return;
    const QString uuid = currentUuid();
    if (isRunning) {
        emit updatingPlugin(uuid, true);
        return;
    }
    m_updater->disconnect(this);
    const AbstractError error = m_updater->error();
    const bool noUpdates = m_updater->isNoUpdatesFound();
    if (error.isError())
        OMX_LOG_DEFAULT << "[AppPluginsAutoUpdateManager]: failed to update " << uuid << ": " << error;
    if (m_batchStartTime.isValid()) {
        // This one error excludes the plug-in from automatic updates. It is neither the batch's
        // error nor a success, so a batch with nothing else counts as unsuccessful.
        if (error.code == 4 && error.category == "GenericError") {
            disableAutoUpdate(uuid, true);
        } else if (error.isError()) {
            // The batch reports its first error; later ones are logged and sent with their own
            // plug-in's result.
            if (!m_batchError.isError())
                m_batchError = error;
        } else {
            // Finding no update is a success as well, so a batch over current plug-ins still moves
            // the last update time.
            m_anySucceeded = true;
            if (!noUpdates)
                m_updatesFound = true;
        }
    }
    // Released before the signals and runNext(), which starts nothing while an updater is set.
    m_updater.reset();
    emit updatingPlugin(uuid, false);
    emit updatePluginResult(uuid, error, noUpdates);
    runNext();
}

void AppPluginsAutoUpdateManager::onUpdaterChanged()
{
    if (!m_updater || sender() != m_updater.data())
        return;
    // Each stage owns a slice of the 0 to 100 scale. For other stages base stays -1 and span 0,
    // which gives -1 whatever the progress.
    int base = -1;
    int span = 0;
    switch (m_updater->stage()) {
    case AppPluginUpdateManager::DownloadingUpdateInfo:
        base = 0;
        span = 10;
        break;
    case AppPluginUpdateManager::DownloadingDistributive:
        base = 10;
        span = 70;
        break;
    case AppPluginUpdateManager::CheckingDistributive:
        base = 80;
        span = 10;
        break;
    case AppPluginUpdateManager::Installing:
        base = 90;
        span = 10;
        break;
    default:
        break;
    }
    const float f = m_updater->progress();
    // Halfway through DownloadingDistributive gives 10 + int(70 * 0.5) = 45. A progress of -1
    // shows the start of the stage's slice.
    const int percents = f == -1 ? base : base + int(float(span) * f);
    emit updatingPluginProgress(currentUuid(), percents);
}

void AppPluginsAutoUpdateManager::disableAutoUpdate(QString uuid, bool disable)
{
    if (QThread::currentThread() != thread()) {
        QMetaObject::invokeMethod(this, [this, uuid, disable] { disableAutoUpdate(uuid, disable); },
                                  Qt::QueuedConnection);
        return;
    }
    {
        // The lock must end with this block: saveExcluded() takes the same non-recursive mutex
        // again and would deadlock.
        QMutexLocker lock(&m_mutex);
        const bool present = m_excluded.contains(uuid);
        // Without a change nothing is saved or signalled, so onPluginRemoved() may call this for
        // any plug-in.
        if (present == disable)
            return;
        if (disable)
            m_excluded.insert(uuid);
        else
            m_excluded.remove(uuid);
    }
    saveExcluded();
    emit autoUpdateDisabled(uuid, disable);
}

void AppPluginsAutoUpdateManager::saveExcluded()
{
    // Works on a copy, so the lock is not held while the list is written. The order of the saved
    // uuids is arbitrary.
    const QSet<QString> copy = disabledUuids();
    if (m_miscData)
        m_miscData->setPluginsUuidsDisabledAutoUpdates(QStringList(copy.cbegin(), copy.cend()));
}

void AppPluginsAutoUpdateManager::onPluginRemoved(QString uuid)
{
    disableAutoUpdate(uuid, false);
}

void AppPluginsAutoUpdateManager::resetAllPluginsToUpdateAutomatically()
{
    if (QThread::currentThread() != thread()) {
        QMetaObject::invokeMethod(this, [this] { resetAllPluginsToUpdateAutomatically(); }, Qt::QueuedConnection);
        return;
    }
    // Loops over a copy, because disableAutoUpdate() removes from the set. Three excluded plug-ins
    // mean three saves and three signals.
    for (const QString& uuid : disabledUuids())
        disableAutoUpdate(uuid, false);
}

void AppPluginsAutoUpdateManager::acceptAllNewPermissions(QString uuid, bool accept)
{
    if (QThread::currentThread() != thread()) {
        QMetaObject::invokeMethod(this, [this, uuid, accept] { acceptAllNewPermissions(uuid, accept); },
                                  Qt::QueuedConnection);
        return;
    }
    // An answer for a plug-in that is no longer the current one is ignored, so it cannot reach the
    // next plug-in's updater.
    if (m_updater && currentUuid() == uuid)
        m_updater->acceptAllNewPermissions(accept);
}

void AppPluginsAutoUpdateManager::installedAllNewDependencies(QString uuid, bool installed)
{
    if (QThread::currentThread() != thread()) {
        QMetaObject::invokeMethod(this, [this, uuid, installed] { installedAllNewDependencies(uuid, installed); },
                                  Qt::QueuedConnection);
        return;
    }
    // The same uuid check as for permissions keeps a late answer away from another plug-in.
    if (m_updater && currentUuid() == uuid)
        m_updater->installedAllNewDependencies(installed);
}
