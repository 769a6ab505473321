/*
 * Sets up the engine objects behind download commands on top of a UiFakeEngine, which is held by
 * reference and has to outlive this one. Time is under the test's control: it changes `now`, then
 * calls tickFileExists().
 */
#include "uifakedownloadsengine.h"

#include "inet/qt/download/abstractdownloadstopmostlogics.h"
#include "inet/qt/download/manager/abstractdownloadstracker.h"
#include "inet/qt/download/manager/downloadsmanagerdownloadsinfoschanger.h"
#include "inet/qt/download/services/abstractdownloadsfileexistsactionrequiredmanager.h"
#include "inet/qt/download/services/downloadsstartedbyusermanager.h"
#include "testparentsumminfosource.h"
#include "uifakeengine.h"

UiFakeDownloadsEngine::UiFakeDownloadsEngine(UiFakeEngine& e)
    : engine(e),
      fileExists(QSharedPointer<AbstractDownloadsFileExistsActionRequiredManager>::create(e.rig.pack, 80)),
      tracker(QSharedPointer<AbstractDownloadsTracker>::create(e.rig.infos, e.rig.runTime,
                                                               QSharedPointer<TestParentSummInfoSource>::create(),
                                                               AbstractDownloadsTracker::ExcludeFn())),
      startedByUser(QSharedPointer<DownloadsStartedByUserManager>::create(e.rig.runTime)),
      infosChanger(QSharedPointer<DownloadsManagerDownloadsInfosChanger>::create(e.rig.infos, e.rig.manager))
{
    // Reads `now` on each call, so a change takes effect at once. The lambda holds `this`, so the
    // object must stay where it was built.
    fileExists->setClock([this] { return now; });
    // The tracker learns the records there are already.
    tracker->setDelayedCallStarter([](int, QObject*, std::function<void()> call) { call(); });
    // The starter set above runs delayed calls at once, so with a direct call the tracker has
    // caught up before the constructor returns.
    QMetaObject::invokeMethod(tracker.data(), "onInfosReseted", Qt::DirectConnection);
}

UiFakeDownloadsEngine::~UiFakeDownloadsEngine() = default;

// Members not assigned here, such as the converters and virusChecker, keep their defaults.
LocalUiDownloadsManagerEngine UiFakeDownloadsEngine::localEngine() const
{
    LocalUiDownloadsManagerEngine e;
    e.downloadsManager = engine.rig.manager;
    e.infosKeeper = engine.rig.infos;
    e.tracker = tracker;
    e.topmostLogics = engine.topmost;
    e.fileExistsActionRequiredManager = fileExists;
    e.startedByUserManager = startedByUser;
    return e;
}

// Move `now` first: for a question asked at 1000 with the limit of 80, 1081 is past it. The call
// is direct, so the tick is done on return.
void UiFakeDownloadsEngine::tickFileExists()
{
    QMetaObject::invokeMethod(fileExists.data(), "onTimeout", Qt::DirectConnection);
}
