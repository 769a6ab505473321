/*
 * Mirrors the plug-ins manager into a table of display records and passes the user's requests the
 * other way. The object lives in that manager's thread, so the table is written there, while
 * readers elsewhere take copies under m_mutex. reset() fills the whole table; after that an added
 * or changed plug-in gets its record rebuilt by buildInfo() and a removed one is dropped, with the
 * matching signal emitted once the lock is released. Installer questions and errors bypass the
 * table and go out as signals with ready texts.
 */
#include "appuipluginsmanager.h"

#include "appabstractpluginsmanager.h"
#include "appabstractpluginmanager.h"
#include "appabstractplugininfo.h"
#include "apppluginrequirements.h"
#include "appabstracterrortostring.h"
#include "qt/misc/complexdependencymanager.h"
#include "qt/misc/urlschemes.h"

#include <QMutexLocker>
#include <QThread>

AppUiPluginsManager::AppUiPluginsManager(QSharedPointer<AppAbstractPluginsManager> pluginsManager,
                                         QSharedPointer<AbstractDependencyManager> dependencyManager)
    : m_pluginsManager(std::move(pluginsManager)), m_dependencyManager(std::move(dependencyManager))
{
    // AbstractError is an argument of the installerError signal connected below, and a queued
    // delivery can only copy types the meta-object system knows.
    registerAbstractErrorMetaType();
    // Without runtime managers every component is missing and has no installer.
    if (!m_dependencyManager)
        m_dependencyManager = QSharedPointer<ComplexDependencyManager>::create();
    // Auto connections pick direct or queued delivery by the receiver's thread when the signal is
    // emitted, so after this move the slots below run in the manager's thread. Qt lets an object
    // be moved only from the thread it currently lives in.
    if (m_pluginsManager->thread() != thread())
        moveToThread(m_pluginsManager->thread());
    const AppAbstractPluginsManager* source = m_pluginsManager.data();
    connect(source, &AppAbstractPluginsManager::pluginAdded, this, &AppUiPluginsManager::onPluginAdded);
    connect(source, &AppAbstractPluginsManager::pluginStateChanged, this, &AppUiPluginsManager::onPluginChanged);
    connect(source, &AppAbstractPluginsManager::pluginInfoChanged, this, &AppUiPluginsManager::onPluginChanged);
    connect(source, &AppAbstractPluginsManager::pluginInstallStateChanged, this,
            &AppUiPluginsManager::onPluginChanged);
    connect(source, &AppAbstractPluginsManager::pluginRemoved, this, &AppUiPluginsManager::onPluginRemoved);
    connect(source, &AppAbstractPluginsManager::installerMissingComponents, this,
            &AppUiPluginsManager::onInstallerMissingComponents);
    connect(source, &AppAbstractPluginsManager::installerError, this, &AppUiPluginsManager::onInstallerError);
    // Filled once the object's own thread runs, so the table is built there.
    QMetaObject::invokeMethod(this, "reset", Qt::QueuedConnection);
}

AppUiPluginsManager::~AppUiPluginsManager() = default;

AppUiPluginsManager::PluginInfo AppUiPluginsManager::pluginInfo(const QString& uuid) const
{
    // The lock covers just the copy: the caller gets a snapshot that later changes to the table
    // don't touch.
    QMutexLocker lock(&m_mutex);
    return m_table.value(uuid);
}

QStringList AppUiPluginsManager::pluginsUuids() const
{
    QMutexLocker lock(&m_mutex);
    // The keys come from a hash, so their order means nothing and may differ between calls.
    return m_table.keys();
}

bool AppUiPluginsManager::wasFilled() const
{
    QMutexLocker lock(&m_mutex);
    return m_filled;
}

bool AppUiPluginsManager::inOwnThread() const { return QThread::currentThread() == thread(); }

void AppUiPluginsManager::installPlugin(QString distributivePath)
{
    // A call from another thread posts itself to the own thread and returns at once, so the caller
    // learns the outcome only through signals. The slot is found by its name as a string: renaming
    // it without the string breaks the call at run time, not at compile time.
    if (!inOwnThread()) {
        QMetaObject::invokeMethod(this, "installPlugin", Qt::QueuedConnection, Q_ARG(QString, distributivePath));
        return;
    }
    m_pluginsManager->installPlugin(distributivePath, true, false);
}

void AppUiPluginsManager::uninstallPlugin(QString uuid)
{
    if (!inOwnThread()) {
        QMetaObject::invokeMethod(this, "uninstallPlugin", Qt::QueuedConnection, Q_ARG(QString, uuid));
        return;
    }
    m_pluginsManager->uninstallPlugin(uuid);
}

void AppUiPluginsManager::acceptDangerousPermissions(QString path, bool accept)
{
    if (!inOwnThread()) {
        QMetaObject::invokeMethod(this, "acceptDangerousPermissions", Qt::QueuedConnection, Q_ARG(QString, path),
                                  Q_ARG(bool, accept));
        return;
    }
    // A refusal needs no action here. An acceptance starts the install again from the same
    // package, with the first flag false where installPlugin() passes true, so path must be the
    // one installerDangerousPermissions() carried.
    if (accept)
        m_pluginsManager->installPlugin(path, false, false);
}

AppUiPluginsManager::PluginInfo AppUiPluginsManager::buildInfo(const QString& uuid) const
{
    PluginInfo result;
    const auto manager = m_pluginsManager->pluginManager(uuid);
    if (manager) {
        // A manager without information yields a blank record, with no state text either.
        const AppAbstractPluginInfo* info = manager->info();
        if (!info)
            return result;
        result.name = info->name();
        result.description = info->description();
        result.version = info->version();
        result.icon = info->iconUrl();
        // Both are needed: an https update address alone, or a signature alone, leaves automatic
        // updates off.
        result.supportsAutoUpdate = isHttpsUrl(info->updateUrl()) && manager->isSigned();
    } else {
        // Being installed or removed: what the list showed stays.
        QMutexLocker lock(&m_mutex);
        // State and error are deliberately not copied from the old record: the switch below works
        // them out afresh, so a stale error can't outlive its cause.
        const auto it = m_table.constFind(uuid);
        if (it != m_table.cend()) {
            result.name = it->name;
            result.description = it->description;
            result.version = it->version;
            result.icon = it->icon;
            result.supportsAutoUpdate = it->supportsAutoUpdate;
        }
    }
    switch (m_pluginsManager->installState(uuid)) {
    case 0:
        result.state = tr("Installing...");
        break;
    case 2:
        result.state = tr("Uninstalling...");
        break;
    case 1:
        // Without a manager there is no state to ask for; the record keeps the copied texts and an
        // empty state.
        if (!manager)
            break;
        result.error.clear();
        if (manager->state() == 1) {
            result.state = tr("Missing components");
            const PluginMissingComponents missing =
                missingComponentsInfo(*manager->info(), *m_dependencyManager, true);
            // The list is computed now, not when the load failed, so it may have become empty
            // since. The state text then stands without an error, and first() is not called on an
            // empty list.
            if (!missing.components.isEmpty()) {
                // Only the first missing component is named, even when several are. With a
                // component "Foo" and the hint "get it from the menu" the error reads "Foo is
                // required: get it from the menu."; without a hint it ends after "required".
                result.error = tr("%1 is required").arg(missing.components.first());
                const QString hint = m_dependencyManager->dependencyInstallHint(
                    missingDependencies(*manager->info(), *m_dependencyManager, true).first());
                if (!hint.isEmpty())
                    result.error += QStringLiteral(": ") + hint + QLatin1Char('.');
                result.missingComponentIcon = missing.componentsIconUrls.first();
            }
        } else if (manager->state() == 4) {
            result.state = tr("Failed to load");
            result.error = AppAbstractErrorToString().toString(manager->error(), false);
        } else if (manager->state() == 3 && manager->error().isError()) {
            // Loaded, but its scripts held the engine too long: it answers nothing until restarted.
            result.state = tr("Disabled until restart");
            result.error = QString::fromStdString(manager->error().description);
        }
        break;
    default:
        break;
    }
    return result;
}

void AppUiPluginsManager::reset()
{
    // Built without the lock, because buildInfo() may take m_mutex itself and a QMutex is not
    // recursive: holding it here would deadlock. Readers see the old table meanwhile.
    QHash<QString, PluginInfo> table;
    for (const QString& uuid : m_pluginsManager->pluginsUuids())
        table.insert(uuid, buildInfo(uuid));
    {
        QMutexLocker lock(&m_mutex);
        // The swap keeps the lock short; the old records are freed when the local table goes out
        // of scope, after the unlock. The flag changes under the same lock, so whoever sees
        // wasFilled() return true also finds the filled table.
        m_table.swap(table);
        m_filled = true;
    }
    // Emitted outside the lock, since a directly connected slot may call pluginInfo() or
    // pluginsUuids(), which lock again.
    emit wasReset();
}

void AppUiPluginsManager::onPluginAdded(QString uuid)
{
    // Must come before the lock, as in reset().
    const PluginInfo info = buildInfo(uuid);
    bool inserted = false;
    {
        QMutexLocker lock(&m_mutex);
        // reset() may have listed this plug-in already by the time its signal arrives; the record
        // then stays and no second pluginAdded() goes out.
        if (!m_table.contains(uuid)) {
            m_table.insert(uuid, info);
            inserted = true;
        }
    }
    if (inserted)
        emit pluginAdded(uuid);
}

void AppUiPluginsManager::onPluginChanged(QString uuid)
{
    const PluginInfo info = buildInfo(uuid);
    bool replaced = false;
    {
        QMutexLocker lock(&m_mutex);
        // A change for a uuid not in the table is dropped rather than inserted, so pluginChanged()
        // never names a plug-in the table doesn't hold at that moment, for instance before the
        // first reset() or after a removal.
        const auto it = m_table.find(uuid);
        if (it != m_table.end()) {
            *it = info;
            replaced = true;
        }
    }
    if (replaced)
        emit pluginChanged(uuid);
}

void AppUiPluginsManager::onPluginRemoved(QString uuid)
{
    bool erased = false;
    {
        QMutexLocker lock(&m_mutex);
        // remove() returns how many records went, so a repeated removal emits nothing.
        erased = m_table.remove(uuid) > 0;
    }
    if (erased)
        emit pluginRemoved(uuid);
}

void AppUiPluginsManager::onInstallerMissingComponents(QString distributivePath)
{
    // Read again where the package's install read it, off this thread.
    m_pluginsManager->queryInfoInBackground(
        distributivePath, this, [=, this](QSharedPointer<AppAbstractPluginInfo> info, AbstractError) {
            // A package that can't be read any more ends here without a signal.
            if (!info)
                return;
            const PluginMissingComponents missing = missingComponentsInfo(*info, *m_dependencyManager, false);
            emit installerMissingComponents(info->name(), distributivePath, missing.components,
                                            missing.componentsDescriptions, missing.componentsWebPageUrls,
                                            hasInstallerForAllMissing(*info, *m_dependencyManager));
        });
}

void AppUiPluginsManager::onInstallerError(bool install, QString distributivePath, QString pluginPath,
                                           QString pluginUuid, AbstractError error,
                                           QStringList dangerousPermissions)
{
    // A non-empty list means the install stopped to ask for consent, so it goes out as a question
    // and the error itself is not shown. The answer comes back through
    // acceptDangerousPermissions().
    if (!dangerousPermissions.isEmpty()) {
        QStringList names;
        QStringList descriptions;
        dangerousPermissionsTexts(dangerousPermissions, names, descriptions);
        emit installerDangerousPermissions(distributivePath, names, descriptions);
        return;
    }
    // The path depends on the operation: the package for an install, the plug-in's folder for a
    // removal.
    emit installerError(install, install ? distributivePath : pluginPath, pluginUuid,
                        AppAbstractErrorToString().toString(error, false));
}
