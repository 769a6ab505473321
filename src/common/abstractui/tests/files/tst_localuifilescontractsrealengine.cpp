// The file and storage interfaces' contracts on the real engine of this
// process, kept by the UI backend module's own objects over the engine's disk
// tasks and schedules.
#include "enginehostrun.h"
#include "files/abstractuidownloadfilecryptographichash.h"
#include "files/abstractuidownloadsscheduler.h"
#include "files/abstractuifilesops.h"
#include "files/abstractuimovedownloadsfilesmanager.h"
#include "files/abstractuirenamedownloadsfilesmanager.h"
#include "files/abstractuistoragesmanager.h"
#include "files/filescontracts.h"
#include "local/modules/appabstractuibackendmodule.h"
#include "uienginehostcontractengine.h"

#include <QStandardPaths>
#include <QTest>
#include <memory>

namespace {

// Downloads the checks name as made on disk are run to their end first, so
// the engine holds their files made and complete; the others stay unstarted.
class FinishedDownloadsContractEngine : public UiEngineHostContractEngine
{
public:
    FinishedDownloadsContractEngine(DmCoreEngineHost& host, const QString& sourcesFolder)
        : UiEngineHostContractEngine(host, sourcesFolder), m_host(host)
    {
    }

    qint64 addDownload(const QList<AbstractDownloadFileInfo>& files) override
    {
        // The base class adds the download, and its negative id for a failure is passed on.
        // Whether to run the download is decided by the first file alone: without the FileCreated
        // flag there, the id is returned with the download unstarted.
        const qint64 id = UiEngineHostContractEngine::addDownload(files);
        if (id < 0 || files.isEmpty() || !(files.first().flags & AbstractDownloadFileInfo::FileCreated))
            return id;
        const auto& e = *m_host.dmCore()->m_downloadsModule;
        // The command is given in the engine's network thread, not in the test's. The lambda holds
        // references to locals of this method, so it has to run before the method returns.
        m_host.runInNetworkThread([&] { e.m_downloadsManager->doDownloadCommand(id, AdcStart); });
        // Each poll reads the record afresh. A finished state is not enough: the first file must
        // also be marked as made and complete, since the checks go on to use that file.
        const auto done = [&] {
            const AbstractDownloadPersistentInfo info = record(id);
            return info.isFinished() && !info.hasError() && !info.files.isEmpty() && info.files.first().isCreated() &&
                   info.files.first().isComplete();
        };
        // The wait keeps the event loop turning for up to 20 seconds. A download that does not get
        // there in time yields -1, which callers see as a failed add.
        return QTest::qWaitFor(done, 20000) ? id : -1;
    }

private:
    DmCoreEngineHost& m_host;
};

// Starts a real engine in a temporary home, puts the UI backend module over it and then makes the
// contract engine. Tests must check `started` before touching the backend or the engine, which
// stay null when the start fails.
struct FilesEngineRig
{
    FilesEngineRig()
    {
        // The host is kept even if its engine fails to start, so the destructor can still shut it
        // down.
        host = makeEngineHost(engineOptions(home, home.modulesFolder({"downloadslocal"})));
        if (!host || !host->startEngine())
            return;
        backend = std::make_unique<AppAbstractUiBackendModule>(host->coreHelper(), host->networkCore(),
                                                               host->downloadsModules(), host->dmCore());
        backend->initialize(true);
        engine = std::make_unique<FinishedDownloadsContractEngine>(*host, home.dir.filePath("sources"));
        started = true;
    }
    // Takes things down in the reverse order of the start: the contract engine refers to the host,
    // and the backend was built from the host's parts, so both go before the host stops. The null
    // checks cover a constructor that returned early.
    ~FilesEngineRig()
    {
        engine.reset();
        if (backend)
            backend->initialize(false);
        backend.reset();
        if (host) {
            host->stopEngine();
            host->shutdown();
        }
    }

    // Declared first and so destroyed last: the home's folders outlast the host that was started
    // on them.
    EngineHome home;
    std::unique_ptr<DmCoreEngineHost> host;
    std::unique_ptr<AppAbstractUiBackendModule> backend;
    std::unique_ptr<FinishedDownloadsContractEngine> engine;
    bool started = false;
};

} // namespace

class TestLocalUiFilesContractsRealEngine : public QObject
{
    Q_OBJECT
private slots:
    // Runs before the first test and so before any engine exists: standard paths then lead to Qt's
    // test locations, not to the user's own settings and data.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void moveFiles()
    {
        FilesEngineRig rig;
        QVERIFY(rig.started);
        // The object under test is the one the backend module made for itself, so its wiring to
        // the engine is checked along with the class.
        QCOMPARE(checkUiMoveDownloadsFilesManagerContract({rig.backend->m_moveDownloadsFilesManager.data(),
                                                           rig.engine.get()},
                                                          rig.home.dir.filePath("moved here")),
                 QString());
    }

    void hash()
    {
        FilesEngineRig rig;
        QVERIFY(rig.started);
        QCOMPARE(checkUiDownloadFileCryptographicHashContract(
                     {rig.backend->m_downloadFileCryptographicHash.data(), rig.engine.get()}),
                 QString());
    }

    void rename()
    {
        FilesEngineRig rig;
        QVERIFY(rig.started);
        QCOMPARE(checkUiRenameDownloadsFilesManagerContract(
                     {rig.backend->m_renameDownloadsFilesManager.data(), rig.engine.get()}),
                 QString());
    }

    void filesOps()
    {
        FilesEngineRig rig;
        QVERIFY(rig.started);
        QCOMPARE(checkUiFilesOpsContract(*rig.backend->m_filesOps, rig.home.dir.path()), QString());
    }

    void storages()
    {
        FilesEngineRig rig;
        QVERIFY(rig.started);
        const QString writable = rig.home.dir.filePath("writable");
        // The folder is made beforehand, so the check starts from an existing path inside the
        // temporary home.
        QVERIFY(QDir().mkpath(writable));
        QCOMPARE(checkUiStoragesManagerContract(*rig.backend->m_storagesManager, writable), QString());
    }

    void scheduler()
    {
        FilesEngineRig rig;
        QVERIFY(rig.started);
        QCOMPARE(checkUiDownloadsSchedulerContract({rig.backend->m_downloadsScheduler.data(), rig.engine.get()}),
                 QString());
    }
};

QTEST_MAIN(TestLocalUiFilesContractsRealEngine)
#include "tst_localuifilescontractsrealengine.moc"
