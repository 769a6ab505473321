/*
 * Declares the manager that ties the program's own updater to the settings and the core. Both
 * slots end in the same reading of the settings, and the two accessors return what adding the
 * updater found out during construction.
 */
#pragma once

#include "update/qt/qtappupdatesmanager.h"
#include "app/qt/qtstringspairvector.h"

#include <QDir>
#include <QSharedPointer>

class AbstractDownloadFactory;
class CommonAppCoreHelper;
class QtAppModuleManager;
class StatsToSendWithAutoUpdate;

// The program's updates manager: the whole program registered as its one
// module, on the application's database, following InstallUpdatesAutomatically.
class AppUpdatesManager : public QtAppUpdatesManager
{
    Q_OBJECT
public:
    AppUpdatesManager(QSharedPointer<CommonAppCoreHelper> core, QSharedPointer<QtAppModuleManager> moduleManager,
                      QSharedPointer<AbstractDownloadFactory> downloadFactory,
                      QSharedPointer<StatsToSendWithAutoUpdate> stats, QDir programDir, QObject* parent = nullptr);

    // Needs no instance: true for the text of any non-zero integer.
    static bool isSettingOn(const QString& value);
    QString wholeAppName() const { return m_wholeAppName; }
    // Found once, at construction; later changes to the folder's permissions do not show here.
    bool appFolderWritable() const { return m_appFolderWritable; }

private slots:
    void onSettingsValuesChanged(QtStringsPairVector v, QString source);
    void applySettings();

private:
    // Called once, by the constructor, after the settings are applied.
    void addWholeAppUpdater();

    QSharedPointer<CommonAppCoreHelper> m_core;
    QSharedPointer<QtAppModuleManager> m_moduleManager;
    QSharedPointer<AbstractDownloadFactory> m_downloadFactory;
    QSharedPointer<StatsToSendWithAutoUpdate> m_stats;
    // The folder probed for write access.
    QDir m_programDir;
    QString m_wholeAppName;
    bool m_appFolderWritable = false;
};
