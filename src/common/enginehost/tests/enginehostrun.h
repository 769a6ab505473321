#pragma once

// One run of the engine host over a temporary home: the core helper's data
// folder, settings and downloads folder all lie in it, so a second run over
// the same home plays a restart.

#include "loopbackservicesaddress.h"
#include "app/qt/qtqobjectstracker.h"
#include "appdataaccesshelper.h"
#include "appenginehost.h"
#include "commonappcorehelper.h"
#include "engine/dmcoredownloadsmodule.h"
#include "engine/dmcoremodule.h"
#include "inet/qt/download/abstractdownloadbuildandadd.h"
#include "inet/qt/download/abstractnewdownloadsrequestjob.h"
#include "inet/qt/download/manager/abstractdownloadsinfoskeeper.h"
#include "inet/qt/download/manager/abstractdownloadsmanager.h"
#include "qt/db/downloads/abstractdownloadssqlserializer.h"
#include "qt/misc/os/qtnetworkonlinestateforcedchecker.h"
#include "threadsignalspy.h"
#include "wwwtestserver.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

struct EngineHome
{
    QTemporaryDir dir;

    EngineHome()
    {
        qputenv("HOME", dir.path().toUtf8());
        qputenv("XDG_CONFIG_HOME", dir.filePath("config").toUtf8());
        qputenv("XDG_DATA_HOME", dir.filePath("data").toUtf8());
        qputenv("XDG_CACHE_HOME", dir.filePath("cache").toUtf8());
    }
    QString downloadsFolder() const { return dir.filePath("Downloads"); }

    // A module folder of the test's own with copies of the build's libraries.
    QString modulesFolder(const QStringList& libraries) const
    {
        const QString folder = dir.filePath("modules");
        QDir().mkpath(folder);
        for (const QString& library : libraries) {
            const QString name = "lib" + library + ".so";
            QFile::copy(qEnvironmentVariable("VLT_BIN_DIR") + "/" + name, folder + "/" + name);
        }
        return folder;
    }
    // The same with the test-only "downloadstorrent" that records its options.
    QString modulesFolderWithRecordingTorrent(const QStringList& libraries) const
    {
        const QString folder = modulesFolder(libraries);
        QFile::copy(qEnvironmentVariable("VLT_TEST_TORRENT_MODULE"), folder + "/libdownloadstorrent.so");
        return folder;
    }
};

// The program's forced online check as a machine without the Internet gives
// it: online, as the program's check says once the services address answers.
class TestOnlineStateChecker : public QtNetworkOnlineStateForcedChecker
{
public:
    bool lastFailureWasHttpError() const override { return false; }
    void check() override
    {
        QMetaObject::invokeMethod(this, [this] { emit result(1); }, Qt::QueuedConnection);
    }
};

inline void useTestOnlineStateChecker(AppEngineHost::Options& options)
{
    options.onlineStateChecker = [](QWeakPointer<AbstractDownloadsModulesTools>, QWeakPointer<AppServerQueryHelper>) {
        return qSharedPointerCast<QtNetworkOnlineStateForcedChecker>(makeTrackedQObject<TestOnlineStateChecker>());
    };
}

inline AppEngineHost::Options engineOptions(const EngineHome& home, const QString& modulesFolder, const QUrl& reports = {})
{
    AppEngineHost::Options options;
    options.programDir = home.dir.filePath("program");
    options.modulesFolder = modulesFolder;
    options.errorsReportUrl = reports;
    useTestOnlineStateChecker(options);
    return options;
}

// Builds a download of the URL through the engine's own creation path and
// starts it once it is added; the id of the new download.
// createdBy 1: asked for by the user, as the user interface's requests are.
// A folder is named in the request as engineget and the user interface name theirs.
inline qint64 addDownload(AppEngineHost& host, const QUrl& url, qint64 jobId, int createdBy = 0,
                          const QString& folder = {})
{
    const auto& e = *host.dmCore()->m_downloadsModule;
    qint64 id = -1;
    ThreadSignalSpy added(e.m_downloadsManager.data(), &AbstractDownloadsManager::added);
    host.runInNetworkThread([&] {
        auto* bna = e.m_buildAndAdd.data();
        QObject::connect(bna, &AbstractDownloadBuildAndAdd::built, bna, [bna, jobId](qint64 job) {
            if (job == jobId)
                bna->add(job, false);
        });
        AbstractNewDownloadsRequestJob job;
        job.id = jobId;
        auto info = QSharedPointer<AbstractDownloadPersistentInfo>::create();
        info->source.url = url;
        info->createdBy = createdBy;
        if (!folder.isEmpty())
            info->destination = {DdtFolder, folder, {}};
        job.request.downloads.append(info);
        bna->create(job);
    });
    if (!QTest::qWaitFor([&] { return !added.isEmpty(); }, 20000))
        return -1;
    id = added.first().first().value<QList<qint64>>().value(0, -1);
    host.runInNetworkThread([&] { e.m_downloadsManager->doDownloadCommand(id, AdcStart); });
    return id;
}

// A web module's record of one created file in a folder with its first bytes counted.
inline AbstractDownloadPersistentInfo oneFileRecord(const QUrl& url, const QString& folder, const QString& name,
                                                   qint64 size, qint64 doneBytes, quint64 flags)
{
    AbstractDownloadPersistentInfo info;
    info.moduleUid = QStringLiteral("downloadsweb");
    info.flags = flags;
    info.source.url = url;
    info.destination.type = DdtFolder;
    info.destination.path = folder;
    AbstractDownloadFileInfo file;
    file.path = name;
    file.size = size;
    file.flags = AbstractDownloadFileInfo::FileCreated;
    file.sections = {AbstractDownloadFileSection{0, doneBytes, doneBytes}};
    info.files = {file};
    return info;
}

inline std::unique_ptr<AppEngineHost> makeEngineHost(const AppEngineHost::Options& options)
{
    auto host = std::make_unique<AppEngineHost>(options);
    if (!host->prepare())
        return nullptr;
    return host;
}

// Writes the records through a first engine run and stops it, as a run's
// last save leaves them; the database file's path.
inline void storeRecords(EngineHome& home, const QList<QPair<qint64, AbstractDownloadPersistentInfo>>& records,
                         QString* databasePath = nullptr)
{
    auto host = makeEngineHost(engineOptions(home, home.modulesFolder({"downloadsweb"})));
    QVERIFY(host);
    if (databasePath)
        *databasePath = host->coreHelper()->dataAccessHelper()->dbFilePath();
    QVERIFY(host->startEngine());
    const auto& e = *host->dmCore()->m_downloadsModule;
    host->runInNetworkThread([&] {
        for (const auto& [id, info] : records)
            e.m_infosKeeper->add(id, info);
        e.m_sqlSerializer->saveAll();
    });
    QVERIFY(host->stopEngine());
}
