#pragma once

#include "app/qt/qtrunningobjectwithresult.h"

#include <QSharedPointer>
#include <QStringList>

class AbstractDependencyManager;
class AbstractDownload;
class AbstractDownloadFactory;
class AbstractDownloadOfUnknownSizeManager;
class AppAbstractPluginInstaller;
class AppAbstractPluginManager;

// One update run of one installed plug-in: its update info, then a newer
// package, checked and installed over the plug-in's folder. All traffic goes
// through hidden web downloads of the factory.
class AppPluginUpdateManager : public QtRunningObjectWithResult
{
    Q_OBJECT
public:
    enum Stage {
        Idle = 0,
        DownloadingUpdateInfo = 1,
        DownloadingDistributive = 2,
        CheckingDistributive = 3,
        Installing = 4,
    };
    Q_ENUM(Stage)

    static constexpr qint64 UpdateInfoSizeLimit = 307200;
    static constexpr qint64 DistributiveSizeLimit = 31457280;

    AppPluginUpdateManager(QSharedPointer<AppAbstractPluginManager> pluginManager,
                           QSharedPointer<AppAbstractPluginInstaller> installer,
                           QSharedPointer<AbstractDownloadFactory> downloadFactory,
                           QSharedPointer<AbstractDependencyManager> dependencyManager, QObject* parent = nullptr);
    ~AppPluginUpdateManager() override;

    // Under the user's cache folder, private to the user, so that nobody else
    // can swap a package between its download and its check.
    static QString defaultPackagesFolder();

    int stage() const { return m_stage; }
    // Fraction of the current download, -1 when it cannot be told.
    float progress() const;
    bool isNoUpdatesFound() const { return m_noUpdatesFound; }
    const QSharedPointer<AppAbstractPluginManager>& pluginManager() const { return m_pluginManager; }

signals:
    void changed();
    void newDangerousPermissionsRequired(QString uuid, QStringList permissions);
    void newDependenciesMissing(QString uuid, QString distributivePath, QStringList components,
                                QStringList componentsDescriptions, QStringList componentsWebPageUrls,
                                bool hasInstaller);

public slots:
    void update();
    void acceptAllNewPermissions(bool accept);
    void installedAllNewDependencies(bool installed);

private slots:
    void onDownloadRunning(bool isRunning);
    void onInstallFinished(bool install, QString distributivePath, QString path, AbstractError error,
                           QStringList dangerousPermissions);

private:
    void setStage(int stage);
    void fail(const AbstractError& error);
    bool createDownload();
    void disposeDownload();
    void decideVersion(const QByteArray& updateInfo);
    void downloadDistributive(const QUrl& url);
    void checkDistributive();
    void checkedDistributive(const QSharedPointer<AppAbstractPluginInfo>& offered, const AbstractError& error);
    void checkDependencies();
    void install();
    void removeDistributive();

    QSharedPointer<AppAbstractPluginManager> m_pluginManager;
    QSharedPointer<AppAbstractPluginInstaller> m_installer;
    QSharedPointer<AbstractDownloadFactory> m_downloadFactory;
    QSharedPointer<AbstractDependencyManager> m_dependencyManager;
    int m_stage = Idle;
    bool m_infoQueryPhase = false;
    QString m_distributivePath;
    bool m_waitingForPermissions = false;
    bool m_waitingForDependencies = false;
    QSharedPointer<AbstractDownload> m_download;
    AbstractDownloadOfUnknownSizeManager* m_sizeGuard = nullptr;
    bool m_noUpdatesFound = false;
};
