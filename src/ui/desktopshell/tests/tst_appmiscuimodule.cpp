/*
 * Takes the module through one start and stop as a remote client, with no engine and no QML
 * modules. The frontend supplies only the record keepers, so the module has to build its own
 * tracker over them and run the tray alone. The test then checks that tray requests come out as
 * the module's signals and that stopping releases what was started.
 */
#include <QMenu>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include "appguicoreenvironment.h"
#include "appqsettings.h"
#include "commonappcorehelper.h"
#include "core/appcore.h"
#include "core/appstoragesmanager.h"
#include "desktopshell/appmiscuimodule.h"
#include "desktopshell/appsystemtrayiconmanager.h"
#include "inet/qt/download/manager/abstractdownloadsinfoskeeper.h"
#include "inet/qt/download/manager/abstractdownloadsruntimeinfoskeeper.h"
#include "inet/qt/download/manager/abstractdownloadsstatskeeper.h"
#include "inet/qt/download/manager/abstractdownloadstracker.h"
#include "inet/qt/download/manager/parentswithchilddownloadssumminfomanager.h"
#include "local/modules/appabstractuifrontendmodule.h"
#include "qt/misc/qttasksspeedstracker.h"
#include "trackers/abstractuidownloadsstats.h"

namespace {
// The keepers of a frontend whose engine runs in another process.
class MirrorsFrontend : public AppAbstractUiFrontendModule
{
    Q_OBJECT
public:
    MirrorsFrontend() : AppAbstractUiFrontendModule(AppUiIncomingDownloads{})
    {
        m_infosKeeper = QSharedPointer<AbstractDownloadsInfosKeeper>::create();
        m_runTimeInfosKeeper = QSharedPointer<AbstractDownloadsRunTimeInfosKeeper>::create();
        // Built over the two keepers, so they must exist first.
        m_parentsSummInfoManager =
            QSharedPointer<ParentsWithChildDownloadsSummInfoManager>::create(m_infosKeeper, m_runTimeInfosKeeper);
    }
    // Nothing to start: the keepers are ready from construction on.
    void initialize(bool) override {}
};

// A core helper of a run in a temporary home, with its database open.
QSharedPointer<CommonAppCoreHelper> openCoreHelper(const QTemporaryDir& home, AppLaunchMode mode)
{
    // Set before the helper is made, so that paths it derives from them fall inside the temporary
    // directory.
    qputenv("HOME", home.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", home.filePath("config").toUtf8());
    qputenv("XDG_DATA_HOME", home.filePath("data").toUtf8());
    CommonAppCoreHelper::Environment environment;
    environment.programDir = home.filePath("program");
    auto helper = QSharedPointer<CommonAppCoreHelper>::create(QDateTime::currentDateTime(), false, false, false,
                                                              AppGuiCoreEnvironment::withWindows(environment));
    helper->setLaunchMode(mode);
    helper->parseCommandLine();
    // A database that does not load gives null, so the caller has to check the result.
    return helper->loadDatabase(true) ? helper : nullptr;
}
} // namespace

class TstAppMiscUiModule : public QObject
{
    Q_OBJECT

private slots:
    void withoutEngineOrWindow()
    {
        // Declared first and so destroyed last: the directory outlives the helper and the module.
        QTemporaryDir home;
        const auto helper = openCoreHelper(home, AppLaunchMode::remoteAppClient("remote-1"));
        QVERIFY(helper);
        // Must be written before initialize. The capitals also show that the style is matched in
        // any case.
        helper->qsettings()->setValue("trayIconType", "MONOCHROME");
        auto core = QSharedPointer<AppCore>::create(helper, QSharedPointer<QtTasksSpeedsTracker>::create());
        auto frontend = QSharedPointer<MirrorsFrontend>::create();
        AppMiscUiModule module(core, nullptr, frontend, nullptr, nullptr);
        QSignalSpy running(&module, &QtAbstractModule::initializeRunning);
        module.initialize(true);
        // One initialize call reports twice; the spy keeps counting, so the stop below brings it
        // to 4.
        QCOMPARE(running.count(), 2);

        // A tracker of its own follows the frontend's records.
        QVERIFY(module.downloadsTracker() && module.storagesManager());
        AbstractDownloadsInfosKeeper::InfosHash records;
        records.insert(7, QSharedPointer<AbstractDownloadPersistentInfo>::create());
        frontend->m_infosKeeper->reset(records);
        // Polls while events run, as the tracker need not know the new id at once.
        QTRY_VERIFY(module.downloadsTracker()->allIds().contains(7));

        // No main window: the tray alone, from the INI's style and the run's mode.
        QVERIFY(!module.totalProgress());
        auto tray = module.trayIconManager();
        QVERIFY(tray && tray->trayIcon()->isVisible());
        // The mask flag is set only for the monochrome style, so it proves that the stored text
        // arrived.
        QVERIFY(tray->trayIcon()->icon().isMask());
        QStringList texts;
        for (const QAction* action : tray->menu()->actions())
            texts << action->text();
        // Left out because the helper's launch mode is a remote client.
        QVERIFY(!texts.contains("Preferences..."));

        // The tray's requests leave through the module.
        QSignalSpy quit(&module, &AppMiscUiModule::quitRequested);
        QSignalSpy show(&module, &AppMiscUiModule::showMainWindowRequested);
        // Quit is the entry the manager adds last; a double click is not the Context reason, so it
        // asks for the main window.
        tray->menu()->actions().last()->trigger();
        emit tray->trayIcon()->activated(QSystemTrayIcon::DoubleClick);
        QCOMPARE(quit.count(), 1);
        QCOMPARE(show.count(), 1);

        // The icon is kept to look at it afterwards, but the manager's pointer must be dropped: a
        // reference held here would keep the manager alive past the stop, and its destructor is
        // what hides the icon.
        const QSharedPointer<QSystemTrayIcon> icon = tray->trayIcon();
        tray.clear();
        module.initialize(false);
        QCOMPARE(running.count(), 4);
        QVERIFY(!module.trayIconManager() && !module.storagesManager() && !module.downloadsTracker());
        QVERIFY(!icon->isVisible());
    }
};

// Supplies the QApplication that QMenu and QSystemTrayIcon need.
QTEST_MAIN(TstAppMiscUiModule)
#include "tst_appmiscuimodule.moc"
