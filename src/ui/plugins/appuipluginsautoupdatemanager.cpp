/*
 * Passes the user's requests on through m_calls and turns the manager's reports into signals that
 * QML can use. Permissions and errors become texts on the way, while progress reports are also
 * stored in m_progress. Handlers that store something do so before they emit, so a listener that
 * queries this object from its slot sees the new state.
 */
#include "appuipluginsautoupdatemanager.h"

#include "appabstracterrortostring.h"
#include "apppluginrequirements.h"

AppUiPluginsAutoUpdateManager::AppUiPluginsAutoUpdateManager(QSharedPointer<QObject> autoUpdateManager,
                                                             Calls calls, QObject* parent)
    : QObject(parent), m_autoUpdateManager(std::move(autoUpdateManager)), m_calls(std::move(calls))
{
    // Qt can queue a signal argument between threads only if its type is registered. This body
    // runs before the delegating constructor connects the manager, so the type is known before a
    // result carrying an AbstractError can arrive.
    registerAbstractErrorMetaType();
}

AppUiPluginsAutoUpdateManager::~AppUiPluginsAutoUpdateManager() = default;

bool AppUiPluginsAutoUpdateManager::hasPluginsWithDisabledAutoUpdate() const
{
    // Asked of the manager at each read; no copy is kept here that could go stale.
    return !m_calls.disabledUuids().isEmpty();
}

bool AppUiPluginsAutoUpdateManager::isAutoUpdateDisabled(QString uuid) const
{
    return m_calls.isAutoUpdateDisabled(uuid);
}

bool AppUiPluginsAutoUpdateManager::isUpdating(QString uuid) const { return m_progress.contains(uuid); }

int AppUiPluginsAutoUpdateManager::updateProgress(QString uuid) const { return m_progress.value(uuid, 0); }

// The true marks the run as requested by the user, the manager's isByUser argument.
void AppUiPluginsAutoUpdateManager::updateAll() { m_calls.updateAll(true); }

void AppUiPluginsAutoUpdateManager::update(QString uuid) { m_calls.update(uuid); }

void AppUiPluginsAutoUpdateManager::disableAutoUpdate(QString uuid, bool disable)
{
    m_calls.disableAutoUpdate(uuid, disable);
}

void AppUiPluginsAutoUpdateManager::acceptAllNewPermissions(QString uuid, bool accept)
{
    m_calls.acceptAllNewPermissions(uuid, accept);
}

void AppUiPluginsAutoUpdateManager::installedAllNewDependencies(QString uuid, bool installed)
{
    m_calls.installedAllNewDependencies(uuid, installed);
}

void AppUiPluginsAutoUpdateManager::resetAllPluginsToUpdateAutomatically()
{
    m_calls.resetAllPluginsToUpdateAutomatically();
}

void AppUiPluginsAutoUpdateManager::onNewDangerousPermissionsRequired(QString uuid, QStringList permissions)
{
    QStringList names;
    QStringList descriptions;
    // Fills both lists in the order of permissions, so names[i] and descriptions[i] belong to the
    // same permission.
    dangerousPermissionsTexts(permissions, names, descriptions);
    emit newDangerousPermissionsRequired(uuid, names, descriptions);
}

void AppUiPluginsAutoUpdateManager::onUpdatingAll(bool isUpdating)
{
    // A repeated report of the same state is swallowed, so updatingAllChanged() stands for a real
    // change.
    if (isUpdating == m_updatingAll)
        return;
    m_updatingAll = isUpdating;
    emit updatingAllChanged();
}

void AppUiPluginsAutoUpdateManager::onUpdatingPlugin(QString uuid, bool isUpdating)
{
    // The presence of the key is what isUpdating() tests. Inserting -1 also wipes an earlier
    // figure: a plug-in left at 70 that starts again reads -1 until its first report.
    if (isUpdating)
        m_progress.insert(uuid, -1);
    else
        m_progress.remove(uuid);
    emit updatingPlugin(uuid, isUpdating);
}

void AppUiPluginsAutoUpdateManager::onUpdatingPluginProgress(QString uuid, int percents)
{
    // A late report after the update ended is passed on, not kept.
    const auto it = m_progress.find(uuid);
    // Looked up with find() because operator[] would add the missing key, and isUpdating() would
    // then answer true for a plug-in whose update has ended.
    if (it != m_progress.end())
        *it = percents;
    emit updatingPluginProgress(uuid, percents);
}

void AppUiPluginsAutoUpdateManager::onUpdatePluginResult(QString uuid, AbstractError error, bool isNoUpdatesFound)
{
    emit updatePluginResult(uuid, AppAbstractErrorToString().toString(error, true), isNoUpdatesFound);
}

void AppUiPluginsAutoUpdateManager::onUpdateAllResult(AbstractError error, bool isNoUpdatesFound)
{
    emit updateAllResult(AppAbstractErrorToString().toString(error, true), isNoUpdatesFound);
}
