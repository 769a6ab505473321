/*
 * Builds the objects through which QML manages plug-ins, and serves a few page settings out of an
 * ini file. The model and the relay share one AppUiPluginsManager, while the dependencies
 * installer works straight from the plug-ins and dependency managers. The settings do not depend
 * on any of these: getters read through iniValue(), and setters write through setIniValue(), whose
 * result decides whether a change signal goes out. setIniSettings() emits nothing, so it has to be
 * called before QML reads the properties.
 */
#include "cppqmlplugins.h"

#include "appabstractpluginsmanager.h"
#include "apppluginsmodel.h"
#include "appuipluginsautoupdatemanager.h"
#include "appuipluginsdependenciesinstaller.h"
#include "appuipluginsmanager.h"
#include "cppqmlpluginsmanager.h"
#include "qt/misc/abstractdependencymanager.h"
#include "qt/socket/qtthreadawaredeleter.h"

#include <QQmlEngine>
#include <QSettings>
#include <QStandardPaths>

CppQmlPlugins::CppQmlPlugins(QObject* parent) : QObject(parent) {}

CppQmlPlugins::CppQmlPlugins(QSharedPointer<AppAbstractPluginsManager> pluginsManager,
                             QSharedPointer<AppUiPluginsAutoUpdateManager> updateMgr,
                             QSharedPointer<AbstractDependencyManager> dependencyManager, QObject* parent)
    : QObject(parent), m_uiAutoUpdateManager(std::move(updateMgr))
{
    if (!pluginsManager)
        return;
    // It moves to the plug-ins manager's thread, so it is deleted there.
    m_uiPluginsManager = QtThreadAwareDeleter::share(new AppUiPluginsManager(pluginsManager, dependencyManager));
    // The shared pointer deletes this object, so the QML engine must not garbage-collect it as
    // well.
    if (m_uiAutoUpdateManager)
        QQmlEngine::setObjectOwnership(m_uiAutoUpdateManager.data(), QQmlEngine::CppOwnership);
    m_model = new AppPluginsModel(m_uiPluginsManager, m_uiAutoUpdateManager, this);
    m_mgr = new CppQmlPluginsManager(m_uiPluginsManager, this);
    m_depsInstaller = new AppUiPluginsDependenciesInstaller(pluginsManager, dependencyManager, this);
}

CppQmlPlugins::~CppQmlPlugins()
{
    // The children hold the shared objects: they go first.
    delete m_depsInstaller;
    // Left to QObject's destructor, the children would be deleted only after the shared pointer
    // members had been released. Deleting a child here also takes it off the parent's list, so it
    // is not deleted twice.
    delete m_mgr;
    delete m_model;
}

QObject* CppQmlPlugins::model() const { return m_model; }
QObject* CppQmlPlugins::mgr() const { return m_mgr; }
QObject* CppQmlPlugins::depsInstaller() const { return m_depsInstaller; }
QObject* CppQmlPlugins::updateMgr() const { return m_uiAutoUpdateManager.data(); }

void CppQmlPlugins::setIniSettings(QSharedPointer<QSettings> settings) { m_ini = std::move(settings); }

QVariant CppQmlPlugins::iniValue(const char* key, const QVariant& defaultValue) const
{
    return m_ini ? m_ini->value(QLatin1String(key), defaultValue) : defaultValue;
}

// Returns true only when something was written, which is what the setters signal on. The
// comparison is with the stored value and knows no default: false written under a missing key
// counts as a change, because an invalid QVariant does not equal false. Without an ini file it
// returns false and the value is dropped.
bool CppQmlPlugins::setIniValue(const char* key, const QVariant& value)
{
    if (!m_ini || m_ini->value(QLatin1String(key)) == value)
        return false;
    m_ini->setValue(QLatin1String(key), value);
    return true;
}

bool CppQmlPlugins::showDeveloperUi() const { return iniValue("showPluginsDeveloperUi", false).toBool(); }

void CppQmlPlugins::setShowDeveloperUi(bool value)
{
    if (setIniValue("showPluginsDeveloperUi", value))
        emit showDeveloperUiChanged();
}

bool CppQmlPlugins::devAllowedPathsIgnoreSign() const
{
    return iniValue("pluginsDevAllowedPathsIgnoreSign", false).toBool();
}

void CppQmlPlugins::setDevAllowedPathsIgnoreSign(bool value)
{
    if (setIniValue("pluginsDevAllowedPathsIgnoreSign", value))
        emit devAllowedPathsIgnoreSignChanged();
}

QString CppQmlPlugins::distribsPath() const
{
    const QString stored = iniValue("pluginsDistribsPath", QString()).toString();
    // An empty stored path counts as none, so setDistribsPath("") brings the downloads folder
    // back.
    return stored.isEmpty() ? QStandardPaths::writableLocation(QStandardPaths::DownloadLocation) : stored;
}

void CppQmlPlugins::setDistribsPath(const QString& value)
{
    if (setIniValue("pluginsDistribsPath", value))
        emit distribsPathChanged();
}

// This value and the two addresses below have no setter; an entry in the ini file replaces the
// built-in default.
QString CppQmlPlugins::promotedAddonName() const
{
    return iniValue("pluginsPromotedAddonName", QStringLiteral("Media Grabber")).toString();
}

QUrl CppQmlPlugins::promotedAddonUrl() const
{
    return QUrl(iniValue("pluginsPromotedAddonUrl", QStringLiteral("https://veltrane.org/addons/media-grabber")).toString());
}

QUrl CppQmlPlugins::addonsPageUrl() const
{
    return QUrl(iniValue("pluginsAddonsPageUrl", QStringLiteral("https://veltrane.org/addons")).toString());
}
