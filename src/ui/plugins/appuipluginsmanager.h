#pragma once

#include <QHash>
#include <QMutex>
#include <QObject>
#include <QSharedPointer>
#include <QStringList>
#include <QUrl>

#include "app/qt/abstracterror.h"

class AppAbstractPluginsManager;
class AbstractDependencyManager;

// The user interface's view of the installed plug-ins: a table of what the
// plug-ins list shows, kept in the plug-ins manager's thread and read from
// the main thread under a mutex, and the installer's questions and errors
// turned into texts.
class AppUiPluginsManager : public QObject
{
    Q_OBJECT
public:
    struct PluginInfo
    {
        QString name;
        QString description;
        QString version;
        QString state;
        QString error;
        QUrl icon;
        // The runtime's icon of a plug-in that misses one.
        QUrl missingComponentIcon;
        bool supportsAutoUpdate = false;
    };

    AppUiPluginsManager(QSharedPointer<AppAbstractPluginsManager> pluginsManager,
                        QSharedPointer<AbstractDependencyManager> dependencyManager);
    ~AppUiPluginsManager() override;

    // Any thread; an empty record for a uuid not in the table.
    PluginInfo pluginInfo(const QString& uuid) const;
    QStringList pluginsUuids() const;
    // Any thread: whether the first reset has filled the table yet.
    bool wasFilled() const;

signals:
    void wasReset();
    void pluginAdded(QString uuid);
    void pluginChanged(QString uuid);
    void pluginRemoved(QString uuid);
    void installerDangerousPermissions(QString path, QStringList names, QStringList descriptions);
    void installerMissingComponents(QString pluginName, QString path, QStringList components,
                                    QStringList componentsDescriptions, QStringList componentsWebPageUrls,
                                    bool hasInstaller);
    void installerError(bool install, QString path, QString uuid, QString error);

public slots:
    void installPlugin(QString distributivePath);
    void uninstallPlugin(QString uuid);
    void acceptDangerousPermissions(QString path, bool accept);

private slots:
    void reset();
    void onPluginAdded(QString uuid);
    void onPluginChanged(QString uuid);
    void onPluginRemoved(QString uuid);
    void onInstallerMissingComponents(QString distributivePath);
    void onInstallerError(bool install, QString distributivePath, QString pluginPath, QString pluginUuid,
                          AbstractError error, QStringList dangerousPermissions);

private:
    PluginInfo buildInfo(const QString& uuid) const;
    bool inOwnThread() const;

    QSharedPointer<AppAbstractPluginsManager> m_pluginsManager;
    QSharedPointer<AbstractDependencyManager> m_dependencyManager;
    mutable QMutex m_mutex;
    QHash<QString, PluginInfo> m_table;
    bool m_filled = false;
};
