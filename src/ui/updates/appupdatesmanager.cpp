/*
 * Registers the whole program as an updatable module and keeps the automatic installation flag in
 * step with the settings. The constructor connects to the settings' signals, applies the current
 * value once and then adds the updater. Adding it settles two facts that the accessors later
 * report: the module's name and whether the program's folder can be written. The core and the
 * module manager are kept as shared pointers.
 */
#include "appupdatesmanager.h"

#include <QFile>
#include <QUuid>

#include "appsettings.h"
#include "appsettingsmanager.h"
#include "commonappcorehelper.h"
#include "portableversionmanager.h"
#include "qt/db/update/qtsqlappupdatemanagerspersiststatesmanager.h"
#include "qt/db/update/qtsqlappupdatepersiststatesmanager.h"
#include "qt/misc/shutdown/qtappmodulemanager.h"
#include "qt/db/multithreadedsqldatabasemanager.h"
#include "statstosendwithautoupdate.h"
#include "updatetargetmoduledetails.h"
#include "wholeappmoduleupdatemanagercustomizer.h"

// The base class is constructed before the members, so core->databaseManager() is read while core
// still holds its pointer; only afterwards is it moved into m_core. The body must therefore use
// m_core, as the parameter is empty by then.
AppUpdatesManager::AppUpdatesManager(QSharedPointer<CommonAppCoreHelper> core,
                                     QSharedPointer<QtAppModuleManager> moduleManager,
                                     QSharedPointer<AbstractDownloadFactory> downloadFactory,
                                     QSharedPointer<StatsToSendWithAutoUpdate> stats, QDir programDir,
                                     QObject* parent)
    : QtAppUpdatesManager(QSharedPointer<QtSqlAppUpdatePersistStatesManager>::create(core->databaseManager()),
                          QSharedPointer<QtSqlAppUpdateManagersPersistStatesManager>::create(core->databaseManager()),
                          parent),
      m_core(std::move(core)),
      m_moduleManager(std::move(moduleManager)),
      m_downloadFactory(std::move(downloadFactory)),
      m_stats(std::move(stats)),
      m_programDir(std::move(programDir))
{
    // Without a settings manager nothing is connected, and applySettings() turns automatic
    // installation off.
    if (const auto settings = m_core->settingsManager()) {
        connect(settings.data(), &QtAppAbstractSettingsManager::valuesChanged, this,
                &AppUpdatesManager::onSettingsValuesChanged);
        connect(settings.data(), &QtAppAbstractSettingsManager::allValuesChanged, this,
                &AppUpdatesManager::applySettings);
        connect(settings.data(), &QtAppAbstractSettingsManager::settingsResetToDefaults, this,
                &AppUpdatesManager::applySettings);
    }
    // The signals tell only of later changes, so the stored value is applied here by hand, before
    // the updater is added.
    applySettings();
    addWholeAppUpdater();
}

bool AppUpdatesManager::isSettingOn(const QString& value)
{
    // The text must be a whole number other than zero: " 1 " gives true, while "0", an empty text
    // and the word "true" give false, the last because toInt() fails on it.
    bool ok = false;
    const int number = value.trimmed().toInt(&ok);
    return ok && number != 0;
}

void AppUpdatesManager::onSettingsValuesChanged(QtStringsPairVector, QString)
{
    // Which values changed is not looked at; the one setting is simply read again.
    applySettings();
}

void AppUpdatesManager::applySettings()
{
    const auto settings = m_core->settingsManager();
    setInstallUpdatesAutomatically(
        settings && isSettingOn(settings->value(AppSettings::settingName(AppSettings::InstallUpdatesAutomatically))));
}

void AppUpdatesManager::addWholeAppUpdater()
{
    const auto portableManager = m_core->portableVersionManager();
    const bool portable = portableManager && portableManager->isPortable();
    // A portable copy counts as writable without a probe. Otherwise the answer stays false until
    // the probe below succeeds.
    m_appFolderWritable = portable;
    if (!portable) {
        // A fresh UUID as the file name keeps the probe from opening, and then removing, a file
        // that already exists in the folder.
        const QString probe = QUuid::createUuid().toString();
        QFile file(m_programDir.filePath(probe));
        if (file.open(QIODevice::WriteOnly)) {
            file.close();
            // The folder counts as writable only if the probe could be both created and removed.
            m_appFolderWritable = m_programDir.remove(probe);
        }
    }
    // The updater shares the application's module manager for as long as either lives.
    std::shared_ptr<ModuleManager> moduleManager;
    // The deleter does nothing, since QSharedPointer owns the object; its captured copy is what
    // holds the reference. Without a module manager the pointer stays null, the version is empty
    // and the name falls back to "Veltrane".
    if (m_moduleManager)
        moduleManager = std::shared_ptr<ModuleManager>(m_moduleManager.data(), [keep = m_moduleManager](ModuleManager*) {});
    const std::string version = moduleManager ? moduleManager->version() : std::string();
    m_wholeAppName = moduleManager ? QString::fromStdString(moduleManager->name()) : QStringLiteral("Veltrane");
    AddUpdaterParams params;
    // The folder's state must be known by now, as it is passed by value. A portable copy gets an
    // empty service name.
    auto customizer = std::make_unique<WholeAppModuleUpdateManagerCustomizer>(
        m_downloadFactory,
        portable ? QString() : QString::fromLatin1(WholeAppModuleUpdateManagerCustomizer::AdminServiceName),
        moduleManager, m_appFolderWritable, m_core->serverQueryHelper(), m_stats, portable);
    params.customizer = std::move(customizer);
    params.moduleManager = moduleManager;
    params.moduleDetails = std::make_unique<UpdateTargetModuleDetails>(m_wholeAppName.toStdString(), version);
    addUpdater(std::move(params));
}
