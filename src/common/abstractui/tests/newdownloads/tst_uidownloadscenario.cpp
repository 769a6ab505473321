// One download from a typed URL to its removal through the user interface's
// interfaces, on the engine of the same process and a throttled loopback
// file, with the list model under the model tester.
#include "faketagsmanager.h"
#include "local/downloads/localuidownloadsmanager.h"
#include "local/downloads/localuidownloadsmanagerengine.h"
#include "inet/qt/download/manager/parentswithchilddownloadssumminfomanager.h"
#include "inet/qt/download/abstractdownloadsschedulerecordskeeper.h"
#include "downloads/abstractuidownloadsinfos.h"
#include "models/abstractuidownloadsmodel.h"
#include "newdownloads/abstractuinewdownloadsrequests.h"
#include "newdownloads/localuidownloadbuildandadd.h"
#include "recordinginfochanger.h"
#include "scenario/uidownloadscenario.h"
#include "trackers/abstractuidownloadslogics.h"
#include "uifakeengine.h"

#include <QAbstractItemModelTester>
#include <QTest>

class TestUiDownloadScenario : public QObject
{
    Q_OBJECT
private slots:
    void aDownloadFromTypedUrlToRemoval()
    {
        UiFakeEngine engine;
        // Switched on before the scenario adds anything, since its download has to run through to
        // the end and not just be recorded.
        engine.runAddedDownloads();
        auto changers = QSharedPointer<RecordingInfosChanger>::create();
        // The summaries, the infos and the model are all built over the same engine.rig objects.
        // They have to share them, or a download added by the creator would not show up in the
        // model.
        auto summaries = QSharedPointer<ParentsWithChildDownloadsSummInfoManager>::create(engine.rig.infos,
                                                                                          engine.rig.runTime);
        auto schedules = QSharedPointer<AbstractDownloadsScheduleRecordsKeeper>::create();
        auto infos = QSharedPointer<AbstractUiDownloadsInfos>::create(engine.rig.infos, engine.rig.runTime, summaries,
                                                                     changers, schedules);
        AbstractUiDownloadsModel model(engine.rig.infos, engine.rig.runTime, summaries, schedules,
                                       QSharedPointer<FakeTagsManager>::create(),
                                       QSharedPointer<AbstractUiDownloadsLogics>::create(infos), changers);
        // The tester watches the model through the whole scenario and reports a broken model rule
        // as a test failure, also for rows inserted or removed while the download runs.
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        // No user actions are passed; what the user changed is not reported in this test.
        LocalUiDownloadBuildAndAdd creator(engine.buildAndAdd, nullptr, engine.nonDlTools);
        AbstractUiNewDownloadsRequests requests(engine.requests, engine.ids);

        UiDownloadScenario scenario;
        // The scenario holds plain pointers to locals of this function, all of which live until it
        // has returned.
        scenario.requests = &requests;
        scenario.creator = &creator;
        scenario.model = &model;
        // The manager acts on the same downloads that the creator adds, so its engine is filled
        // from the same rig before the manager is made.
        LocalUiDownloadsManagerEngine managerEngine;
        managerEngine.downloadsManager = engine.rig.manager;
        managerEngine.infosKeeper = engine.rig.infos;
        managerEngine.topmostLogics = engine.topmost;
        LocalUiDownloadsManager manager(managerEngine);
        scenario.manager = &manager;
        // An empty text means that every step passed; otherwise the comparison prints what went
        // wrong.
        QCOMPARE(runUiDownloadScenario(scenario), QString());
    }
};

QTEST_MAIN(TestUiDownloadScenario)
#include "tst_uidownloadscenario.moc"
