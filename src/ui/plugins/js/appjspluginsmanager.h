#pragma once

#include "appabstractpluginsmanager.h"

#include <QByteArray>
#include <QHash>
#include <QSharedPointer>

class AbstractDependencyManager;
class AbstractDownloadsModules;
class AppJsPluginInfo;
class AppJsPluginInstaller;
class AppJsPluginManager;

// The program's script plug-ins: one sub-folder of the plug-ins folder and
// one plug-in manager each; installs and removes them through one installer.
class AppJsPluginsManager : public AppAbstractPluginsManager
{
    Q_OBJECT
public:
    // Signatures are checked against the PEM public key given.
    AppJsPluginsManager(QString pluginsFolder, QString tmpRoot, bool devAllowedPathsIgnoreSign,
                        QSharedPointer<AbstractDownloadsModules> modules,
                        QSharedPointer<AbstractDependencyManager> dependencyManager, QByteArray signingPublicKey,
                        QObject* parent = nullptr);
    ~AppJsPluginsManager() override;

    QStringList pluginsUuids() const override;
    QSharedPointer<AppAbstractPluginManager> pluginManager(const QString& uuid) const override;
    QSharedPointer<AppAbstractPluginInfo> queryInfo(const QString& distributivePath,
                                                    AbstractError& error) const override;
    // On the installer's worker, in turn with its installs and removals.
    void queryInfoInBackground(const QString& distributivePath, QObject* context, InfoAnswer answer) override;
    int installState(const QString& uuid) const override;
    QSharedPointer<AppAbstractPluginInstaller> installer() const override;

    // The folder a plug-in of the uuid goes to; empty when the uuid gives no name.
    QString pluginFolder(const QString& uuid) const;

public slots:
    void loadAllInstalledPlugins() override;
    void installPlugin(QString distributivePath, bool checkDangerousPermissions, bool checkSignature) override;
    void uninstallPlugin(QString uuid) override;

private slots:
    void onPluginStateChanged();
    void onPluginInfoChanged();
    void onInstallFinished(bool install, QString distributivePath, QString path, AbstractError error,
                           QStringList dangerousPermissions);

private:
    bool addPlugin(const QSharedPointer<AppJsPluginInfo>& info, bool announce);
    bool isAnyLoading() const;
    // Another plug-in's folder, installed, coming or going.
    bool isFolderTaken(const QString& folder, const QString& uuid) const;
    // The checks of an install once its package's information is known.
    void installQueried(const QString& distributivePath, const QSharedPointer<AppAbstractPluginInfo>& info,
                        const AbstractError& error, bool checkDangerousPermissions, bool checkSignature);
    void installFinished(const QString& distributivePath, const QString& path, const AbstractError& error,
                         const QStringList& dangerousPermissions);
    void uninstallFinished(const QString& path, const AbstractError& error);

    QString m_pluginsFolder;
    QString m_tmpRoot;
    bool m_devAllowedPathsIgnoreSign;
    QSharedPointer<AbstractDownloadsModules> m_modules;
    QSharedPointer<AbstractDependencyManager> m_dependencyManager;
    QByteArray m_signingPublicKey;
    QSharedPointer<AppJsPluginInstaller> m_installer;
    QHash<QString, QSharedPointer<AppJsPluginManager>> m_managers;
    bool m_waitingForFirstLoad = false;
    QHash<QString, QString> m_installingByPath;
    QHash<QString, QString> m_installingByUuid;
    QHash<QString, QString> m_uninstallingByUuid;
    QHash<QString, QString> m_uninstallingByPath;
};
