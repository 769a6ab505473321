#pragma once

#include <QObject>
#include <QStringList>
#include <QUrl>

// The user interface's side of the script plug-ins: their list changes,
// installing and removing them, and the installer's questions and errors.
class AppUiPluginsManager : public QObject
{
    Q_OBJECT
public:
    struct PluginInfo
    {
        QString displayName;
        QUrl iconUrl;
    };

    explicit AppUiPluginsManager(QObject* parent = nullptr);
    ~AppUiPluginsManager() override;

    // Empty fields when no plug-in has the uuid.
    virtual PluginInfo pluginInfo(const QString& uuid) const = 0;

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
    virtual void installPlugin(QString distributivePath) = 0;
    virtual void uninstallPlugin(QString uuid) = 0;
    virtual void acceptDangerousPermissions(QString path, bool accept) = 0;
};
