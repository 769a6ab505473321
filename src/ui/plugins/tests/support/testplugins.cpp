/*
 * Implements the updaters' surroundings with plain tables and a small JSON file in place of a
 * package. The installer parses that file in queryInfo() and records installs, reporting the
 * result through finished() before it returns. The plug-ins manager forwards queries to the
 * installer and announces plug-ins as add() and uninstallPlugin() change its tables. The
 * dependency manager compares the wanted version with the installed one.
 */
#include "testplugins.h"

#include "update/qt/compareversions.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

TestPluginManager::TestPluginManager(QString uuid, QString version, QUrl updateUrl, QString folder)
    : folder(std::move(folder))
{
    data.uuidText = std::move(uuid);
    data.versionText = std::move(version);
    data.update = std::move(updateUrl);
}

QSharedPointer<AppAbstractPluginInfo> TestPluginInstaller::queryInfo(const QString& distributivePath,
                                                                     AbstractError& error) const
{
    QFile file(distributivePath);
    const QJsonObject o =
        file.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(file.readAll()).object() : QJsonObject();
    // A file that cannot be opened, broken JSON, a JSON array and an empty object all end up here.
    if (o.isEmpty()) {
        error = genericError(1, "testplugins,1");
        return {};
    }
    auto info = QSharedPointer<TestPluginInfo>::create();
    info->uuidText = o.value("uuid").toString();
    info->versionText = o.value("version").toString();
    const QJsonObject deps = o.value("dependencies").toObject();
    // {"dep": "2.0"} gives one dependency; a value that is not a string becomes an empty minimum,
    // which any installed version meets.
    for (auto it = deps.begin(); it != deps.end(); ++it)
        info->deps.append({it.key(), it.value().toString()});
    return info;
}

void TestPluginInstaller::installPlugin(QString distributivePath, QString destination, bool checkDangerousPermissions,
                                        bool checkSignature)
{
    // Whether the package exists is noted at the moment of the call, since it may be deleted
    // afterwards.
    calls.append({distributivePath, destination, checkDangerousPermissions, checkSignature,
                  QFileInfo::exists(distributivePath)});
    emit finished(true, distributivePath, reportedDestination.isEmpty() ? destination : reportedDestination,
                  installError, {});
}

void TestPluginInstaller::uninstallPlugin(QString path)
{
    emit finished(false, {}, path, {}, {});
}

TestPluginsManager::TestPluginsManager(QSharedPointer<AppAbstractPluginInstaller> installer)
    : m_installer(std::move(installer))
{
}

QSharedPointer<AppAbstractPluginInfo> TestPluginsManager::queryInfo(const QString& distributivePath,
                                                                    AbstractError& error) const
{
    // Without an installer the result is null and error is left untouched.
    return m_installer ? m_installer->queryInfo(distributivePath, error) : nullptr;
}

void TestPluginsManager::uninstallPlugin(QString uuid)
{
    // An unknown uuid emits nothing.
    if (!plugins.remove(uuid))
        return;
    order.removeAll(uuid);
    emit pluginRemoved(uuid);
}

QSharedPointer<TestPluginManager> TestPluginsManager::add(const QString& uuid, const QString& version,
                                                         const QUrl& updateUrl)
{
    // The path is fixed now, so set folder first: "/p" and "a" give "/p/a".
    auto plugin = QSharedPointer<TestPluginManager>::create(uuid, version, updateUrl, folder + "/" + uuid);
    plugins.insert(uuid, plugin);
    order.append(uuid);
    // Emitted once both tables are filled, so a slot can already look the plug-in up.
    emit pluginAdded(uuid);
    return plugin;
}

bool TestDependencyManager::checkDependency(const DependencyInfo& dependency) const
{
    if (!installed.contains(dependency.name))
        return false;
    return dependency.minVersion.isEmpty() || compareVersions(installed.value(dependency.name), dependency.minVersion) >= 0;
}
