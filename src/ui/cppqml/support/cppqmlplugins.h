#pragma once

#include <QObject>
#include <QSharedPointer>
#include <QUrl>

class QSettings;

class AbstractDependencyManager;
class AppAbstractPluginsManager;
class AppPluginsModel;
class AppUiPluginsAutoUpdateManager;
class AppUiPluginsDependenciesInstaller;
class AppUiPluginsManager;
class CppQmlPluginsManager;

// The entry to script plug-ins for QML (App.plugins). Without a plug-ins
// manager all four objects are null and the add-ons page has nothing to manage.
class CppQmlPlugins : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QObject* model READ model CONSTANT)
    Q_PROPERTY(QObject* mgr READ mgr CONSTANT)
    Q_PROPERTY(QObject* depsInstaller READ depsInstaller CONSTANT)
    Q_PROPERTY(QObject* updateMgr READ updateMgr CONSTANT)
    // The add-ons page's own settings, kept in settings.ini.
    Q_PROPERTY(bool showDeveloperUi READ showDeveloperUi WRITE setShowDeveloperUi NOTIFY showDeveloperUiChanged)
    Q_PROPERTY(bool devAllowedPathsIgnoreSign READ devAllowedPathsIgnoreSign WRITE setDevAllowedPathsIgnoreSign NOTIFY
                   devAllowedPathsIgnoreSignChanged)
    Q_PROPERTY(QString distribsPath READ distribsPath WRITE setDistribsPath NOTIFY distribsPathChanged)
    Q_PROPERTY(QString promotedAddonName READ promotedAddonName CONSTANT)
    Q_PROPERTY(QUrl promotedAddonUrl READ promotedAddonUrl CONSTANT)
    Q_PROPERTY(QUrl addonsPageUrl READ addonsPageUrl CONSTANT)
public:
    explicit CppQmlPlugins(QObject* parent = nullptr);
    // updateMgr: made over the plug-ins' automatic-update manager where its
    // class is known; null leaves updateMgr null.
    CppQmlPlugins(QSharedPointer<AppAbstractPluginsManager> pluginsManager,
                  QSharedPointer<AppUiPluginsAutoUpdateManager> updateMgr,
                  QSharedPointer<AbstractDependencyManager> dependencyManager, QObject* parent = nullptr);
    ~CppQmlPlugins() override;

    QObject* model() const;
    QObject* mgr() const;
    QObject* depsInstaller() const;
    QObject* updateMgr() const;

    // The ini file the page's settings live in; none: defaults, not kept.
    void setIniSettings(QSharedPointer<QSettings> settings);
    bool showDeveloperUi() const;
    void setShowDeveloperUi(bool value);
    bool devAllowedPathsIgnoreSign() const;
    void setDevAllowedPathsIgnoreSign(bool value);
    // The folder the file dialog starts in: the downloads folder until one is picked.
    QString distribsPath() const;
    void setDistribsPath(const QString& value);
    QString promotedAddonName() const;
    QUrl promotedAddonUrl() const;
    QUrl addonsPageUrl() const;

signals:
    void showDeveloperUiChanged();
    void devAllowedPathsIgnoreSignChanged();
    void distribsPathChanged();

private:
    QVariant iniValue(const char* key, const QVariant& defaultValue) const;
    bool setIniValue(const char* key, const QVariant& value);

    QSharedPointer<QSettings> m_ini;
    QSharedPointer<AppUiPluginsManager> m_uiPluginsManager;
    QSharedPointer<AppUiPluginsAutoUpdateManager> m_uiAutoUpdateManager;
    AppPluginsModel* m_model = nullptr;
    CppQmlPluginsManager* m_mgr = nullptr;
    AppUiPluginsDependenciesInstaller* m_depsInstaller = nullptr;
};
