/*
 * Runs shared contract checks against the in-process settings classes: export and import, sounds,
 * retries, modules, recent folders and power. Each test builds one such class, then passes its
 * address with that of m_contractEngine to a check function. The check answers with text, and an
 * empty text is a pass, so QCOMPARE prints the reason when one fails. The fixture is one object
 * for the whole run and its slots reset nothing, so a later test can meet what an earlier one
 * left.
 */
#include <QtTest>

#include "appqsettings.h"
#include "appdownloadsexportimport.h"
#include "appsettingsexportimport.h"
#include "appsettingsmanager.h"
#include "inet/qt/download/services/abstractdownloadsautoretrymanager.h"
#include "inet/qt/download/manager/abstractdownloadstracker.h"
#include "inet/qt/download/manager/parentswithchilddownloadssumminfomanager.h"
#include "power/localuidownloadspowermanagement.h"
#include "settings/localuidownloadsautoretrymanager.h"
#include "settings/localuidownloadsmodules.h"
#include "settings/localuiexportimport.h"
#include "settings/settingscontracts.h"
#include "settings/uirecentfoldersinmemory.h"
#include "sounds/localuisoundnotificationsmanager.h"
#include "sounds/uisoundplayer.h"
#include "testdatabase.h"
#include "uifakeengine.h"
#include "uilocalcontractengine.h"

// The settings-side contracts, run against the local classes on the engine
// of this process.
class TstLocalUiSettingsContracts : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void exportImport();
    void soundNotifications();
    void downloadsAutoRetry();
    void downloadsModules();
    void recentFolders();
    void powerManagement();

private:
    UiFakeEngine m_engine;
    // Takes m_engine by reference, so it must stay declared after it: members are built in this
    // order and destroyed in reverse.
    UiLocalContractEngine m_contractEngine{m_engine};
    TestDatabase m_database;
    QTemporaryDir m_folder;
};

namespace {

// Lets the sound contract run without audio, as both calls do nothing and no playback state is
// reported from here.
class SilentPlayer : public UiSoundPlayer
{
public:
    using UiSoundPlayer::UiSoundPlayer;
    void play(const QUrl&) override {}
    void stop() override {}
};

} // namespace

void TstLocalUiSettingsContracts::initTestCase()
{
    // Set before any test asks for a standard path, so that lookups go to Qt's test folders and
    // not to the user's own.
    QStandardPaths::setTestModeEnabled(true);
    QVERIFY(m_folder.isValid());
}

void TstLocalUiSettingsContracts::exportImport()
{
    const QString iniPath = m_folder.filePath("settings.ini");
    auto ini = QSharedPointer<AppQSettings>::create(iniPath);
    ini->setValue("uiVersion", 2);
    // Writes the value out to the file before the exporter is built on it.
    ini->sync();
    auto settings = QSharedPointer<AppSettingsManager>::create(m_database.db(), nullptr);
    auto downloads = QSharedPointer<AppDownloadsExportImport>::create(m_engine.ids, m_engine.rig.infos, nullptr,
                                                                      nullptr, nullptr);
    m_contractEngine.addDownload({});
    LocalUiExportImport exportImport(QSharedPointer<AppSettingsExportImport>::create(ini, settings), downloads);
    QCOMPARE(checkUiExportImportContract({&exportImport, &m_contractEngine}, m_folder.path()), QString());
}

void TstLocalUiSettingsContracts::soundNotifications()
{
    auto settings = QSharedPointer<AppSettingsManager>::create(m_database.db(), nullptr);
    LocalUiSoundNotificationsManager sounds(m_database.db(), nullptr, settings,
                                            [](QObject* parent) { return new SilentPlayer(parent); });
    QCOMPARE(checkUiSoundNotificationsContract({&sounds, &m_contractEngine}), QString());
}

void TstLocalUiSettingsContracts::downloadsAutoRetry()
{
    auto engine = QSharedPointer<AbstractDownloadsAutoRetryManager>::create(m_database.db(), m_engine.topmost,
                                                                            m_engine.rig.infos, m_engine.rig.runTime);
    LocalUiDownloadsAutoRetryManager retries(engine);
    QCOMPARE(checkUiDownloadsAutoRetryContract({&retries, &m_contractEngine}), QString());
}

void TstLocalUiSettingsContracts::downloadsModules()
{
    // toWeakRef adds no owner, so the module list has to be kept alive elsewhere while the
    // contract runs.
    LocalUiDownloadsModules modules(m_engine.urlModules().toWeakRef());
    QVERIFY(modules.modulesUids().contains(QStringLiteral("downloadsprobe")));
    QCOMPARE(checkUiDownloadsModulesContract({&modules, &m_contractEngine}), QString());
}

void TstLocalUiSettingsContracts::recentFolders()
{
    UiRecentFoldersInMemory recent({"/start"});
    QCOMPARE(checkUiRecentFoldersContract({&recent, &m_contractEngine}), QString());
}

void TstLocalUiSettingsContracts::powerManagement()
{
    // Built from the bottom up: the tracker takes the summaries, and the power class takes the
    // tracker.
    auto summaries =
        QSharedPointer<ParentsWithChildDownloadsSummInfoManager>::create(m_engine.rig.infos, m_engine.rig.runTime);
    auto tracker =
        QSharedPointer<AbstractDownloadsTracker>::create(m_engine.rig.infos, m_engine.rig.runTime, summaries, nullptr);
    LocalUiDownloadsPowerManagement power(tracker, nullptr);
    QCOMPARE(checkUiPowerManagementContract({&power, &m_contractEngine}), QString());
}

QTEST_GUILESS_MAIN(TstLocalUiSettingsContracts)
#include "tst_localuisettingscontracts.moc"
