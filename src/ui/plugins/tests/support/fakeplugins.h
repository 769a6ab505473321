/*
 * Declares scripted replacements for the plug-ins manager, the dependency manager with its
 * installers, and the automatic updater. One FakePluginData value describes a plug-in or a
 * package, and FakePluginInfo presents it through the real interface. FakePluginsManager hands out
 * FakePluginManager objects and records install calls, while FakeDependencyManager hands out
 * installers that the test moves from stage to stage. Nothing progresses by itself: the test
 * changes the state or emits the signals, then looks at how the user interface reacted.
 */
#pragma once

#include "appabstractplugininfo.h"
#include "appabstractpluginmanager.h"
#include "appabstractpluginsmanager.h"
#include "qt/misc/abstractdependencyinstallmanager.h"
#include "qt/misc/abstractdependencymanager.h"

#include <QHash>
#include <QMutex>
#include <QSet>
#include <QStringList>

// Test doubles of the plug-ins machinery: the user-interface objects are
// tested over them, the real ones are tested on their own.
struct FakePluginData
{
    QString uuid;
    QString name;
    // A default lets a test that does not care about versions fill in just the uuid and name.
    QString version = "1.0";
    QString description;
    QUrl icon;
    QList<DependencyInfo> dependencies;
    QSet<QString> permissions;
    QUrl updateUrl;
};

// A read-only view over its own copy of the data; the two minimum levels are constants and cannot
// be set through FakePluginData.
class FakePluginInfo : public AppAbstractPluginInfo
{
public:
    explicit FakePluginInfo(FakePluginData data) : m_data(std::move(data)) {}

    QString uuid() const override { return m_data.uuid; }
    QString name() const override { return m_data.name; }
    QString version() const override { return m_data.version; }
    QString description() const override { return m_data.description; }
    QUrl iconUrl() const override { return m_data.icon; }
    QList<DependencyInfo> dependencies() const override { return m_data.dependencies; }
    QSet<QString> permissions() const override { return m_data.permissions; }
    QUrl updateUrl() const override { return m_data.updateUrl; }
    int minApiVersion() const override { return 1; }
    int minFeaturesLevel() const override { return 0; }

private:
    FakePluginData m_data;
};

// A plug-in whose state, signature and error are fixed at construction. The load, unload and
// reload slots do nothing, so state() stays as given whatever the code under test calls.
class FakePluginManager : public AppAbstractPluginManager
{
    Q_OBJECT
public:
    FakePluginManager(FakePluginData data, int state, bool isSigned, AbstractError error = {})
        : m_info(std::move(data)), m_state(state), m_signed(isSigned), m_error(std::move(error))
    {
    }

    // Points into this object, so it must not be used after the manager is gone.
    const AppAbstractPluginInfo* info() const override { return &m_info; }
    int state() const override { return m_state; }
    AbstractError error() const override { return m_error; }
    // Stays true even when an error was passed in; a test of failures has to go through state()
    // and error().
    bool isOk() const override { return true; }
    QString path() const override { return "/plugins/" + m_info.uuid(); }
    QStringList downloadsModulesUids() const override { return m_modules; }
    // Emits nothing, so the new list is seen when downloadsModulesUids() is next called.
    void setModules(QStringList modules) { m_modules = std::move(modules); }
    bool isSigned() const override { return m_signed; }
    // Gives the constructor's flag without looking at any file, so it agrees with isSigned().
    bool checkSignature() override { return m_signed; }

public slots:
    void loadPlugin() override {}
    void unloadPlugin() override {}
    void reload() override {}

private:
    FakePluginInfo m_info;
    int m_state;
    bool m_signed;
    AbstractError m_error;
    QStringList m_modules;
};

// Lives in a thread of its own as the real one lives in the network thread;
// its table is guarded because the main thread asks for packages' infos.
class FakePluginsManager : public AppAbstractPluginsManager
{
    Q_OBJECT
public:
    void addPlugin(const QSharedPointer<FakePluginManager>& manager);
    void setInstallState(const QString& uuid, int state);
    void dropManager(const QString& uuid);
    void addPackage(const QString& path, const FakePluginData& data);

    // The install calls as "install PATH perms sig" / "uninstall UUID", and
    // whether each ran in the manager's thread.
    QStringList calls() const;
    // Starts out true, so check calls() as well: with no install call made, it says nothing about
    // threads.
    bool callsInOwnThread() const;

    QStringList pluginsUuids() const override;
    QSharedPointer<AppAbstractPluginManager> pluginManager(const QString& uuid) const override;
    QSharedPointer<AppAbstractPluginInfo> queryInfo(const QString& distributivePath,
                                                    AbstractError& error) const override;
    int installState(const QString& uuid) const override;
    // Always null here; installs go through the slots below, which record them.
    QSharedPointer<AppAbstractPluginInstaller> installer() const override { return {}; }

public slots:
    // Loads nothing and reports the end before returning, so connect to the signal before calling
    // it.
    void loadAllInstalledPlugins() override { emit loadAllInstalledPluginsFinished(); }
    void installPlugin(QString distributivePath, bool checkDangerousPermissions, bool checkSignature) override;
    void uninstallPlugin(QString uuid) override;

private:
    // Guards the tables and the call record below. It is not recursive, so a method holding it
    // must not call another one that locks it.
    mutable QMutex m_mutex;
    // Kept beside the hash because a hash has no stable order, while pluginsUuids() must list
    // plug-ins as they were added.
    QStringList m_order;
    QHash<QString, QSharedPointer<FakePluginManager>> m_managers;
    // Separate from the managers, so a test can give a uuid an install state without there being a
    // manager for it.
    QHash<QString, int> m_installStates;
    QHash<QString, FakePluginData> m_packages;
    QStringList m_calls;
    bool m_callsInOwnThread = true;
};

// One component's installer whose stages the test drives.
class FakeDependencyInstaller : public AbstractDependencyInstallManager
{
    Q_OBJECT
public:
    explicit FakeDependencyInstaller(QString name) : m_name(std::move(name)) {}

    // The version is a constant "1"; components differ by name alone.
    InstallerComponent component() const override { return {m_name, "1"}; }
    int stage() const override { return m_stage; }
    int stageState() const override { return m_state; }
    AbstractError error() const override { return m_error; }
    void install() override;
    void abort() override;

    // Accepts any stage and state in any order and emits changed() even if nothing differs.
    // Leaving out the error clears the earlier one, so pass it again to keep it across a move.
    void moveTo(int stage, int state, AbstractError error = {});
    // Counts repeated calls too, so a test can tell one install request from two.
    int installCalls = 0;
    int abortCalls = 0;

private:
    QString m_name;
    int m_stage = NotStarted;
    // Running is also the state before any install, so stage() is needed to tell an idle installer
    // from a busy one.
    int m_state = Running;
    AbstractError m_error;
};

// Knows the components it was given; those marked present are satisfied.
class FakeDependencyManager : public AbstractDependencyManager
{
    Q_OBJECT
public:
    // Adding a name again overwrites its presence. Without withInstaller an earlier installer
    // stays in place; with it a new one replaces the old, and pointers already handed out keep
    // referring to the old one.
    void addComponent(const QString& name, bool present, bool withInstaller);
    // Returns the same object as installer(), but in its own type, so the test can call moveTo()
    // and read the counters. Null when the component was added without an installer.
    QSharedPointer<FakeDependencyInstaller> fakeInstaller(const QString& name) const { return m_installers.value(name); }

    bool isKnownDependency(const DependencyInfo& dependency) const override;
    bool checkDependency(const DependencyInfo& dependency) const override;
    QSharedPointer<AbstractDependencyInstallManager> installer(const DependencyInfo& dependency) const override;
    QUrl dependencyIconUrl(const DependencyInfo& dependency) const override;
    QString dependencyDescription(const DependencyInfo& dependency) const override;
    QUrl dependencyWebPageUrl(const DependencyInfo& dependency) const override;

private:
    // A key here makes the component known, its value tells whether it is satisfied: a false entry
    // is known but missing, no entry is unknown.
    QHash<QString, bool> m_present;
    QHash<QString, QSharedPointer<FakeDependencyInstaller>> m_installers;
};

// The automatic update's surface as the user interface meets it: its reports
// are emitted by the test, its slots recorded.
class FakeAutoUpdateManager : public QObject
{
    Q_OBJECT
public:
    bool isAutoUpdateDisabled(const QString& uuid) const { return disabled.contains(uuid); }
    QSet<QString> disabledUuids() const { return disabled; }

    // Filled by the test. disableAutoUpdate() leaves it as it is, so to play a finished change the
    // test updates this set and emits autoUpdateDisabled() itself.
    QSet<QString> disabled;
    // One line per slot call, in call order, with booleans as 0 or 1: update("a") followed by
    // disableAutoUpdate("a", true) leaves "update a" and "disable a 1".
    QStringList calls;

signals:
    void updatingAll(bool isUpdating);
    void updateAllResult(AbstractError error, bool isNoUpdatesFound);
    void updatingPlugin(QString uuid, bool isUpdating);
    void updatingPluginProgress(QString uuid, int percents);
    void updatePluginResult(QString uuid, AbstractError error, bool isNoUpdatesFound);
    void newDangerousPermissionsRequired(QString uuid, QStringList permissions);
    void newDependenciesMissing(QString uuid, QString distributivePath, QStringList components,
                                QStringList componentsDescriptions, QStringList componentsWebPageUrls,
                                bool hasInstaller);
    void autoUpdateDisabled(QString uuid, bool isDisabled);

public slots:
    void updateAll(bool isByUser) { calls << QStringLiteral("updateAll %1").arg(int(isByUser)); }
    void update(QString uuid) { calls << "update " + uuid; }
    void disableAutoUpdate(QString uuid, bool disable) { calls << QStringLiteral("disable %1 %2").arg(uuid).arg(int(disable)); }
    void acceptAllNewPermissions(QString uuid, bool accept) { calls << QStringLiteral("accept %1 %2").arg(uuid).arg(int(accept)); }
    void installedAllNewDependencies(QString uuid, bool installed)
    {
        calls << QStringLiteral("installed %1 %2").arg(uuid).arg(int(installed));
    }
    void resetAllPluginsToUpdateAutomatically() { calls << "reset"; }
};
