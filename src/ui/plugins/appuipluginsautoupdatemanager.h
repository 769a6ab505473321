/*
 * Hides the concrete manager class behind a set of std::function objects, so that the rest of the
 * class needs no template and can be compiled on its own. The public template constructor builds
 * these functions with callsOf(), hands them to the private constructor and then connects the
 * manager's signals with connectManager(). Requests travel through m_calls to the manager; reports
 * come back through the connections, either to a private slot that converts or stores them or
 * straight to a signal of the same meaning. Code that creates the object has to include the full
 * definition of the manager.
 */
#pragma once

#include "app/qt/abstracterror.h"

#include <QMap>
#include <QObject>
#include <QSet>
#include <QSharedPointer>
#include <QStringList>

#include <functional>

// The user interface's side of the plug-ins' automatic update: the user's
// requests go to the manager, its reports come back as texts, and the
// progress of each update is kept for QML to read at once.
class AppUiPluginsAutoUpdateManager : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool hasPluginsWithDisabledAutoUpdate READ hasPluginsWithDisabledAutoUpdate NOTIFY
                   hasPluginsWithDisabledAutoUpdateChanged)
    Q_PROPERTY(bool updatingAll READ updatingAll NOTIFY updatingAllChanged)
public:
    // Manager: the automatic-update manager of the plug-ins (its signals, its
    // slots and its two queries); made where its class is known.
    template <class Manager>
    explicit AppUiPluginsAutoUpdateManager(QSharedPointer<Manager> autoUpdateManager, QObject* parent = nullptr);
    ~AppUiPluginsAutoUpdateManager() override;

    bool hasPluginsWithDisabledAutoUpdate() const;
    bool updatingAll() const { return m_updatingAll; }

    Q_INVOKABLE bool isAutoUpdateDisabled(QString uuid) const;
    Q_INVOKABLE bool isUpdating(QString uuid) const;
    // -1 while the update has not told; 0 when the plug-in is not updating.
    Q_INVOKABLE int updateProgress(QString uuid) const;

signals:
    // The two lists are parallel. The answer goes back through acceptAllNewPermissions() with the
    // same uuid.
    void newDangerousPermissionsRequired(QString uuid, QStringList names, QStringList descriptions);
    void newDependenciesMissing(QString uuid, QString distributivePath, QStringList components,
                                QStringList componentsDescriptions, QStringList componentsWebPageUrls,
                                bool hasInstaller);
    void autoUpdateDisabled(QString uuid, bool isDisabled);
    // Sent along with each autoUpdateDisabled report, even if the property's value stays the same:
    // with two plug-ins disabled, enabling one leaves it true.
    void hasPluginsWithDisabledAutoUpdateChanged();
    void updatingAllChanged();
    void updatingPlugin(QString uuid, bool isUpdating);
    // Also sent for a report that comes after the end of the update, when updateProgress() already
    // answers 0.
    void updatingPluginProgress(QString uuid, int percents);
    // The error is a finished text rather than an AbstractError, as QML can show it directly.
    void updatePluginResult(QString uuid, QString error, bool isNoUpdatesFound);
    void updateAllResult(QString error, bool isNoUpdatesFound);

public slots:
    void updateAll();
    void update(QString uuid);
    void disableAutoUpdate(QString uuid, bool disable);
    void acceptAllNewPermissions(QString uuid, bool accept);
    void installedAllNewDependencies(QString uuid, bool installed);
    void resetAllPluginsToUpdateAutomatically();

private slots:
    void onNewDangerousPermissionsRequired(QString uuid, QStringList permissions);
    void onUpdatingAll(bool isUpdating);
    void onUpdatingPlugin(QString uuid, bool isUpdating);
    void onUpdatingPluginProgress(QString uuid, int percents);
    void onUpdatePluginResult(QString uuid, AbstractError error, bool isNoUpdatesFound);
    void onUpdateAllResult(AbstractError error, bool isNoUpdatesFound);

private:
    // The manager's operations: its queries take its mutex, its slots re-post
    // themselves to its thread.
    struct Calls
    {
        std::function<bool(const QString&)> isAutoUpdateDisabled;
        std::function<QSet<QString>()> disabledUuids;
        // The argument is isByUser; updateAll() passes true for it.
        std::function<void(bool)> updateAll;
        std::function<void(const QString&)> update;
        std::function<void(const QString&, bool)> disableAutoUpdate;
        std::function<void(const QString&, bool)> acceptAllNewPermissions;
        std::function<void(const QString&, bool)> installedAllNewDependencies;
        std::function<void()> resetAllPluginsToUpdateAutomatically;
    };
    // The target of the public constructor. It takes the manager as a plain QObject and is no
    // template, so its body can live in the source file.
    AppUiPluginsAutoUpdateManager(QSharedPointer<QObject> autoUpdateManager, Calls calls, QObject* parent);
    template <class Manager>
    static Calls callsOf(Manager* manager);
    template <class Manager>
    void connectManager(const Manager* manager);

    // Held to keep the manager alive, since m_calls contains bare pointers to it. Storing it as
    // QObject requires the manager class to derive from QObject.
    QSharedPointer<QObject> m_autoUpdateManager;
    // Each function is filled by callsOf(). An operation added to Calls must be set there too,
    // because calling an empty std::function throws std::bad_function_call.
    Calls m_calls;
    bool m_updatingAll = false;
    // Holds the plug-ins being updated and their percentages, -1 before the first report. An entry
    // lives from the start report to the end report, so the keys alone answer isUpdating().
    QMap<QString, int> m_progress;
};

// The shared pointer is copied rather than moved into the target constructor: callsOf() reads it
// in the same argument list, whose evaluation order is not fixed, and the body needs it once more.
// It must not be null, as the calls dereference it without a check.
template <class Manager>
AppUiPluginsAutoUpdateManager::AppUiPluginsAutoUpdateManager(QSharedPointer<Manager> autoUpdateManager,
                                                             QObject* parent)
    : AppUiPluginsAutoUpdateManager(autoUpdateManager, callsOf(autoUpdateManager.data()), parent)
{
    // Done after the target constructor has finished, so m_calls is set and the error type
    // registered before a first report can come in.
    connectManager(autoUpdateManager.data());
}

template <class Manager>
AppUiPluginsAutoUpdateManager::Calls AppUiPluginsAutoUpdateManager::callsOf(Manager* m)
{
    // The manager outlives the calls: this object holds it.
    Calls calls;
    // The lambdas capture the bare pointer. The two queries return the manager's answer directly,
    // so they run in the caller's thread.
    calls.isAutoUpdateDisabled = [m](const QString& uuid) { return m->isAutoUpdateDisabled(uuid); };
    calls.disabledUuids = [m] { return m->disabledUuids(); };
    calls.updateAll = [m](bool isByUser) { m->updateAll(isByUser); };
    calls.update = [m](const QString& uuid) { m->update(uuid); };
    calls.disableAutoUpdate = [m](const QString& uuid, bool disable) { m->disableAutoUpdate(uuid, disable); };
    calls.acceptAllNewPermissions = [m](const QString& uuid, bool accept) { m->acceptAllNewPermissions(uuid, accept); };
    calls.installedAllNewDependencies = [m](const QString& uuid, bool installed) {
        m->installedAllNewDependencies(uuid, installed);
    };
    calls.resetAllPluginsToUpdateAutomatically = [m] { m->resetAllPluginsToUpdateAutomatically(); };
    return calls;
}

// Connects with the default connection type: a signal emitted in another thread is queued to the
// thread of this object. The slots therefore change m_progress and m_updatingAll in that one
// thread and need no lock. The member pointers make the compiler check that the manager has these
// signals with fitting arguments.
template <class Manager>
void AppUiPluginsAutoUpdateManager::connectManager(const Manager* source)
{
    using Self = AppUiPluginsAutoUpdateManager;
    connect(source, &Manager::newDangerousPermissionsRequired, this, &Self::onNewDangerousPermissionsRequired);
    // Signal to signal, as the arguments need no conversion.
    connect(source, &Manager::newDependenciesMissing, this, &Self::newDependenciesMissing);
    connect(source, &Manager::autoUpdateDisabled, this, &Self::autoUpdateDisabled);
    // A second connection of the same signal. Qt runs connections in the order they were made, so
    // the report about the plug-in goes out before the property's change signal.
    connect(source, &Manager::autoUpdateDisabled, this, &Self::hasPluginsWithDisabledAutoUpdateChanged);
    connect(source, &Manager::updatingAll, this, &Self::onUpdatingAll);
    connect(source, &Manager::updatingPlugin, this, &Self::onUpdatingPlugin);
    connect(source, &Manager::updatingPluginProgress, this, &Self::onUpdatingPluginProgress);
    connect(source, &Manager::updatePluginResult, this, &Self::onUpdatePluginResult);
    connect(source, &Manager::updateAllResult, this, &Self::onUpdateAllResult);
}
