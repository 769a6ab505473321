/*
 * Declares a QObject through which QML hears a plug-ins manager's signals and calls its actions.
 * The signal parameters follow those of AppUiPluginsManager, and the two have to change together
 * for the connections in the constructor to compile.
 */
#pragma once

#include <QObject>
#include <QSharedPointer>
#include <QStringList>
#include <QUrl>

class AppUiPluginsManager;

// The plug-ins manager as QML sees it (App.plugins.mgr): a relay of the
// user interface's plug-ins manager.
class CppQmlPluginsManager : public QObject
{
    Q_OBJECT
public:
    // A null manager is accepted: the object then relays nothing.
    explicit CppQmlPluginsManager(QSharedPointer<AppUiPluginsManager> manager, QObject* parent = nullptr);

    Q_INVOKABLE QString pluginName(const QString& uuid) const;
    Q_INVOKABLE QUrl pluginIcon(const QString& uuid) const;

signals:
    // Can come twice at the start, so a handler must rebuild its whole table and not append to it.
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

private:
    // Shared, so the manager stays alive at least as long as this relay.
    QSharedPointer<AppUiPluginsManager> m_manager;
};
