/*
 * Keeps a sorted snapshot of rows, built from the plug-ins manager and the automatic-update
 * manager, and answers the views from it. When the set of plug-ins changes, reset() rebuilds the
 * whole list; when one plug-in changes or its update reports something, onPluginChanged() rebuilds
 * the row of that uuid. Both go through buildRow(), which reads the current state back from the
 * managers, so a manager has to store its new state before it signals. data() reads the snapshot
 * and does not ask the managers.
 */
#include "apppluginsmodel.h"

#include "appuipluginsautoupdatemanager.h"
#include "appuipluginsmanager.h"

#include <algorithm>

AppPluginsModel::AppPluginsModel(QSharedPointer<AppUiPluginsManager> uiPluginsManager,
                                 QSharedPointer<AppUiPluginsAutoUpdateManager> uiAutoUpdateManager, QObject* parent)
    : QAbstractListModel(parent), m_uiPluginsManager(std::move(uiPluginsManager)),
      m_uiAutoUpdateManager(std::move(uiAutoUpdateManager))
{
    // The plug-ins manager must not be null, as it is used unchecked here and in reset(). The
    // update manager may be null: its signals are then not connected and the update fields of the
    // rows keep their defaults.
    const AppUiPluginsManager* plugins = m_uiPluginsManager.data();
    connect(plugins, &AppUiPluginsManager::wasReset, this, &AppPluginsModel::reset);
    connect(plugins, &AppUiPluginsManager::pluginAdded, this, &AppPluginsModel::reset);
    connect(plugins, &AppUiPluginsManager::pluginRemoved, this, &AppPluginsModel::reset);
    connect(plugins, &AppUiPluginsManager::pluginChanged, this, &AppPluginsModel::onPluginChanged);
    if (const AppUiPluginsAutoUpdateManager* updates = m_uiAutoUpdateManager.data()) {
        // The lambdas drop the second argument of these signals; buildRow() asks the manager for
        // the value instead.
        connect(updates, &AppUiPluginsAutoUpdateManager::autoUpdateDisabled, this,
                [this](const QString& uuid) { onPluginChanged(uuid); });
        connect(updates, &AppUiPluginsAutoUpdateManager::updatingPlugin, this,
                [this](const QString& uuid) { onPluginChanged(uuid); });
        connect(updates, &AppUiPluginsAutoUpdateManager::updatingPluginProgress, this,
                [this](const QString& uuid) { onPluginChanged(uuid); });
    }
    // Plug-ins the manager already held before the connections above were made have been announced
    // by no signal this model could hear, so they are loaded here.
    if (!m_uiPluginsManager->pluginsUuids().isEmpty())
        reset();
}

AppPluginsModel::~AppPluginsModel() = default;

int AppPluginsModel::rowCount(const QModelIndex&) const { return int(m_rows.size()); }

QVariant AppPluginsModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() < 0 || index.row() >= m_rows.size())
        return {};
    const Row& row = m_rows.at(index.row());
    switch (role) {
    case UuidRole: return row.uuid;
    case NameRole: return row.name;
    case DescriptionRole: return row.description;
    case VersionRole: return row.version;
    case StateRole: return row.state;
    case ErrorRole: return row.error;
    case IconRole: return row.icon;
    case SupportsAutoUpdateRole: return row.supportsAutoUpdate;
    case AutoUpdateDisabledRole: return row.autoUpdateDisabled;
    case UpdatingRole: return row.updating;
    case UpdateProgressRole: return row.updateProgress;
    case MissingComponentIconRole: return row.missingComponentIcon;
    default: return {};
    }
}

QHash<int, QByteArray> AppPluginsModel::roleNames() const
{
    static const QHash<int, QByteArray> roles = {
        {UuidRole, "uuid"},
        {NameRole, "name"},
        {DescriptionRole, "description"},
        {VersionRole, "version"},
        {StateRole, "state"},
        {ErrorRole, "error"},
        {IconRole, "icon"},
        {SupportsAutoUpdateRole, "supportsAutoUpdate"},
        {AutoUpdateDisabledRole, "autoUpdateDisabled"},
        {UpdatingRole, "updating"},
        {UpdateProgressRole, "updateProgress"},
        {MissingComponentIconRole, "missingComponentIcon"},
    };
    return roles;
}

AppPluginsModel::Row AppPluginsModel::buildRow(const QString& uuid) const
{
    const AppUiPluginsManager::PluginInfo info = m_uiPluginsManager->pluginInfo(uuid);
    Row row;
    row.uuid = uuid;
    row.name = info.name;
    row.description = info.description;
    row.version = info.version;
    row.state = info.state;
    row.error = info.error;
    row.icon = info.icon;
    row.missingComponentIcon = info.missingComponentIcon;
    row.supportsAutoUpdate = info.supportsAutoUpdate;
    if (m_uiAutoUpdateManager) {
        row.autoUpdateDisabled = m_uiAutoUpdateManager->isAutoUpdateDisabled(uuid);
        row.updating = m_uiAutoUpdateManager->isUpdating(uuid);
        // An idle plug-in gets -1 here, although updateProgress() would answer 0 for it. An
        // updating one gets the manager's value: -1 before the first report, then for example 40.
        row.updateProgress = row.updating ? m_uiAutoUpdateManager->updateProgress(uuid) : -1;
    }
    return row;
}

void AppPluginsModel::reset()
{
    // The new rows are collected and sorted apart from m_rows, so the views keep a consistent old
    // list until the short swap between beginResetModel() and endResetModel().
    QList<Row> rows;
    bool anyAutoUpdate = false;
    for (const QString& uuid : m_uiPluginsManager->pluginsUuids()) {
        rows.append(buildRow(uuid));
        anyAutoUpdate = anyAutoUpdate || rows.last().supportsAutoUpdate;
    }
    // QString's operator< compares UTF-16 code units: "A" < "a" < "b".
    std::sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) { return a.name < b.name; });
    // Taken before the swap, as the old rows are gone afterwards. Going from 0 to 3 rows emits
    // emptyChanged(), going from 3 to 2 does not.
    const bool wasEmpty = m_rows.isEmpty();
    beginResetModel();
    m_rows = std::move(rows);
    endResetModel();
    if (wasEmpty != m_rows.isEmpty())
        emit emptyChanged();
    // The member is written before the signal, so a binding that reads the property in response
    // gets the new value.
    if (anyAutoUpdate != m_atLeast1PluginSupportsAutoUpdate) {
        m_atLeast1PluginSupportsAutoUpdate = anyAutoUpdate;
        emit atLeast1PluginSupportsAutoUpdateChanged();
    }
}

// Replaces the row in place, so selections and scroll positions in the views survive, unlike with
// a reset. A uuid that has no row is ignored.
void AppPluginsModel::onPluginChanged(QString uuid)
{
    for (int i = 0; i < m_rows.size(); ++i) {
        if (m_rows.at(i).uuid != uuid)
            continue;
        m_rows[i] = buildRow(uuid);
        const QModelIndex at = index(i);
        // An empty role list tells the views that any role may have changed, which saves comparing
        // the old row with the new one.
        emit dataChanged(at, at, {});
        return;
    }
}
