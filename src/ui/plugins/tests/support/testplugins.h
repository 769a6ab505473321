/*
 * Models installed plug-ins, the installer and the dependencies for tests of the updaters, with
 * most of the state in public fields. A test adds plug-ins to TestPluginsManager, sets what
 * TestPluginInstaller is to report, and lists the installed components in TestDependencyManager.
 * The code under test works through the abstract interfaces, and the test then reads the recorded
 * calls and reload counts. Signals are emitted inside the calls themselves, so listeners must be
 * connected beforehand.
 */
#pragma once

#include "appabstractplugininfo.h"
#include "appabstractplugininstaller.h"
#include "appabstractpluginmanager.h"
#include "appabstractpluginsmanager.h"
#include "qt/misc/abstractdependencymanager.h"

#include <QHash>
#include <QMap>

// Stand-ins for the plug-in machinery around the updaters: the plug-ins as
// the engine would hold them, without loading any.
struct TestPluginInfo : AppAbstractPluginInfo
{
    // Also serves as the name, so there is no separate one to set.
    QString uuidText;
    QString versionText;
    QUrl update;
    QList<DependencyInfo> deps;

    QString uuid() const override { return uuidText; }
    QString name() const override { return uuidText; }
    QString version() const override { return versionText; }
    QString description() const override { return {}; }
    QUrl iconUrl() const override { return {}; }
    QList<DependencyInfo> dependencies() const override { return deps; }
    QSet<QString> permissions() const override { return {}; }
    QUrl updateUrl() const override { return update; }
    int minApiVersion() const override { return 1; }
    int minFeaturesLevel() const override { return 1; }
};

class TestPluginManager : public AppAbstractPluginManager
{
    Q_OBJECT
public:
    TestPluginManager(QString uuid, QString version, QUrl updateUrl, QString folder);

    // Points into this object and follows later changes to data. Clearing hasInfo plays a plug-in
    // that has no info to give, which callers have to survive.
    const AppAbstractPluginInfo* info() const override { return hasInfo ? &data : nullptr; }
    int state() const override { return Loaded; }
    AbstractError error() const override { return {}; }
    bool isOk() const override { return true; }
    QString path() const override { return folder; }
    QStringList downloadsModulesUids() const override { return {}; }
    // Both signature queries read the same field, so a test can change the answer at any time.
    bool isSigned() const override { return signedState; }
    bool checkSignature() override { return signedState; }

    void loadPlugin() override {}
    void unloadPlugin() override {}
    // Only counted: the version in data stays as it was until the test changes it.
    void reload() override { ++reloads; }

    TestPluginInfo data;
    bool hasInfo = true;
    bool signedState = true;
    QString folder;
    int reloads = 0;
};

// Reads a package as the JSON object {"uuid", "version", "dependencies":
// {name: minimum version}}; installs nothing, reports at once as the real one does.
class TestPluginInstaller : public AppAbstractPluginInstaller
{
    Q_OBJECT
public:
    // One installPlugin() call as it arrived. The order of the fields matters, because the
    // installer fills them by position.
    struct Call
    {
        QString distributivePath;
        QString destination;
        bool checkDangerousPermissions = true;
        bool checkSignature = false;
        bool packageExisted = false;
    };

    QSharedPointer<AppAbstractPluginInfo> queryInfo(const QString& distributivePath,
                                                    AbstractError& error) const override;
    void installPlugin(QString distributivePath, QString destination, bool checkDangerousPermissions,
                       bool checkSignature) override;
    void uninstallPlugin(QString path) override;

    QList<Call> calls;
    // Passed on with finished() as it is; the call is recorded whether or not an error is set
    // here.
    AbstractError installError;
    // Reported instead of the destination it was given.
    QString reportedDestination;
};

class TestPluginsManager : public AppAbstractPluginsManager
{
    Q_OBJECT
public:
    explicit TestPluginsManager(QSharedPointer<AppAbstractPluginInstaller> installer);

    QStringList pluginsUuids() const override { return order; }
    QSharedPointer<AppAbstractPluginManager> pluginManager(const QString& uuid) const override
    {
        return plugins.value(uuid);
    }
    QSharedPointer<AppAbstractPluginInfo> queryInfo(const QString& distributivePath,
                                                    AbstractError& error) const override;
    // Worked out from the table, so it cannot disagree with it: a plug-in is Installed from add()
    // until it is removed.
    int installState(const QString& uuid) const override { return plugins.contains(uuid) ? Installed : NotInstalled; }
    QSharedPointer<AppAbstractPluginInstaller> installer() const override { return m_installer; }

    void loadAllInstalledPlugins() override { emit loadAllInstalledPluginsFinished(); }
    // Does nothing and records nothing; installs to be observed go through installer().
    void installPlugin(QString, bool, bool) override {}
    void uninstallPlugin(QString uuid) override;

    QSharedPointer<TestPluginManager> add(const QString& uuid, const QString& version, const QUrl& updateUrl);

    // Keeps the order of adding, which the hash does not. Code that changes one of the two
    // directly must change the other as well.
    QStringList order;
    QHash<QString, QSharedPointer<TestPluginManager>> plugins;
    // Parent folder of the plug-ins' paths, read by add(); changing it later does not move those
    // already added.
    QString folder;

private:
    // May be null, in which case queryInfo() returns null.
    QSharedPointer<AppAbstractPluginInstaller> m_installer;
};

// Knows the components it was given, installed in the versions given.
class TestDependencyManager : public AbstractDependencyManager
{
    Q_OBJECT
public:
    bool isKnownDependency(const DependencyInfo& dependency) const override
    {
        // Known and satisfied are separate answers: with "dep" installed as 1.0, a demand for 2.0
        // is known but checkDependency() refuses it.
        return installed.contains(dependency.name);
    }
    bool checkDependency(const DependencyInfo& dependency) const override;
    // Null for every component, so a missing dependency cannot be installed from here.
    QSharedPointer<AbstractDependencyInstallManager> installer(const DependencyInfo&) const override { return {}; }
    QUrl dependencyIconUrl(const DependencyInfo&) const override { return {}; }
    QString dependencyDescription(const DependencyInfo& dependency) const override
    {
        return "about " + dependency.name;
    }
    QUrl dependencyWebPageUrl(const DependencyInfo&) const override { return {}; }

    // Component name to installed version; a component left out is both unknown and unsatisfied.
    QMap<QString, QString> installed;
};
