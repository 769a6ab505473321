// The file, storage and settings-side contracts on the real engine of this
// process, kept by the objects the UI modules hand to the user interface.
#include "files/abstractuidownloadfilecryptographichash.h"
#include "files/abstractuidownloadsscheduler.h"
#include "files/abstractuifilesops.h"
#include "files/abstractuimovedownloadsfilesmanager.h"
#include "files/abstractuirenamedownloadsfilesmanager.h"
#include "files/abstractuistoragesmanager.h"
#include "files/filescontracts.h"
#include "settings/abstractuidownloadsautoretrymanager.h"
#include "settings/abstractuidownloadsmodules.h"
#include "settings/abstractuidownloadspowermanagement.h"
#include "settings/abstractuiexportimport.h"
#include "settings/abstractuirecentfolders.h"
#include "settings/abstractuisoundnotificationsmanager.h"
#include "settings/settingscontracts.h"
#include "finisheddownloadscontractengine.h"
#include "uimodulesenginerig.h"

#include <QStandardPaths>
#include <QTest>
#include <memory>

namespace {

// The modules' rig with the contracts' engine side over its engine.
struct ContractsRig : UiModulesEngineRig
{
    // The base rig is built first, so started is already known here. If the engine did not start,
    // the contracts' side stays null, which is why each test checks started before it calls
    // fixture() or uses engine.
    ContractsRig()
    {
        if (started)
            engine = std::make_unique<FinishedDownloadsContractEngine>(*host, home.dir.filePath("sources"));
    }

    // Pairs the object under test with the engine side that a contract drives. Interface is
    // deduced from the shared pointer. The fixture receives raw pointers and owns neither, so it
    // is good only while the module runs and the rig exists.
    template <class Interface>
    UiContractFixture<Interface> fixture(const QSharedPointer<Interface>& object)
    {
        return {object.data(), engine.get()};
    }

    // As a member of the derived struct it is destroyed before the base rig, and so before the
    // host it refers to.
    std::unique_ptr<FinishedDownloadsContractEngine> engine;
};

} // namespace

// Runs the shared contract checks against the objects of the real modules. Each test builds a rig
// of its own, so downloads, files and settings left by one contract cannot affect the next. The
// backend's members are ready as soon as the rig has started; the frontend's need initialize(true)
// first.
class TestAppUiModulesContracts : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void moveFiles()
    {
        ContractsRig rig;
        QVERIFY(rig.started);
        // The target folder lies in the rig's home, so the moved files stay among the test's own
        // data.
        QCOMPARE(checkUiMoveDownloadsFilesManagerContract(rig.fixture(rig.backend->m_moveDownloadsFilesManager),
                                                          rig.home.dir.filePath("moved here")),
                 QString());
    }

    void hash()
    {
        ContractsRig rig;
        QVERIFY(rig.started);
        QCOMPARE(checkUiDownloadFileCryptographicHashContract(rig.fixture(rig.backend->m_downloadFileCryptographicHash)),
                 QString());
    }

    void rename()
    {
        ContractsRig rig;
        QVERIFY(rig.started);
        QCOMPARE(checkUiRenameDownloadsFilesManagerContract(rig.fixture(rig.backend->m_renameDownloadsFilesManager)),
                 QString());
    }

    void filesOps()
    {
        ContractsRig rig;
        QVERIFY(rig.started);
        // Takes the object itself and a folder to work in; this contract needs no downloads and
        // therefore no fixture.
        QCOMPARE(checkUiFilesOpsContract(*rig.backend->m_filesOps, rig.home.dir.path()), QString());
    }

    void storages()
    {
        ContractsRig rig;
        QVERIFY(rig.started);
        const QString writable = rig.home.dir.filePath("writable");
        // The folder has to exist before the contract uses it. mkpath() also succeeds when it is
        // already there.
        QVERIFY(QDir().mkpath(writable));
        QCOMPARE(checkUiStoragesManagerContract(*rig.backend->m_storagesManager, writable), QString());
    }

    void scheduler()
    {
        ContractsRig rig;
        QVERIFY(rig.started);
        QCOMPARE(checkUiDownloadsSchedulerContract(rig.fixture(rig.backend->m_downloadsScheduler)), QString());
    }

    void settingsSide()
    {
        ContractsRig rig;
        QVERIFY(rig.started);
        // Puts a download into the list first, so that the export has an entry to work with. The
        // contracts below share this one rig and run on the state the earlier ones leave.
        rig.engine->addDownload({});
        const QString folder = rig.home.dir.filePath("exports");
        QVERIFY(QDir().mkpath(folder));
        QCOMPARE(checkUiExportImportContract(rig.fixture(rig.backend->m_exportImport), folder), QString());
        QCOMPARE(checkUiSoundNotificationsContract(rig.fixture(rig.backend->m_soundNotificationsManager)), QString());
        QCOMPARE(checkUiDownloadsAutoRetryContract(rig.fixture(rig.backend->m_downloadsAutoRetryManager)), QString());
        QVERIFY(rig.backend->m_downloadsModules->modulesUids().contains(QStringLiteral("downloadslocal")));
        QCOMPARE(checkUiDownloadsModulesContract(rig.fixture(rig.backend->m_downloadsModules)), QString());
        QCOMPARE(checkUiRecentFoldersContract(rig.fixture(rig.backend->m_recentFolders)), QString());
        // Power management is made by the frontend, unlike the objects checked above, so its
        // pointer is null until the frontend is initialized.
        rig.frontend->initialize(true);
        QCOMPARE(checkUiPowerManagementContract(rig.fixture(rig.frontend->m_powerManagement)), QString());
        // Releases the frontend's objects while the backend they use is still running.
        rig.frontend->initialize(false);
    }
};

// Unlike the other two module tests, this one runs under the fullest application object its linked
// Qt modules allow, not a bare QCoreApplication.
QTEST_MAIN(TestAppUiModulesContracts)
#include "tst_appuimodulescontracts.moc"
