// The file and storage interfaces' contracts, kept by the local classes on
// the engine of the same process.
#include "files/filescontracts.h"
#include "inet/qt/download/abstractdownloadspack.h"
#include "local/files/localuidownloadfilecryptographichash.h"
#include "local/files/localuidownloadsscheduler.h"
#include "local/files/localuifilesops.h"
#include "local/files/localuimovedownloadsfilesmanager.h"
#include "local/files/localuirenamedownloadsfilesmanager.h"
#include "local/files/localuistoragesmanager.h"
#include "uifakeengine.h"
#include "uilocalcontractengine.h"
#include "uilocalfilesengine.h"

#include <QTemporaryDir>
#include <QTest>

namespace {

// The fake engine of the UI commands' contracts with the file task objects
// over its keeper.
struct FilesContractRig
{
    // The order of the members matters: the contract engine keeps a reference to the engine, and
    // the file tasks are built from its keeper, pack and file threads. Destruction runs the other
    // way round, so the engine goes last.
    UiFakeEngine engine;
    UiLocalContractEngine contractEngine{engine};
    UiLocalFilesEngine files{engine.rig.infos, engine.rig.pack, engine.rig.fileThreads};
};

} // namespace

// Each test builds a fresh rig, wraps one engine service in its local class and runs the shared
// check on it. A kept contract gives an empty string; any other text the check returns shows up in
// the failed comparison.
class TestLocalUiFilesContracts : public QObject
{
    Q_OBJECT
private slots:
    void moveFiles()
    {
        FilesContractRig rig;
        // The mover works on the same infos keeper the contract engine reads its records from, so
        // the check sees the destination a move has written.
        LocalUiMoveDownloadsFilesManager mover(rig.files.mover, rig.files.space, rig.engine.rig.infos);
        QCOMPARE(checkUiMoveDownloadsFilesManagerContract({&mover, &rig.contractEngine},
                                                          rig.engine.folder() + "/moved here"),
                 QString());
    }

    void hash()
    {
        FilesContractRig rig;
        LocalUiDownloadFileCryptographicHash hash(rig.files.hasher);
        QCOMPARE(checkUiDownloadFileCryptographicHashContract({&hash, &rig.contractEngine}), QString());
    }

    void rename()
    {
        FilesContractRig rig;
        LocalUiRenameDownloadsFilesManager renamer(rig.files.renamer);
        QCOMPARE(checkUiRenameDownloadsFilesManagerContract({&renamer, &rig.contractEngine}), QString());
    }

    void filesOps()
    {
        FilesContractRig rig;
        // Works on the engine's file threads directly and takes no download, so the check gets a
        // folder instead of the contract engine.
        LocalUiFilesOps filesOps(rig.engine.rig.fileThreads);
        QCOMPARE(checkUiFilesOpsContract(filesOps, rig.engine.folder()), QString());
    }

    void storages()
    {
        FilesContractRig rig;
        LocalUiStoragesManager storages(rig.files.space, nullptr);
        QCOMPARE(checkUiStoragesManagerContract(storages, rig.engine.folder()), QString());
    }

    void scheduler()
    {
        FilesContractRig rig;
        LocalUiDownloadsScheduler scheduler(rig.files.schedules);
        QCOMPARE(checkUiDownloadsSchedulerContract({&scheduler, &rig.contractEngine}), QString());
    }
};

QTEST_MAIN(TestLocalUiFilesContracts)
#include "tst_localuifilescontracts.moc"
