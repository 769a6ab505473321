#pragma once

#include "app/qt/qtabstractmodule.h"

#include <QSharedPointer>
#include <QString>

class AbstractDownloadsModules;
class AppAbstractPluginsInfosHelper;
class AppAbstractPluginsManager;
class AppPluginsAutoUpdateManager;
class AppCore;
class AppCore2;

// The module "Plugins" of the Network thread: puts the Deno folder first on
// PATH, loads every installed plug-in into the engine, and reports its start as
// finished once they loaded or a bound passed, whichever is first.
class AppPluginsModule : public QtAbstractModule
{
    Q_OBJECT
public:
    AppPluginsModule(QSharedPointer<AppCore> appCore, QSharedPointer<AppCore2> appCore2,
                     QSharedPointer<AbstractDownloadsModules> downloadsModules, QObject* parent = nullptr);
    ~AppPluginsModule() override;

    // Null until started; read by the modules after this one.
    const QSharedPointer<AppAbstractPluginsManager>& pluginsManager() const { return m_pluginsManager; }
    // Null until every installed plug-in has loaded.
    const QSharedPointer<AppAbstractPluginsInfosHelper>& infosHelper() const { return m_infosHelper; }
    const QSharedPointer<AppPluginsAutoUpdateManager>& autoUpdateManager() const { return m_autoUpdateManager; }

    // How long the start waits for the installed plug-ins to load.
    static constexpr int kDefaultStartWaitMs = 1000;

    // PATH with the folder in front; empty parts (the working folder) are dropped.
    static QByteArray pathWithFolderFirst(const QByteArray& path, const QString& folder);

public slots:
    // From another thread it re-posts itself to the module's.
    void initialize(bool initialize) override;

private:
    void start();
    void stop();
    void onAllInstalledPluginsLoaded();

    QSharedPointer<AppAbstractPluginsManager> m_pluginsManager;
    QSharedPointer<AppAbstractPluginsInfosHelper> m_infosHelper;
    QSharedPointer<AppPluginsAutoUpdateManager> m_autoUpdateManager;
    // Weak: this module goes in the Network thread, and the cores' last
    // reference must drop in the main thread, where their timers live.
    QWeakPointer<AppCore> m_appCore;
    QWeakPointer<AppCore2> m_appCore2;
    QSharedPointer<AbstractDownloadsModules> m_downloadsModules;
    bool m_startFinished = false;
};
