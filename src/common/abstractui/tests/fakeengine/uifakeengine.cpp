/*
 * Assembles a working downloads engine from real engine classes around a rig whose downloads are
 * fakes. The constructor wires it in dependency order: the URL modules, the rig's settings and
 * start, then the remove, topmost, merge and check services, and last buildAndAdd, which ties them
 * together. New downloads get a default folder from the pre-build tuner and their versions from
 * the configure hook, which a test can extend through configureFake. They are started on being
 * added only once runAddedDownloads() has been called.
 */
#include "uifakeengine.h"

#include "../../../../omxcl/qt/db/tests/tables/testdatabase.h"
#include "inet/qt/download/abstractdownloadsmodulesinsharedlibscollection.h"
#include "listedresourceversions.h"
#include "qt/db/downloads/abstractdownloadsmodules.h"

#include "inet/qt/download/abstractdownloadalreadyexistschecker.h"
#include "inet/qt/download/abstractdownloadalreadyexistscheckmanager.h"
#include "inet/qt/download/abstractdownloadbuildandadd.h"
#include "inet/qt/download/abstractdownloadsmergemanager.h"
#include "inet/qt/download/abstractdownloadsmiscflagsmanager.h"
#include "inet/qt/download/abstractdownloadsnondlthreadtools.h"
#include "inet/qt/download/abstractdownloadsschedulerecordskeeper.h"
#include "inet/qt/download/abstractdownloadstopmostlogics.h"
#include "inet/qt/download/abstractnewdownloadsrequestskeeper.h"
#include "inet/qt/download/abstractpersistentfinaldownloadpostbuildlogics.h"
#include "inet/qt/download/batchdownloadshelper.h"
#include "inet/qt/download/manager/abstractdownloadsremovehelper.h"
#include "inet/qt/download/manager/abstractdownloadsruntimeinfosupdater.h"
#include "inet/qt/download/services/abstractdownloadsfilesremover.h"
#include "inet/qt/download/uniteddownloadsmergeoptionschooser.h"

namespace {

// Downloads without a folder of their own go to the engine's.
class UiFakeEngineFolderTuner : public AbstractDownloadPersistentInfoTuner
{
public:
    explicit UiFakeEngineFolderTuner(QString folder) : m_folder(std::move(folder)) {}
    // Only a DdtFolder destination with a path is kept. An empty path or another destination type
    // is replaced by the engine's folder, and true tells the caller that the info changed.
    bool tune(qint64, AbstractDownloadPersistentInfo& info, QSharedPointer<CreatingDownloadAccompanyingInfo>&) override
    {
        if (info.destination.type == DdtFolder && !info.destination.path.isEmpty())
            return false;
        info.destination = {DdtFolder, m_folder, {}};
        return true;
    }

private:
    QString m_folder;
};

class UiFakeEngineScheduleKeeper : public AbstractDownloadsScheduleRecordsKeeper
{
public:
    // No id is ever found here, so to buildAndAdd no download has a schedule.
    bool contains(qint64) const override { return false; }
};

} // namespace

// The one `ids` counter goes to both the create helper and buildAndAdd, so the two draw from the
// same sequence and do not hand out the same id.
UiFakeEngine::UiFakeEngine()
    : rig({"downloadsprobe", "downloadslocal", "downloadsgroup", "downloadsweb"}),
      ids(QSharedPointer<std::atomic<qint64>>::create(1000)),
      requests(QSharedPointer<AbstractNewDownloadsRequestsKeeper>::create()),
      m_database(std::make_unique<TestDatabase>())
{
    startUrlModules();
    m_folderTuner = QSharedPointer<UiFakeEngineFolderTuner>::create(m_folder.path());
    rig.builder->setPreBuildTuner(m_folderTuner);
    rig.fakeModule->urls = [](const QUrl& url) { return url.scheme() == QLatin1String("fake"); };
    // Runs for each fake download that is built. `fakes` notes the object without owning it.
    rig.configure = [this](BuildingFakeDownload& d) {
        fakes.append(&d);
        auto versions = QSharedPointer<ListedResourceVersions>::create();
        // Two versions of type 2 that differ in format and frame size, and one of type 1 with a
        // language and no frame size. All three have the default size of 100.
        versions->setVersions({ListedResourceVersions::version(2, "webm", 1280, 720),
                               ListedResourceVersions::version(2, "mp4", 1920, 1080),
                               ListedResourceVersions::version(1, "m4a", 0, 0, "en")});
        d.selector = versions;
        // Called last, so a test can replace the selector set above. It is looked up at each
        // build, so it may be assigned after the engine is constructed.
        if (configureFake)
            configureFake(d);
    };
    rig.createHelper = QSharedPointer<AbstractDownloadsCreateHelper>::create(ids, rig.tools, nullptr);
    // Started only after the tuner, the URL rule, the hook and the create helper are in place, so
    // no download can be built without them.
    rig.start();
    m_postBuild = QSharedPointer<AbstractPersistentFinalDownloadPostBuildLogics>::create(rig.builder, nullptr, nullptr,
                                                                                       nullptr, nullptr);
    m_filesRemover = QSharedPointer<AbstractDownloadsFilesRemover>::create(rig.fileThreads);
    m_removeHelper = QSharedPointer<AbstractDownloadsRemoveHelper>::create(rig.infos, rig.runTime, m_filesRemover);
    // Needs the remove helper made just above, and is itself needed by the merge manager below;
    // keep this order.
    topmost = QSharedPointer<AbstractDownloadsTopmostLogics>::create(rig.infos, rig.manager, nullptr, m_removeHelper);
    m_chooser = QSharedPointer<UnitedDownloadsMergeOptionsChooser>::create();
    m_miscFlags = QSharedPointer<AbstractDownloadsMiscFlagsManager>::create();
    m_merge = QSharedPointer<AbstractDownloadsMergeManager>::create(rig.infos, rig.manager, m_chooser, topmost, 0);
    m_checks = QSharedPointer<AbstractDownloadAlreadyExistsCheckManager>::create(
        QSharedPointer<AbstractDownloadAlreadyExistsChecker>::create(rig.infos, rig.runTime), m_merge, m_miscFlags);
    m_batch = QSharedPointer<BatchDownloadsHelper>::create(rig.infos);
    m_schedule = QSharedPointer<UiFakeEngineScheduleKeeper>::create();
    buildAndAdd = QSharedPointer<AbstractDownloadBuildAndAdd>::create(ids, rig.createHelper, rig.builder, rig.manager,
                                                                      m_checks, m_batch, m_schedule, m_postBuild);
}

// buildAndAdd goes first, which also ends the connection made by runAddedDownloads() before
// `topmost`, used in its lambda, is reset. nonDlTools was built on m_urlModules, so it is released
// before the modules are shut down.
UiFakeEngine::~UiFakeEngine()
{
    buildAndAdd.reset();
    topmost.reset();
    m_removeHelper.reset();
    nonDlTools.reset();
    if (m_urlModules)
        m_urlModules->initialize(false);
}

// Call it once: a second call would add a second connection, and each added download would be
// started twice.
void UiFakeEngine::runAddedDownloads()
{
    QObject::connect(buildAndAdd.data(), &AbstractDownloadBuildAndAdd::added, buildAndAdd.data(),
                     [this](qint64 id) { topmost->startDownload(id, false, true, false, false); });
    // From here the run-time updater ticks by itself and the test no longer drives it.
    rig.manager->runTimeInfosUpdater()->setTicksByHand(false);
}

void UiFakeEngine::startUrlModules()
{
    // Copying just these two libraries to a folder of their own keeps the collection from picking
    // up the rest of the build directory.
    for (const char* name : {"libdownloadslocal.so", "libdownloadsprobe.so"})
        QFile::copy(qEnvironmentVariable("VLT_BIN_DIR") + "/" + name, m_modulesFolder.filePath(name));
    m_urlModules = QSharedPointer<AbstractDownloadsModules>::create(
        m_database->db(), nullptr, QSharedPointer<AbstractDownloadsModules::IdCounter>::create(1), nullptr,
        QWeakPointer<QtFfmpegManager>(), nullptr, nullptr, nullptr, nullptr,
        QSharedPointer<AbstractDownloadsModulesInSharedLibsCollection>::create(m_modulesFolder.path()), nullptr, nullptr,
        nullptr, nullptr, nullptr, QWeakPointer<QtCloneableObject>());
    m_urlModules->initialize(true);
    // initialize() finishes later, so the wait keeps events running, for up to 10 seconds, until
    // the probe module is listed. keeper() may still be null at first and is tested before it is
    // used.
    QTest::qWaitFor([this] {
        return !m_urlModules->isInitializeRunning() && m_urlModules->keeper() &&
               m_urlModules->keeper()->containsModule("downloadsprobe");
    }, 10000);
    nonDlTools = QSharedPointer<AbstractDownloadsNonDlThreadTools>::create(m_urlModules);
}
