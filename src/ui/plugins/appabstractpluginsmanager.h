#pragma once

#include "app/qt/abstracterror.h"
#include "appabstractplugininstaller.h"

#include <QObject>
#include <QSharedPointer>
#include <QStringList>

class AppAbstractPluginInfo;
class AppAbstractPluginInstaller;
class AppAbstractPluginManager;

// All installed plug-ins of one kind.
class AppAbstractPluginsManager : public QObject
{
    Q_OBJECT
public:
    enum InstallState { Installing = 0, Installed = 1, Uninstalling = 2, NotInstalled = 3 };

    explicit AppAbstractPluginsManager(QObject* parent = nullptr);
    ~AppAbstractPluginsManager() override;

    virtual QStringList pluginsUuids() const = 0;
    // Null when the uuid is not installed.
    virtual QSharedPointer<AppAbstractPluginManager> pluginManager(const QString& uuid) const = 0;
    virtual QSharedPointer<AppAbstractPluginInfo> queryInfo(const QString& distributivePath,
                                                            AbstractError& error) const = 0;
    using InfoAnswer = AppAbstractPluginInstaller::InfoAnswer;
    // queryInfo's answer, later on this object's thread and only while context
    // lives; this one asks queryInfo at once, a kind whose packages are slow to
    // read asks elsewhere.
    virtual void queryInfoInBackground(const QString& distributivePath, QObject* context, InfoAnswer answer);
    virtual int installState(const QString& uuid) const = 0;
    virtual QSharedPointer<AppAbstractPluginInstaller> installer() const = 0;

public slots:
    virtual void loadAllInstalledPlugins() = 0;
    virtual void installPlugin(QString distributivePath, bool checkDangerousPermissions, bool checkSignature) = 0;
    virtual void uninstallPlugin(QString uuid) = 0;

signals:
    void loadAllInstalledPluginsFinished();
    void pluginAdded(QString uuid);
    void pluginRemoved(QString uuid);
    void pluginStateChanged(QString uuid);
    void pluginInfoChanged(QString uuid);
    void pluginInstallStateChanged(QString uuid);
    void installerMissingComponents(QString distributivePath);
    void installerError(bool install, QString distributivePath, QString pluginPath, QString pluginUuid,
                        AbstractError error, QStringList dangerousPermissions);
};
