/*
 * Keeps one manager per installed script plug-in in a hash keyed by uuid, and drives their first
 * load, installs and removals. An install runs from a background query of the package through the
 * checks in installQueried to the installer, whose finished signal leads to the new plug-in being
 * listed and loaded. A removal waits until the plug-in's modules pack is out of the engine,
 * following the manager's stateChanged signal, and then hands the folder to the installer. Work
 * under way is recorded in two pairs of hashes, by path and by uuid, and both hashes of a pair are
 * filled and emptied together.
 */
#include "appjspluginsmanager.h"

#include "app/qt/qtqobjectstracker.h"
#include "appjsplugininfo.h"
#include "appjsplugininstaller.h"
#include "appjspluginmanager.h"
#include "apppluginrequirements.h"
#include "jsplugininfo.h"
#include "jspluginsenummgr.h"
#include "qt/misc/abstractdependencymanager.h"
#include "qt/misc/sanitizefilename.h"
#include "qtapplogstream.h"

#include <QDir>
#include <QMetaObject>

AppJsPluginsManager::AppJsPluginsManager(QString pluginsFolder, QString tmpRoot, bool devAllowedPathsIgnoreSign,
                                         QSharedPointer<AbstractDownloadsModules> modules,
                                         QSharedPointer<AbstractDependencyManager> dependencyManager,
                                         QByteArray signingPublicKey, QObject* parent)
    : AppAbstractPluginsManager(parent),
      m_pluginsFolder(std::move(pluginsFolder)),
      m_tmpRoot(std::move(tmpRoot)),
      m_devAllowedPathsIgnoreSign(devAllowedPathsIgnoreSign),
      m_modules(std::move(modules)),
      m_dependencyManager(std::move(dependencyManager)),
      m_signingPublicKey(std::move(signingPublicKey))
{
    // Passes the member, because the constructor's parameter has already been moved from.
    m_installer = makeTrackedQObject<AppJsPluginInstaller>(m_signingPublicKey);
    connect(m_installer.data(), &AppJsPluginInstaller::finished, this, &AppJsPluginsManager::onInstallFinished);
}

AppJsPluginsManager::~AppJsPluginsManager() = default;

QStringList AppJsPluginsManager::pluginsUuids() const
{
    return m_managers.keys();
}

QSharedPointer<AppAbstractPluginManager> AppJsPluginsManager::pluginManager(const QString& uuid) const
{
    // An unknown uuid gives a null pointer and leaves the hash as it is, so the caller has to test
    // the result.
    return m_managers.value(uuid);
}

QSharedPointer<AppAbstractPluginInfo> AppJsPluginsManager::queryInfo(const QString& distributivePath,
                                                                    AbstractError& error) const
{
    return m_installer->queryInfo(distributivePath, error);
}

void AppJsPluginsManager::queryInfoInBackground(const QString& distributivePath, QObject* context, InfoAnswer answer)
{
    m_installer->queryInfoInBackground(distributivePath, context, std::move(answer));
}

// The work under way is looked at before the list, because a plug-in being removed stays in
// m_managers until uninstallFinished and would otherwise read as Installed. One being installed
// has no manager yet and would read as NotInstalled.
int AppJsPluginsManager::installState(const QString& uuid) const
{
    if (m_installingByUuid.contains(uuid))
        return Installing;
    if (m_uninstallingByUuid.contains(uuid))
        return Uninstalling;
    return m_managers.contains(uuid) ? Installed : NotInstalled;
}

QSharedPointer<AppAbstractPluginInstaller> AppJsPluginsManager::installer() const
{
    return m_installer;
}

QString AppJsPluginsManager::pluginFolder(const QString& uuid) const
{
    const QString name = sanitizeFileName(uuid, true, QString());
    // With an empty name the result would be the plug-ins folder itself, and an install would be
    // aimed at all plug-ins at once.
    if (name.isEmpty())
        return {};
    // Adds a separator only where there is none: "plugins" and "plugins/" both give "plugins/ab"
    // for the name "ab".
    QString folder = m_pluginsFolder;
    if (!folder.endsWith(QLatin1Char('/')) && !folder.endsWith(QLatin1Char('\\')))
        folder += QLatin1Char('/');
    return folder + name;
}

// Lists the plug-in but does not load it; callers call loadPlugin afterwards, when the signals are
// already connected. False means the uuid is listed already and nothing was changed. The first
// load passes announce as false, so its plug-ins raise no pluginAdded.
bool AppJsPluginsManager::addPlugin(const QSharedPointer<AppJsPluginInfo>& info, bool announce)
{
    const QString uuid = info->uuid();
    if (m_managers.contains(uuid))
        return false;
    auto manager = makeTrackedQObject<AppJsPluginManager>(info, m_modules, m_dependencyManager, m_tmpRoot,
                                                          m_devAllowedPathsIgnoreSign, m_signingPublicKey);
    m_managers.insert(uuid, manager);
    connect(manager.data(), &AppJsPluginManager::stateChanged, this, &AppJsPluginsManager::onPluginStateChanged);
    connect(manager.data(), &AppJsPluginManager::infoChanged, this, &AppJsPluginsManager::onPluginInfoChanged);
    if (announce)
        emit pluginAdded(uuid);
    return true;
}

bool AppJsPluginsManager::isAnyLoading() const
{
    for (const auto& manager : m_managers) {
        if (manager->state() == AppAbstractPluginManager::Loading)
            return true;
    }
    return false;
}

void AppJsPluginsManager::loadAllInstalledPlugins()
{
    // Once plug-ins are listed a further call does nothing and emits nothing; while the list is
    // empty it scans the folder again.
    if (!m_managers.isEmpty())
        return;
    const JsPluginsEnumMgr found(m_pluginsFolder);
    for (const std::shared_ptr<JsPluginInfo>& js : found.plugins()) {
        const auto info = QSharedPointer<AppJsPluginInfo>::create(js);
        // Of two folders with the same uuid only the first found is listed. Without the test the
        // second would call loadPlugin again on the first one's manager.
        if (addPlugin(info, false))
            m_managers.value(info->uuid())->loadPlugin();
    }
    OMX_LOG_DEFAULT << "[AppJsPluginsManager]: " << m_managers.size() << " plugins found in " << m_pluginsFolder;
    // The flag is set only after the loop. If the first of three plug-ins finishes inside its own
    // loadPlugin, onPluginStateChanged sees the flag still false and does not report the end
    // before the others have started. When nothing is left loading here, no later state change can
    // be counted on, so the signal goes out at once.
    if (!m_managers.isEmpty() && isAnyLoading())
        m_waitingForFirstLoad = true;
    else
        emit loadAllInstalledPluginsFinished();
}

void AppJsPluginsManager::onPluginStateChanged()
{
    // Any state but Loading counts as finished. The flag is cleared before the signal, so the end
    // of the first load is told once.
    if (m_waitingForFirstLoad && !isAnyLoading()) {
        m_waitingForFirstLoad = false;
        emit loadAllInstalledPluginsFinished();
    }
    // Told during the first load too: the start may have stopped waiting for a slow plug-in.
    auto* manager = qobject_cast<AppJsPluginManager*>(sender());
    if (!manager)
        return;
    const QString uuid = manager->info()->uuid();
    // Told while the plug-in is still listed: after pluginRemoved a listener
    // asking for it would find nothing, and a table would list it again.
    emit pluginStateChanged(uuid);
    // Carries on a removal that uninstallPlugin could not finish at once. A plug-in caught while
    // Loading goes on to Loaded and is unloaded here; Unloading is passed over; the settled state
    // after it sends the folder to the installer.
    if (m_uninstallingByUuid.contains(uuid)) {
        const int state = manager->state();
        if (state == AppAbstractPluginManager::Loaded)
            manager->unloadPlugin();
        else if (state != AppAbstractPluginManager::Loading && state != AppAbstractPluginManager::Unloading)
            m_installer->uninstallPlugin(m_uninstallingByUuid.value(uuid));
    }
}

void AppJsPluginsManager::onPluginInfoChanged()
{
    if (auto* manager = qobject_cast<AppJsPluginManager*>(sender()))
        emit pluginInfoChanged(manager->info()->uuid());
}

bool AppJsPluginsManager::isFolderTaken(const QString& folder, const QString& uuid) const
{
    // Paths are compared in cleaned form, so "a//b" and "a/b/" both match "a/b".
    const QString clean = QDir::cleanPath(folder);
    for (auto it = m_managers.cbegin(); it != m_managers.cend(); ++it) {
        if (it.key() != uuid && QDir::cleanPath(it.value()->path()) == clean)
            return true;
    }
    // Folders of installs and removals under way count whichever uuid they belong to, unlike the
    // listed plug-ins above, where the uuid's own entry is skipped.
    for (const QString& path : m_installingByPath.keys() + m_uninstallingByPath.keys()) {
        if (QDir::cleanPath(path) == clean)
            return true;
    }
    // A folder on disk that holds another plug-in, loaded or not, is not ours to replace.
    const JsPluginInfo onDisk(folder);
    // A folder without a valid plug-in counts as free, and so does one with the same uuid, so
    // leftovers of this plug-in do not block installing it again.
    return onDisk.isValid() && onDisk.uuid() != uuid;
}

void AppJsPluginsManager::installPlugin(QString distributivePath, bool checkDangerousPermissions, bool checkSignature)
{
    // Listing a large package's every entry would hold this thread, the
    // engine's. The answers come in the order asked: of two installs of one
    // package the second finds the first's uuid being installed.
    m_installer->queryInfoInBackground(distributivePath, this,
                                       [=, this](QSharedPointer<AppAbstractPluginInfo> info, AbstractError error) {
                                           // The arguments are captured by value because the
                                           // answer can come after installPlugin has returned.
                                           installQueried(distributivePath, info, error, checkDangerousPermissions,
                                                          checkSignature);
                                       });
}

// Runs when the answer arrives, so the checks see the installs and removals of that moment and not
// of the request. A refusal is told by a signal and returns before anything is recorded, so there
// is nothing to undo.
void AppJsPluginsManager::installQueried(const QString& distributivePath,
                                         const QSharedPointer<AppAbstractPluginInfo>& info, const AbstractError& error,
                                         bool checkDangerousPermissions, bool checkSignature)
{
    if (!info) {
        emit installerError(true, distributivePath, QString(), QString(), error, {});
        return;
    }
    const QString uuid = info->uuid();
    // This also refuses a uuid that is being removed, since its manager stays listed until the
    // removal ends.
    if (m_managers.contains(uuid) || m_installingByUuid.contains(uuid)) {
        emit installerError(true, distributivePath, QString(), QString(), genericError(5, "appjspluginsmanager,130"),
                            {});
        return;
    }
    // Without a dependency manager nothing can be looked up, so only a package that asks for no
    // dependencies passes.
    if (!m_dependencyManager ? !info->dependencies().isEmpty() : !hasAllDependencies(*info, *m_dependencyManager)) {
        emit installerMissingComponents(distributivePath);
        return;
    }
    // Two uuids may sanitise to one name ("a:b", "ab"), and some to none.
    const QString destination = pluginFolder(uuid);
    if (destination.isEmpty()) {
        emit installerError(true, distributivePath, QString(), QString(), genericError(7, "appjspluginsmanager,136"),
                            {});
        return;
    }
    if (isFolderTaken(destination, uuid)) {
        emit installerError(true, distributivePath, QString(), QString(), genericError(5, "appjspluginsmanager,138"),
                            {});
        return;
    }
    // Recorded before the installer is called, because installFinished ignores a path it does not
    // find here.
    m_installingByPath.insert(destination, uuid);
    m_installingByUuid.insert(uuid, destination);
    m_installer->installPlugin(distributivePath, destination, checkDangerousPermissions, checkSignature);
    emit pluginInstallStateChanged(uuid);
}

void AppJsPluginsManager::onInstallFinished(bool install, QString distributivePath, QString path, AbstractError error,
                                            QStringList dangerousPermissions)
{
    if (install)
        installFinished(distributivePath, path, error, dangerousPermissions);
    else
        uninstallFinished(path, error);
}

void AppJsPluginsManager::installFinished(const QString& distributivePath, const QString& path,
                                          const AbstractError& error, const QStringList& dangerousPermissions)
{
    // The installer has to give back the destination exactly as installQueried passed it; a path
    // not recorded here is ignored.
    if (!m_installingByPath.contains(path))
        return;
    // Both entries go before any signal below, so a listener that asks installState no longer gets
    // Installing.
    const QString uuid = m_installingByPath.take(path);
    m_installingByUuid.remove(uuid);
    if (error.isError()) {
        emit installerError(true, distributivePath, path, uuid, error, dangerousPermissions);
        return;
    }
    // The information is read again from the installed folder and not taken from the package. A
    // folder that is not valid or has another uuid is refused, as the plug-in would be listed
    // under a uuid nobody asked for.
    auto js = std::make_shared<JsPluginInfo>(path);
    if (!js->isValid() || js->uuid() != uuid) {
        emit installerError(true, distributivePath, path, uuid, genericError(1, "appjspluginsmanager,314"), {});
        return;
    }
    if (!addPlugin(QSharedPointer<AppJsPluginInfo>::create(std::move(js)), true)) {
        emit installerError(true, distributivePath, path, uuid, genericError(1, "appjspluginsmanager,320"), {});
        return;
    }
    m_managers.value(uuid)->loadPlugin();
    emit pluginInstallStateChanged(uuid);
}

void AppJsPluginsManager::uninstallPlugin(QString uuid)
{
    // Holds a reference of its own, so the manager lives through this call even if it is taken out
    // of the hash meanwhile.
    const QSharedPointer<AppJsPluginManager> manager = m_managers.value(uuid);
    if (!manager || m_uninstallingByUuid.contains(uuid))
        return;
    const QString folder = manager->path();
    // Recorded before unloadPlugin, since a state change raised inside that call reaches
    // onPluginStateChanged, which goes on with the removal only for a recorded uuid.
    m_uninstallingByUuid.insert(uuid, folder);
    m_uninstallingByPath.insert(folder, uuid);
    // A pack still coming or going is waited for, so no modules outlive their folder.
    const int state = manager->state();
    // While the pack is Loading neither branch acts, and onPluginStateChanged takes over when the
    // load ends.
    if (state == AppAbstractPluginManager::Loaded || state == AppAbstractPluginManager::Unloading)
        manager->unloadPlugin();
    else if (state != AppAbstractPluginManager::Loading)
        m_installer->uninstallPlugin(folder);
    emit pluginInstallStateChanged(uuid);
}

void AppJsPluginsManager::uninstallFinished(const QString& path, const AbstractError& error)
{
    if (!m_uninstallingByPath.contains(path))
        return;
    const QString uuid = m_uninstallingByPath.take(path);
    m_uninstallingByUuid.remove(uuid);
    // Taken out before pluginRemoved, so a listener that asks for the plug-in finds it gone. This
    // happens on an error too, which is told afterwards.
    if (const QSharedPointer<AppJsPluginManager> manager = m_managers.take(uuid)) {
        // The manager lives on until the queued call below, and its state changes must not reach
        // this object any more.
        disconnect(manager.data(), nullptr, this, nullptr);
        // The removal may run inside the manager's own signal: it goes once that is over.
        QMetaObject::invokeMethod(this, [manager] {}, Qt::QueuedConnection);
        emit pluginRemoved(uuid);
    }
    if (error.isError())
        emit installerError(false, QString(), path, uuid, error, {});
    emit pluginInstallStateChanged(uuid);
}
