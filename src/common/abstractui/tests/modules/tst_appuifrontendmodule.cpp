// "UiFrontend" directly connected to "UiBackend" on the real engine of this
// process, with the build's local-files and web module libraries.
#include "downloads/abstractuidownloadspreviewsinfos.h"
#include "enginehostrun.h"
#include "frontend/appabstractuifrontendasyncloadmanager.h"
#include "inet/qt/download/abstractnewdownloadsrequestskeeper.h"
#include "local/modules/appabstractuibackendmodule.h"
#include "local/modules/appabstractuidirectlyconnectedfrontendmodule.h"
#include "manager/abstractuidownloadsmanager.h"
#include "models/abstractuidownloadsmodel.h"
#include "newdownloads/abstractuidownloadbuildandadd.h"
#include "newdownloads/abstractuinewdownloadsrequests.h"
#include "qt/preview/abstractitemspreviewsasyncprovider.h"
#include "scenario/uidownloadscenario.h"
#include "settings/abstractuidownloadspowermanagement.h"
#include "tags/abstractuidownloadstagsmanager.h"
#include "moduledestroyorder.h"
#include "testlogcapture.h"
#include "uimodulesenginerig.h"
#include "appnetworkcore.h"
#include "inet/qt/download/manager/abstractdownloadsinfoskeeper.h"
#include "downloads/abstractuidownloadsinfos.h"
#include "downloads/abstractuidownloadsinfos3.h"
#include "frontend/appabstractuisettingsapply.h"
#include "inet/qt/download/manager/abstractdownloadmanagerkpi.h"
#include "inet/qt/download/manager/abstractdownloadsstatskeeper.h"
#include "models/abstractuidownloadsmodeltracker.h"
#include "qt/misc/qttoggleswitchmirrorobject.h"
#include "tags/abstractuidownloadstagshelper.h"
#include "tags/abstractuidownloadstagsmanagerhelper.h"
#include "trackers/abstractuidownloadslogics.h"
#include "trackers/abstractuidownloadsspeedtracker.h"
#include "trackers/abstractuidownloadsstats.h"
#include "trackers/abstractuidownloadstracker.h"
#include "inet/qt/download/abstractdownloadserrorsreportsmanager.h"
#include "inet/qt/download/manager/abstractdownloadstracker.h"
#include "settings/abstractuidownloadsmodules.h"
#include "settings/abstractuirecentfolders.h"

#include <QAbstractItemModelTester>
#include <QStandardPaths>
#include <QTest>

namespace {

// The objects the frontend makes itself, in its order.
QList<QObject*> ownMembers(const AppAbstractUiFrontendModule& m)
{
    // The release test relies on this order, so a new member goes in at its place of creation.
    // What the frontend takes over from the backend is not listed, as it survives the frontend's
    // stop. The previews provider is missing too, because it lives as long as the module itself
    // and not from start to stop.
    return {m.m_newDownloadsRequests.data(), m.m_asyncLoadManager.data(), m.m_downloadManagerKpi.data(),
            m.m_allowedNetworkMonitor.data(), m.m_networkOnlineMonitor.data(), m.m_downloadsInfos.data(),
            m.m_downloadsInfos3.data(), m.m_downloadsLogics.data(), m.m_downloadsStatsKeeper.data(),
            m.m_downloadsStats.data(), m.m_downloadsTagsManager.data(), m.m_downloadsTagsHelper.data(),
            m.m_downloadsModel.data(), m.m_downloadsModelTracker.data(), m.m_uiDownloadsTracker.data(),
            m.m_uiDownloadsSpeedTracker.data(), m.m_downloadsTagsManagerHelper.data(), m.m_powerManagement.data(),
            m.m_settingsApply.data(), m.m_downloadsPreviewsInfos.data()};
}

} // namespace

// Checks a frontend module that works in the same process as its backend: which objects the two
// share, which the frontend owns, who releases what and when, and whether a download can be
// carried through with the frontend's objects alone. The rig supplies both modules, with the
// backend already running and the frontend still to be initialized.
class TstAppUiFrontendModule : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
    }

    // Over a backend whose trackers wait for it, as in the all-in-one start:
    // the frontend joins them after its list model.
    void sharesTheBackendAndReleasesInReverse()
    {
        // The last argument makes the backend hold its trackers back, so they are still null in
        // the check below and appear only through the frontend's start.
        UiModulesEngineRig rig({"downloadslocal", "downloadsweb"}, true);
        QVERIFY(rig.started);
        QVERIFY(!rig.backend->m_downloadsTracker && !rig.backend->m_notificationEventsGenerator);
        TestLogCapture log;
        // A reference into the rig, valid until rig.frontend is reset at the end of the test.
        auto& f = *rig.frontend;
        f.initialize(true);
        QVERIFY(rig.backend->m_downloadsTracker && rig.backend->m_smartDownloadsTracker);
        QVERIFY(!f.isInitializeRunning() && !f.initFailed(true));

        const QList<QObject*> members = ownMembers(f);
        for (int i = 0; i < members.size(); ++i)
            QVERIFY2(members.at(i), qPrintable(QStringLiteral("member %1 is null").arg(i)));
        // Compares the pointers themselves: a direct connection hands over the backend's own
        // objects, without copies or proxies between them.
        QCOMPARE(f.m_downloadsManager, rig.backend->m_downloadsManager);
        QCOMPARE(f.m_downloadBuildAndAdd, rig.backend->m_downloadBuildAndAdd);
        QCOMPARE(f.m_recentFolders, rig.backend->m_recentFolders);
        QCOMPARE(f.m_downloadsModules, rig.backend->m_downloadsModules);
        QCOMPARE(f.m_downloadsTracker, rig.backend->m_downloadsTracker);
        QCOMPARE(f.m_smartDownloadsTracker, rig.backend->m_smartDownloadsTracker);
        QCOMPARE(f.m_notificationEventsGenerator, rig.backend->m_notificationEventsGenerator);
        QCOMPARE(f.m_downloadsErrorsReportsManager, rig.backend->m_downloadsErrorsReportsManager);
        // With a direct connection loading is complete when initialize(true) returns, so there is
        // nothing left for the user to retry.
        QVERIFY(f.m_asyncLoadManager->ready());
        QVERIFY(!f.m_asyncLoadManager->canUserRetryLoad());
        QVERIFY(f.m_infosKeeper && f.m_parentsSummInfoManager && f.m_settings && f.m_itemsPreviewsProvider);
        QVERIFY(f.m_downloadsTagsManager->allTagsIds().contains(-3));

        QStringList made;
        QStringList destroyed;
        // Connects while the members live; after the stop the pointers in members dangle and are
        // not read again.
        watchDestroyOrder(members, this, made, destroyed);
        // A QPointer turns null when its object is destroyed and does not keep it alive, so these
        // two show the real lifetimes without changing them.
        QPointer<QObject> provider = f.m_itemsPreviewsProvider.data();
        QPointer<AbstractUiDownloadsManager> manager = f.m_downloadsManager.data();
        f.initialize(false);
        // The requests object goes first, as it came first; the rest in reverse.
        std::reverse(made.begin() + 1, made.end());
        // Members made as R, A, B, C must go as R, C, B, A, with the requests object R first both
        // times.
        QCOMPARE(destroyed, made);
        for (QObject* member : ownMembers(f))
            QVERIFY(!member);
        // The frontend has dropped its shared pointers, while the objects behind them may live on
        // with the backend, as the manager does.
        QVERIFY(!f.m_downloadsManager && !f.m_infosKeeper && !f.m_settings);
        QVERIFY(provider); // goes with the module
        QVERIFY(manager);  // the backend's, until the backend goes
        // The backend stops after the frontend, which uses its objects until its own stop. That
        // the manager is now destroyed shows that the stopped frontend kept no hold on it.
        rig.backend->initialize(false);
        QVERIFY(!manager);

        const QStringList lines = log.lines().filter("[AppAbstractUiDirectlyConnectedFrontendModule]: initialize(");
        // Start and stop log two lines each. The first and the last line frame the whole life of
        // the frontend.
        QCOMPARE(lines.size(), 4);
        QVERIFY(lines[0].endsWith("initialize(1) started"));
        QVERIFY(lines[3].endsWith("initialize(0) finished"));
        // Destroys the module and with it the provider that outlived initialize(false). From here
        // on the reference f must not be used.
        rig.frontend.reset();
        QVERIFY(!provider);
    }

    void scenarioThroughTheFrontendsObjects()
    {
        UiModulesEngineRig rig;
        QVERIFY(rig.started);
        auto& f = *rig.frontend;
        f.initialize(true);
        // Follows the model's signals during the whole scenario and reports a breach of the item
        // model rules, such as wrong row counts or indexes, as a failure of this test.
        QAbstractItemModelTester tester(f.m_downloadsModel.data(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        UiDownloadScenario scenario;
        // The scenario gets plain pointers to objects of the frontend, so it has to be finished
        // before initialize(false) releases them.
        scenario.requests = f.m_newDownloadsRequests.data();
        scenario.creator = f.m_downloadBuildAndAdd.data();
        scenario.model = f.m_downloadsModel.data();
        scenario.manager = f.m_downloadsManager.data();
        // The user starts what was added, as a user of the dialog without automatic start does.
        connect(f.m_downloadBuildAndAdd.data(), &AbstractUiDownloadBuildAndAdd::added, f.m_downloadsManager.data(),
                [&f](qlonglong id) { f.m_downloadsManager->startDownload(id, false); });
        // The monitor switches on some time after the start, so the test waits up to 20 seconds
        // while events are processed. The downloads of the scenario begin only when it reports the
        // network as online.
        QTRY_VERIFY_WITH_TIMEOUT(f.m_networkOnlineMonitor->isSwitchedOn(), 20000);
        // The outcome comes back as text, which lets the comparison print what went wrong and not
        // just that something did.
        const QString r = runUiDownloadScenario(scenario);
        QCOMPARE(r, QString());
        f.initialize(false);
    }
};

// No widgets or windows are involved, so a QCoreApplication is enough, even for the list model and
// its tester.
QTEST_GUILESS_MAIN(TstAppUiFrontendModule)
#include "tst_appuifrontendmodule.moc"
