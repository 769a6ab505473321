/*
 * Runs a whole engine over a temporary home for each test and checks the disk tasks beside it:
 * conversions, renames, virus scans, the storage refresh and the missing-files tracker. A shell
 * script stands in for ffmpeg and another for the scanner, and each can be held running by a gate
 * file, so a test decides when the outside program ends. Finished downloads are either put
 * straight into the records or fetched from a local server. The work runs in the engine's threads,
 * so the tests hand calls over to those threads and then poll, or record events in directly
 * connected handlers whose data a mutex or semaphore guards.
 */
#include <QFile>
#include <QMutex>
#include <QSemaphore>
#include <QSignalSpy>
#include <QThread>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTest>

#include "appdataaccesshelper.h"
#include "appnetworkcore.h"
#include "appsettingsmanager.h"
#include "commonappcorehelper.h"
#include "disktasks/dmcoremiscdisktasksmodule.h"
#include "disktasks/dmcoremiscdisktaskssettingsapply.h"
#include "dmcoresettings.h"
#include "dmcoresettingskeys.h"
#include "engine/dmcoredownloadsmodule.h"
#include "engine/dmcoremodule.h"
#include "enginehostrun.h"
#include "inet/qt/download/abstractdownloadbuildandadd.h"
#include "inet/qt/download/abstractnewdownloadsrequestjob.h"
#include "inet/qt/download/manager/abstractdownloadsinfoskeeper.h"
#include "inet/qt/download/manager/abstractdownloadsmanager.h"
#include "inet/qt/download/manager/abstractdownloadsruntimeinfoskeeper.h"
#include "inet/qt/download/services/abstractdownloadfilesffmpegconverter.h"
#include "inet/qt/download/services/abstractdownloadfilestomp4converter.h"
#include "inet/qt/download/services/abstractdownloadsmissingfilestracker.h"
#include "inet/qt/download/services/abstractdownloadsrenamefilesmanager.h"
#include "qt/misc/qtmountedstoragesrefresher.h"
#include "qt/misc/qteasyfilesystemwatcher.h"
#include "qt/misc/shutdown/qtappautoshutdownpreventcompositeobject.h"
#include "wwwtestserver.h"

namespace {

// An ffmpeg of the test's: "-version" answers, a conversion writes its mp3 or
// mp4 output at once, or, while the file "wait" exists beside it, only once it
// is gone; other calls (a preview's probe of a video) write nothing.
void writeFakeFfmpeg(const QString& folder)
{
    QDir().mkpath(folder);
    QFile script(folder + "/ffmpeg");
    QVERIFY(script.open(QIODevice::WriteOnly));
    // The last argument is taken as the output file: with five arguments the eval line becomes
    // out=${5}. The loop sits before the write, so a conversion ended while "wait" exists leaves
    // no output behind. The text "converted" is 9 bytes long, the size that
    // conversionReachesConvertedFilesRecords expects.
    script.write("#!/bin/sh\n"
                 "d=$(dirname \"$0\")\n"
                 "if [ \"$1\" = -version ]; then echo 'ffmpeg version 5.1.4 --enable-libmp3lame'; exit 0; fi\n"
                 "eval \"out=\\${$#}\"\n"
                 "while [ -e \"$d/wait\" ]; do sleep 0.02; done\n"
                 "case \"$out\" in *.mp3|*.mp4) printf converted > \"$out\";; esac\n");
    script.close();
    // The engine starts the script as a program, which needs the execute bit that a newly written
    // file lacks.
    script.setPermissions(script.permissions() | QFile::ExeOwner);
}

// A finished download of one video file, as the savers keep it.
qint64 addFinishedVideo(AppEngineHost& host, const QString& folder)
{
    QDir().mkpath(folder);
    QFile file(folder + "/clip.mkv");
    if (!file.open(QIODevice::WriteOnly))
        return -1;
    // The 1000 bytes on the disk, the record's size and its one section have to agree, so that the
    // record describes a complete file.
    file.write(QByteArray(1000, 'v'));
    file.close();
    AbstractDownloadPersistentInfo info;
    info.moduleUid = "downloadsweb";
    info.createdBy = 1;
    info.flags = AbstractDownloadPersistentInfo::FlagFinalDownload | AbstractDownloadPersistentInfo::FlagFinished;
    info.destination = {DdtFolder, folder, {}};
    AbstractDownloadFileInfo video;
    video.path = "clip.mkv";
    video.flags = AbstractDownloadFileInfo::FileCreated;
    video.size = 1000;
    video.details.edit().type = VideoFile;
    video.sections = {{0, 1000, 1000}};
    info.files = {video};
    // Takes an id from the engine's own counter, so later downloads cannot get the same one: a
    // counter at 12 gives 12 here and stands at 13 afterwards.
    const qint64 id = host.networkCore()->m_nextDownloadId->fetch_add(1);
    // The lambda refers to locals of this function, so the call has to be over before the function
    // returns. The record is therefore in the keeper by the time the caller gets the id.
    host.runInNetworkThread([&] { host.dmCore()->m_downloadsModule->m_infosKeeper->add(id, info); });
    return id;
}

struct DiskTasksRun
{
    EngineHome home;
    // Declared after the home so that it is destroyed first: members go in reverse order, and the
    // engine's database and files lie in the home's temporary folder.
    std::unique_ptr<AppEngineHost> host;

    DiskTasksRun()
    {
        const auto options = engineOptions(home, home.modulesFolder({"downloadsweb"}));
        // The script has to be in the program folder before the engine starts, because the engine
        // is to find it there as its ffmpeg.
        writeFakeFfmpeg(options.programDir);
        host = makeEngineHost(options);
    }
    // False as well when the constructor got no host because its preparation failed.
    bool start() { return host && host->startEngine(); }
    DmCoreMiscDiskTasksModule& disk() const { return *host->dmCore()->m_miscDiskTasksModule; }
    // Opens or closes the gate that the ffmpeg script polls beside itself. The gate must exist
    // before a conversion is asked for, or the script may finish before a test has seen it
    // running.
    void holdConversions(bool hold)
    {
        const QString gate = home.dir.filePath("program/wait");
        // Opening for writing creates the empty file and the temporary closes it at once; only its
        // existence counts.
        if (hold)
            QFile(gate).open(QIODevice::WriteOnly);
        else
            QFile::remove(gate);
    }
    void convertToMp4(qint64 id, const QString& folder)
    {
        auto* mp4 = disk().m_mp4Converter.data();
        // The call is queued when the converter lives in another thread, so this may return before
        // the conversion starts. The id and folder are captured by value because they have to
        // outlive this function's arguments.
        QMetaObject::invokeMethod(mp4, [mp4, id, folder] { mp4->convert(id, {}, folder); });
    }
};

// A value read in the thread of the object that changes it.
template <typename Read>
auto readInThreadOf(QObject* object, Read read)
{
    decltype(read()) value{};
    // A blocking queued call to the current thread would deadlock, hence the direct one there.
    // Both kinds return only after the lambda has run, which is what lets it write to the local
    // value by reference.
    QMetaObject::invokeMethod(object, [&] { value = read(); },
                              object->thread() == QThread::currentThread() ? Qt::DirectConnection
                                                                           : Qt::BlockingQueuedConnection);
    return value;
}

} // namespace

class TstDmCoreDiskTasks : public QObject
{
    Q_OBJECT
private slots:
    void stopAbortsRunningConversion();
    void stopWaitsForRename();
    void conversionReachesConvertedFilesRecords();
    void periodicRefreshWhileDownloadsRun();
    void finishedDownloadIsScanned();
    void vanishedFilesAreNoticed();
};

void TstDmCoreDiskTasks::stopAbortsRunningConversion()
{
    DiskTasksRun run;
    QVERIFY(run.start());
    const qint64 id = addFinishedVideo(*run.host, run.home.dir.filePath("files"));
    // Nothing lifts this gate during the test. The script would loop forever, so the engine can
    // stop only by ending it.
    run.holdConversions(true);
    run.convertToMp4(id, run.home.dir.filePath("out"));
    // Not held here: the stop must be what releases it.
    const QWeakPointer<AbstractDownloadFilesFfmpegConverter> converter = run.disk().m_ffmpegConverter;
    QTRY_VERIFY(converter.toStrongRef()->isRunning());
    // While ffmpeg runs, the composite holds off an automatic shutdown.
    QTRY_VERIFY(run.disk().m_autoShutdownPreventer->preventsAutoShutdown());

    // The converter's end hands its lockers' helpers to the Network thread,
    // which may end right after the stop is told: it is gone by then.
    QList<bool> runningAtEnd;
    QList<bool> goneAtEnd;
    // The engine's own handlers of the stop come first and may end the wait
    // below before this one has run on the module's thread.
    QSemaphore told;
    // A direct connection runs the handler in the emitting thread at the very moment the stop is
    // announced. A queued one would sample the converter later and could miss that it was still
    // alive.
    connect(&run.disk(), &QtAbstractModule::initializeRunning, &run.disk(),
            [&runningAtEnd, &goneAtEnd, &told, converter](bool running, bool initializing) {
                if (running || initializing)
                    return;
                const auto alive = converter.toStrongRef();
                // False both for an idle converter and for one already destroyed; the second list
                // tells the two apart.
                runningAtEnd.append(alive && alive->isRunning());
                goneAtEnd.append(!alive);
                told.release();
            },
            Qt::DirectConnection);
    ThreadSignalSpy finished(converter.toStrongRef().data(), &AbstractDownloadFilesFfmpegConverter::taskFinished);
    QVERIFY(run.host->stopEngine());
    // Also orders the threads: the lists are written before the release, so they can be read here
    // without a lock once the semaphore is acquired.
    QVERIFY(told.tryAcquire(1, 10000));
    QCOMPARE(runningAtEnd, QList<bool> {false});
    QCOMPARE(goneAtEnd, QList<bool> {true});
    QTRY_COMPARE(finished.count(), 1);
    // The script was still waiting at its gate when it was ended, so it did not reach the line
    // that writes the output.
    QVERIFY(!QFile::exists(run.home.dir.filePath("out/clip.mp4")));
}

// Both handlers append to one list, in whatever thread they are called, and the order of its
// entries is the proof: the rename has to be reported before the module reports itself stopped.
void TstDmCoreDiskTasks::stopWaitsForRename()
{
    DiskTasksRun run;
    QVERIFY(run.start());
    const QString folder = run.home.dir.filePath("files");
    const qint64 id = addFinishedVideo(*run.host, folder);
    QMutex mutex;
    QStringList events;
    auto* renamer = run.disk().m_renameFilesManager.data();
    connect(renamer, &AbstractDownloadsRenameFilesManager::finished, renamer,
            [&](qint64, AbstractError error) {
                QMutexLocker lock(&mutex);
                events.append(error.isError() ? "rename failed" : "renamed");
            },
            Qt::DirectConnection);
    connect(&run.disk(), &QtAbstractModule::initializeRunning, &run.disk(),
            [&](bool running, bool initializing) {
                QMutexLocker lock(&mutex);
                if (!running && !initializing)
                    events.append("stopped");
            },
            Qt::DirectConnection);
    // The rename is queued in the disk tasks' thread before the stop reaches it.
    QMetaObject::invokeMethod(renamer, [renamer, id] { renamer->renameFile(id, 0, "renamed.mkv"); });
    QVERIFY(run.host->stopEngine());
    // The engine hears of the stop before this test's handler does.
    QTRY_VERIFY([&] {
        // The lock is taken anew for each poll and released between polls; held across the whole
        // wait, it would keep the handler from adding the entry waited for.
        QMutexLocker lock(&mutex);
        return events.contains("stopped");
    }());
    QMutexLocker lock(&mutex);
    // A rename dropped by the stop would leave "stopped" alone, a failed one would read "rename
    // failed", and a late one would turn the order round.
    QCOMPARE(events, (QStringList {"renamed", "stopped"}));
    QVERIFY(QFile::exists(folder + "/renamed.mkv"));
}

void TstDmCoreDiskTasks::conversionReachesConvertedFilesRecords()
{
    DiskTasksRun run;
    QVERIFY(run.start());
    // Asked for while the host exists, because the file is read only after the host is gone.
    const QString databasePath = run.host->coreHelper()->dataAccessHelper()->dbFilePath();
    const qint64 id = addFinishedVideo(*run.host, run.home.dir.filePath("files"));
    ThreadSignalSpy finished(run.disk().m_ffmpegConverter.data(), &AbstractDownloadFilesFfmpegConverter::taskFinished);
    run.convertToMp4(id, run.home.dir.filePath("out"));
    QTRY_COMPARE(finished.count(), 1);
    QCOMPARE(QFile(run.home.dir.filePath("out/clip.mp4")).size(), qint64(9));
    QVERIFY(run.host->stopEngine());
    // Destroys the host first, so that the test's own connection reads what the finished run left
    // in the file.
    run.host.reset();

    int rows = 0;
    {
        // The connection and the query live in an inner scope because Qt wants no object using a
        // connection left when removeDatabase is called on its name.
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "tst_dmcoredisktasks");
        db.setDatabaseName(databasePath);
        QVERIFY(db.open());
        QSqlQuery query(db);
        // A COUNT query gives one row even when nothing matches, so next() succeeds either way and
        // only the number tells whether the conversion reached the record.
        QVERIFY(query.exec(QString("SELECT COUNT(*) FROM downloads2 WHERE id=%1 AND mp4 IS NOT NULL").arg(id)));
        QVERIFY(query.next());
        rows = query.value(0).toInt();
    }
    QSqlDatabase::removeDatabase("tst_dmcoredisktasks");
    QCOMPARE(rows, 1);
}

void TstDmCoreDiskTasks::periodicRefreshWhileDownloadsRun()
{
    DiskTasksRun run;
    WwwTestServer server;
    server.serveFile("/slow.bin", QByteArray(1024 * 1024, 's'), 4096);
    QVERIFY(run.start());
    const auto refresher = run.host->coreHelper()->storagesRefresher();
    // The starting point: with no download running, the periodic refresh has to be off, or the
    // checks below would prove nothing.
    QTRY_VERIFY(!refresher->isPeriodicRefreshActive());

    const auto& e = *run.host->dmCore()->m_downloadsModule;
    const qint64 id = addDownload(*run.host, QUrl(server.url("/slow.bin")), 1);
    QVERIFY(id > 0);
    if (refresher->followsMountEvents()) {
        // The kernel tells of every mount: a running download needs no poll.
        QTRY_VERIFY_WITH_TIMEOUT(e.m_infosKeeper->info(id).bytesDownloaded(false) > 0, 20000);
        QVERIFY(!refresher->isPeriodicRefreshActive());
    } else {
        QTRY_VERIFY_WITH_TIMEOUT(refresher->isPeriodicRefreshActive(), 20000);
    }
    // Both low bits have to be set, as they are on a finished download: flags of 0x1 give 0x1 here
    // and the wait goes on.
    QTRY_VERIFY_WITH_TIMEOUT((e.m_infosKeeper->info(id).flags & 0x3) == 0x3, 30000);
    QTRY_VERIFY(!refresher->isPeriodicRefreshActive());
    QVERIFY(run.host->stopEngine());
}

// The user's scanner writes what it was given and runs while its gate exists;
// the automatic check starts it on the finished download, and while it runs
// the disk tasks hold off an automatic shutdown.
void TstDmCoreDiskTasks::finishedDownloadIsScanned()
{
    DiskTasksRun run;
    WwwTestServer server;
    server.serveFile("/f.bin", QByteArray(4096, 'f'));
    const QString bin = run.home.dir.filePath("scanner");
    QDir().mkpath(bin);
    QFile script(bin + "/scan");
    QVERIFY(script.open(QIODevice::WriteOnly));
    script.write("#!/bin/sh\nd=$(dirname \"$0\")\nprintf '%s\\n' \"$@\" >> \"$d/scanned\"\n"
                 "while [ -e \"$d/gate\" ]; do sleep 0.02; done\n");
    script.close();
    script.setPermissions(script.permissions() | QFile::ExeOwner);
    // Made before the engine starts, so the scanner keeps running from its launch until the test
    // removes the gate.
    QFile(bin + "/gate").open(QIODevice::WriteOnly);
    QVERIFY(run.start());
    const auto settings = run.host->coreHelper()->settingsManager();
    settings->setValues({{DmCoreSettingsKeys::name(DmCoreSettings::AntivirusPath), bin + "/scan"},
                         {DmCoreSettingsKeys::name(DmCoreSettings::AntivirusArgs), "--file %path%"},
                         {DmCoreSettingsKeys::name(DmCoreSettings::AutoLaunchAntivirusForFinishedDownloads), "1"}});
    const auto apply = run.disk().m_settingsApply;
    // The settings reach the applier in its own thread some time after they are set. A download
    // finishing before that would not be scanned, so the test waits first.
    QTRY_VERIFY(readInThreadOf(apply.data(), [&] { return apply->isAutomaticCheckEnabled(); }));
    QVERIFY(!run.disk().m_autoShutdownPreventer->preventsAutoShutdown());

    const qint64 id = addDownload(*run.host, QUrl(server.url("/f.bin")), 1, 1);
    QVERIFY(id > 0);
    const auto& e = *run.host->dmCore()->m_downloadsModule;
    QTRY_VERIFY_WITH_TIMEOUT((e.m_infosKeeper->info(id).flags & 0x3) == 0x3, 20000);
    const QString path = e.m_infosKeeper->info(id).filePath(0, true);
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(bin + "/scanned"), 20000);
    QTRY_VERIFY(run.disk().m_autoShutdownPreventer->preventsAutoShutdown());
    QFile::remove(bin + "/gate");
    QTRY_VERIFY_WITH_TIMEOUT(!run.disk().m_autoShutdownPreventer->preventsAutoShutdown(), 20000);
    QFile scanned(bin + "/scanned");
    QVERIFY(scanned.open(QIODevice::ReadOnly));
    // Compares the whole file: the arguments are split at the space, %path% is replaced by the
    // file's path, and a second launch before this point would show as extra lines.
    QCOMPARE(QString::fromUtf8(scanned.readAll()).split('\n', Qt::SkipEmptyParts), (QStringList {"--file", path}));
    QVERIFY(run.host->stopEngine());
}

// The missing-files tracker looks at a finished download as it is added,
// notices through the watch on its folder when its one file is gone, and,
// asked from the main thread, sees it back.
void TstDmCoreDiskTasks::vanishedFilesAreNoticed()
{
    DiskTasksRun run;
    QVERIFY(run.start());
    const QString folder = run.home.dir.filePath("files");
    const qint64 id = addFinishedVideo(*run.host, folder);
    QVERIFY(id > 0);
    const auto runTime = run.host->dmCore()->m_downloadsModule->m_runTimeInfosKeeper;
    constexpr quint64 checked = AbstractDownloadRunTimeInfo::AllFilesMissingCheckPerformed;
    constexpr quint64 missing = AbstractDownloadRunTimeInfo::MissingAllFiles;
    // Three states matter: 0 before the tracker has looked, "checked" alone when the file is
    // there, and both bits when it is gone.
    const auto bits = [&] { return runTime->info(id).flags & (checked | missing); };
    QTRY_COMPARE_WITH_TIMEOUT(bits(), checked, 10000);

    // Only the watch on its folder can tell the tracker of this.
    const auto watcher = run.host->coreHelper()->fileSystemWatcher();
    const auto watching = [&] {
        const auto paths = watcher->watchedPaths();
        return std::any_of(paths.cbegin(), paths.cend(),
                           [&](const QtEasyFileSystemWatcher::WatchedPath& w) { return w.path == folder && w.watching; });
    };
    // The folder must be under watch before the file is removed, because a removal ahead of it
    // would raise no event.
    QTRY_VERIFY(watching());
    QVERIFY(QFile::remove(folder + "/clip.mkv"));
    QTRY_COMPARE_WITH_TIMEOUT(bits(), checked | missing, 10000);
    QFile back(folder + "/clip.mkv");
    QVERIFY(back.open(QIODevice::WriteOnly));
    back.write(QByteArray(1000, 'v'));
    back.close();
    // The file's return is not left to the watch here: the tracker is asked outright to look at
    // this id again.
    run.disk().m_missingFilesTracker->checkIds({id});
    QTRY_COMPARE_WITH_TIMEOUT(bits(), checked, 10000);
    QVERIFY(run.host->stopEngine());
}

// Gives the tests a QCoreApplication without a user interface. Its event loop is what the polling
// macros spin, and queued calls to the main thread depend on it.
QTEST_GUILESS_MAIN(TstDmCoreDiskTasks)
#include "tst_dmcoredisktasks.moc"
