#pragma once

#include "managerrig.h"

#include <QSharedPointer>
#include <QTemporaryDir>
#include <atomic>
#include <functional>
#include <memory>

class AbstractDownloadAlreadyExistsCheckManager;
class AbstractDownloadsModules;
class TestDatabase;
class AbstractDownloadBuildAndAdd;
class AbstractDownloadsMergeManager;
class AbstractDownloadsMiscFlagsManager;
class AbstractDownloadsFilesRemover;
class AbstractDownloadsRemoveHelper;
class AbstractDownloadsNonDlThreadTools;
class AbstractDownloadsScheduleRecordsKeeper;
class AbstractDownloadsTopmostLogics;
class AbstractNewDownloadsRequestsKeeper;
class AbstractPersistentFinalDownloadPostBuildLogics;
class BatchDownloadsHelper;
class UnitedDownloadsMergeOptionsChooser;

// The engine of this process as the local user interface classes meet it,
// all in the test's thread: the real keepers, downloads manager,
// build-and-add and topmost logics over the test-downloads module
// ("test://dsd/..."), the local-file, batch and web modules and the fake module
// ("fake://..."), whose downloads the test configures; they offer three
// versions unless the test says otherwise.
class UiFakeEngine
{
public:
    UiFakeEngine();
    ~UiFakeEngine();

    // As the assembled engine does: added downloads start by themselves and
    // the run-time records follow the live downloads on the updater's timer.
    void runAddedDownloads();

    // Where built downloads go unless told otherwise.
    QString folder() const { return m_folder.path(); }

    ManagerRig rig;
    // Called for each download the fake module makes, before it is built.
    std::function<void(BuildingFakeDownload&)> configureFake;
    QList<BuildingFakeDownload*> fakes;

    // Download ids and request ids share one counter, as in the engine.
    QSharedPointer<std::atomic<qint64>> ids;
    QSharedPointer<AbstractNewDownloadsRequestsKeeper> requests;
    // Answers URL questions with the real test-downloads and local-file modules.
    QSharedPointer<AbstractDownloadsNonDlThreadTools> nonDlTools;
    QSharedPointer<AbstractDownloadsTopmostLogics> topmost;
    QSharedPointer<AbstractDownloadBuildAndAdd> buildAndAdd;

    // The modules module behind the URL questions, with its module libraries.
    QSharedPointer<AbstractDownloadsModules> urlModules() const { return m_urlModules; }

private:
    void startUrlModules();

    QTemporaryDir m_folder;
    QTemporaryDir m_modulesFolder;
    std::unique_ptr<TestDatabase> m_database;
    QSharedPointer<AbstractDownloadsModules> m_urlModules;
    QSharedPointer<AbstractDownloadPersistentInfoTuner> m_folderTuner;
    QSharedPointer<AbstractPersistentFinalDownloadPostBuildLogics> m_postBuild;
    QSharedPointer<UnitedDownloadsMergeOptionsChooser> m_chooser;
    QSharedPointer<AbstractDownloadsMiscFlagsManager> m_miscFlags;
    QSharedPointer<AbstractDownloadsMergeManager> m_merge;
    QSharedPointer<AbstractDownloadAlreadyExistsCheckManager> m_checks;
    QSharedPointer<BatchDownloadsHelper> m_batch;
    QSharedPointer<AbstractDownloadsScheduleRecordsKeeper> m_schedule;
    QSharedPointer<AbstractDownloadsFilesRemover> m_filesRemover;
    QSharedPointer<AbstractDownloadsRemoveHelper> m_removeHelper;
};
