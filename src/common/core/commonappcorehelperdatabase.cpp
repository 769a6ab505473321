// The database start-up of CommonAppCoreHelper: open, verify, restore from
// the backup or erase, then the services that live on the database.
#include "commonappcorehelper.h"

#include <QFile>
#include <QPointer>
#include <QThread>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QSysInfo>
#include <optional>
#include <utility>

#include "app/qt/qtqobjectstracker.h"
#include "appcoreconfig.h"
#include "appcoreinitstates.h"
#include "appdataaccesshelper.h"
#include "appdbbackupverify.h"
#include "applocalizationmanager.h"
#include "appmessagedialogs.h"
#include "appmiscdata.h"
#include "appqsettings.h"
#include "appserverqueryhelper.h"
#include "appsettings.h"
#include "appsettingsmanager.h"
#include "appsystemdefaultuseragentmanager.h"
#include "appsystemdefaultwebbrowsermanager.h"
#include "appusersgroupsmanager.h"
#include "appuuidmanager.h"
#include "appversion.h"
#include "dmcoresettings.h"
#include "dmcoresettingskeys.h"
#include "qt/db/blowfishcipher.h"
#include "qt/db/downloads/abstractdownloadssqllinkpasswords.h"
#include "qt/db/multithreadedsqldatabasemanager.h"
#include "qt/db/qtappmiscdatacachedsqltable.h"
#include "qt/db/qtsqldatabasebackupmaker.h"
#include "qt/db/qtsqldatabasebackupmanager.h"
#include "qt/db/qtstoredpasswordsciphers.h"
#include "qt/db/sqldatabasevacuummgr.h"
#include "qtapplogstream.h"

namespace {

const QString kDatabaseDialogTitle = QStringLiteral("Veltrane");

} // namespace

// Loops until a database opens or the run has to end. A failed pass releases the objects, asks the
// user, erases the files on Yes and opens again, which then starts from a new, empty database.
// Every other way out of a failed pass returns false.
bool CommonAppCoreHelper::loadDatabase(bool verifyAndRestore)
{
    OMX_LOG_DEFAULT << "[CommonAppCoreHelper]: loading app database...";
    for (;;) {
        bool failed = false;
        if (openDatabase(verifyAndRestore, failed)) {
            OMX_LOG_DEFAULT << "[CommonAppCoreHelper]: app database is loaded successfully.";
            return true;
        }
        OMX_LOG_DEFAULT << "[CommonAppCoreHelper]: ERROR: failed to load app database";
        // Needed before the retry: openDatabase() takes a set m_databaseManager as already loaded
        // and would report success for the failed one. It also drops this helper's hold on the
        // database before its files are removed. m_dataAccessHelper is not released, so the path
        // can still be asked for below.
        releaseDatabaseObjects();
        const QString path = m_dataAccessHelper->dbFilePath();
        const QString fatal = tr("Fatal error: failed to load the database.");
        // With no file on disk there is nothing to erase, so the user is only told of the failure
        // and the run ends.
        if (!QFileInfo::exists(path)) {
            m_dialogs->ask(AppMessageDialogs::Critical, kDatabaseDialogTitle, fatal, AppMessageDialogs::Ok,
                           AppMessageDialogs::Ok);
            return false;
        }
        const QString question =
                fatal + QLatin1Char('\n') +
                tr("Would you like to erase it (this will clear your downloads list and all %1 data)?")
                        .arg(QStringLiteral("Veltrane"));
        // Abort is the default, so a run whose dialogs are answered with their defaults ends here
        // and never erases the user's data unasked.
        const auto answer = m_dialogs->ask(AppMessageDialogs::Critical, kDatabaseDialogTitle, question,
                                           AppMessageDialogs::Yes | AppMessageDialogs::Abort,
                                           AppMessageDialogs::Abort);
        if (answer != AppMessageDialogs::Yes)
            return false;
        OMX_LOG_DEFAULT << "[CommonAppCoreHelper]: removing app database file...";
        if (!eraseDatabaseFiles()) {
            OMX_LOG_DEFAULT << "[CommonAppCoreHelper]: ERROR: failed to remove app database file";
            m_dialogs->ask(AppMessageDialogs::Critical, kDatabaseDialogTitle, tr("Failed."), AppMessageDialogs::Ok,
                           AppMessageDialogs::Ok);
            return false;
        }
    }
}

// For a database x.db this removes x.db-journal, x.db-wal, x.db-shm and, through the empty suffix,
// x.db itself. The first file that cannot be removed stops the loop with false; files that do not
// exist count as removed.
bool CommonAppCoreHelper::eraseDatabaseFiles()
{
    // A journal or WAL left beside a new file would be replayed into it.
    const QString path = m_dataAccessHelper->dbFilePath();
    // The companions go first: while one stays, the database stays too.
    for (const QString& suffix : {QStringLiteral("-journal"), QStringLiteral("-wal"), QStringLiteral("-shm"), QString()}) {
        // exists() follows links and is false for a link whose target is gone, so isSymLink() is
        // asked too. Otherwise a dangling link would be left behind under the database's name.
        const QFileInfo info(path + suffix);
        if ((info.exists() || info.isSymLink()) && !QFile::remove(info.filePath()))
            return false;
    }
    return true;
}

// Reads the schema through the open connection. count(*) gives one row even for a new database
// without tables, where it is 0, so a missing row means the read failed and not that the file is
// empty.
bool CommonAppCoreHelper::isDatabaseReadable()
{
    // Opening never reads the file; a file that is not SQLite shows itself
    // at the first read of its schema.
    auto [query, prepared] = m_databaseManager->createQuery(QStringLiteral("SELECT count(*) FROM sqlite_master"));
    return prepared && query.exec() && query.next();
}

// Tries the backup until a restore succeeds, no backup is left or the user gives up. True only
// after a successful restore; the caller then opens the database.
bool CommonAppCoreHelper::restoreDatabase()
{
    OMX_LOG_DEFAULT << "WARNING: database is corrupt. Attempting to restore it from backup...";
    for (;;) {
        if (m_backupManager->restoreFromBackup()) {
            OMX_LOG_DEFAULT << "Database restore SUCCEEDED";
            return true;
        }
        OMX_LOG_DEFAULT << "Database restore FAILED";
        // Asked after each failed attempt, since offering Retry makes no sense without a backup to
        // retry with.
        if (!m_backupManager->hasBackup())
            return false;
        const QString text =
                tr("The list of downloads is damaged.\n%1 has failed to restore it from backup.\nPlease close all "
                   "your web browsers and try again.")
                        .arg(QStringLiteral("Veltrane"));
        // Abort is the default, so a start without a display cannot loop.
        const auto answer = m_dialogs->ask(AppMessageDialogs::Warning, kDatabaseDialogTitle, text,
                                           AppMessageDialogs::Abort | AppMessageDialogs::Retry,
                                           AppMessageDialogs::Abort);
        if (answer == AppMessageDialogs::Abort)
            return false;
    }
}

// Works in a fixed order: check and restore, open, make the services, import old values, move link
// passwords, then the version bookkeeping. On false the members made so far stay set, so
// releaseDatabaseObjects() must run before another attempt.
bool CommonAppCoreHelper::openDatabase(bool verifyAndRestore, bool& failed)
{
    failed = false;
    // A set manager means an earlier call has done the work; the services are not made a second
    // time.
    if (m_databaseManager)
        return true;
    m_databaseManager = m_dataAccessHelper->databaseManager();

    // Without verification m_backupManager stays null, which the later steps test for, and
    // m_quickCheckDeferred stays false, so checkDatabaseLater() does nothing.
    if (verifyAndRestore) {
        m_backupManager = makeTrackedQObject<QtSqlDatabaseBackupManager>(
                m_qsettings, m_databaseManager,
                QDir(m_config->localDataDir().filePath(QStringLiteral("backup/db"))).absolutePath(),
                QSharedPointer<AppDbBackupVerify>::create());
        // A late check's damage is looked for before anything reads the file.
        const bool checkNow = !m_deferQuickCheck || m_qsettings->dbCheckAtNextStart();
        // The full check runs unless it was deferred and the last run left no damage mark. With
        // deferral on and no mark, only readability is tested; with deferral on and the mark set,
        // the full check runs now. A file that is not even readable is not deferred but goes
        // straight to the restore below.
        const bool intact = checkNow ? m_backupManager->isDatabaseIntact() : m_backupManager->isDatabaseReadable();
        m_quickCheckDeferred = !checkNow && intact;
        if (checkNow && m_qsettings->dbCheckAtNextStart()) {
            // That run counted the damage.
            m_damageCounted = true;
            // The mark is used up by this full check, whatever it found, so the next start may
            // defer again.
            m_qsettings->setDbCheckAtNextStart(false);
            m_qsettings->sync();
        }
        if (intact) {
            // A copy of a damaged file fails its own check and is not kept.
            m_backupManager->startDailyBackupIfRequired();
        } else {
            // m_damageCounted is not reset for the helper's lifetime, so loadDatabase() going
            // round again, or a late check in the same run, does not count damage twice.
            if (!m_damageCounted) {
                m_damageCounted = true;
                m_qsettings->increaseDbDamageCount();
                m_qsettings->sync();
            }
            // A failure here brings loadDatabase() to its question about erasing the file. A
            // successful restore falls through to the opening below, which tests the restored file
            // again.
            if (!m_backupManager->hasBackup() || !restoreDatabase()) {
                failed = true;
                return false;
            }
        }
    }

    // The manager may already be open from the check above, so it is opened only when needed. The
    // schema read runs in both cases, and without verification it is the only test the file gets.
    if ((!m_databaseManager->isOpen() && !m_databaseManager->openDatabase()) || !isDatabaseReadable()) {
        failed = true;
        return false;
    }

    // A file made by this run: its first tables and values in one commit, not four syncs each.
    // Other threads' writes wait on the lock, not on SQLite's busy timeout.
    std::optional<SqlDatabaseWriteLocker> batchLock;
    if (m_databaseManager->isNewFile())
        batchLock.emplace(m_databaseManager.data());
    // The lock is taken before the transaction begins. For an existing file, or when transaction()
    // fails, `batched` is false, the writes below are not grouped and the commit at the end is
    // skipped.
    const bool batched = batchLock && m_databaseManager->database().transaction();
    m_miscDataTable = QSharedPointer<QtAppMiscDataCachedSqlTable>::create(m_databaseManager);
    // A failure here does not stop the start: it is recorded in the init states and the services
    // are still made on the table.
    if (m_miscDataTable->failed)
        m_initStates->setDbInitState(QStringLiteral("failed to init misc data table: ") +
                                     m_miscDataTable->lastError().text());
    m_vacuumManager = makeTrackedQObject<SqlDatabaseVacuumMgr>(m_databaseManager, m_miscDataTable);
    // The stored remote-control secrets decipher with the key the settings hold.
    m_settingsManager = m_dataAccessHelper->settingsManager();
    m_miscData = QSharedPointer<AppMiscData>::create(
        m_miscDataTable, m_settingsManager ? QtStoredPasswordsCiphers::createCipher(
                                                 m_settingsManager.data(),
                                                 QtStoredPasswordsCiphers::remoteControlConnectionsCipherKey)
                                           : QSharedPointer<BlowfishCipher>());
    m_uuidManager = makeTrackedQObject<AppUuidManager>(m_qsettings, m_miscData, m_initStates, m_dataAccessHelper,
                                                       m_databaseManager);
    m_serverQueryHelper = QSharedPointer<AppServerQueryHelper>::create(m_settingsManager, m_miscData, m_qsettings,
                                                                       m_initStates, m_uuidManager);
    if (m_localizationManager)
        m_serverQueryHelper->setLocalizationManager(m_localizationManager);

    // Needs the settings, misc data and UUID managers made above, as it writes through all three.
    // It must also precede performVersionAndMachineBookkeeping(), which reads the last version run
    // that this import may store. If the old settings name version A and this is B, A is imported
    // first and then becomes the previous version.
    importLegacyValuesIntoDatabase();
    // Before anything reads or stores a link's password: the key the settings hold.
    QtStoredPasswordsCiphers::setProcessCipher(
        QtStoredPasswordsCiphers::networkPasswordsCipherKey,
        QtStoredPasswordsCiphers::createCipher(m_settingsManager.data(), QtStoredPasswordsCiphers::networkPasswordsCipherKey));
    moveLinkPasswordsOutOfStoredUrls();

    m_systemDefaultUserAgentManager = makeTrackedQObject<AppSystemDefaultUserAgentManager>(m_miscData);
    OMX_LOG_DEFAULT << "[CommonAppCoreHelper]: system default user agent: "
                    << m_systemDefaultUserAgentManager->userAgent();
    m_systemDefaultWebBrowserManager = makeTrackedQObject<AppSystemDefaultWebBrowserManager>(m_miscData);
    m_usersGroupsManager = makeTrackedQObject<AppUsersGroupsManager>(m_miscData);

    performVersionAndMachineBookkeeping();
    // A failed commit is only logged; the services exist and the start goes on.
    if (batched && !m_databaseManager->database().commit())
        OMX_LOG_DEFAULT << "[CommonAppCoreHelper]: ERROR: the first values were not stored: "
                        << m_databaseManager->database().lastError().text();
    // Released only after the commit, so a writer waiting in another thread does not run into the
    // open transaction.
    batchLock.reset();
    return true;
}

// Handles the live database first and then the backup copies. The done mark is stored only when
// all of them succeeded; otherwise the next start goes through them again.
void CommonAppCoreHelper::moveLinkPasswordsOutOfStoredUrls()
{
    if (m_miscData->linkPasswordsMovedOutOfUrls())
        return;
    int moved = 0;
    // A file made by this run holds no links from earlier runs, and openDatabase() already holds
    // the write lock for it. Its backups are still gone through below, since they may come from an
    // erased database.
    if (!m_databaseManager->isNewFile()) {
        SqlDatabaseWriteLocker lock(m_databaseManager.data());
        moved = AbstractDownloadsSqlLinkPasswords::moveOutOfUrls(m_databaseManager->database());
    }
    // A negative count means failure. The backups are left alone and the mark stays unset, so the
    // whole move is tried again.
    if (moved < 0) {
        OMX_LOG_DEFAULT << "[CommonAppCoreHelper]: ERROR: the passwords of stored links stay in their addresses "
                           "until the next start";
        return;
    }
    // A program that keeps no backups (the importer) leaves their copies to the next one that does.
    bool copiesDone = bool(m_backupManager);
    if (m_backupManager) {
        // The copies were made of the same rows; a day's copy may be on its way.
        QtSqlDatabaseBackupMaker* backups = m_backupManager->maker();
        backups->waitForPending();
        for (const QString& copy : {backups->newerPath(), backups->olderPath(), backups->dailyPath(),
                                    backups->stagedDailyPath()}) {
            const int movedInCopy = AbstractDownloadsSqlLinkPasswords::moveOutOfUrlsInFile(copy);
            // One failed copy withholds the mark but does not stop the others, and its negative
            // result is not added. With 5 moved in the database and 3, -1, 0 and 2 in the copies,
            // `moved` ends as 10 and copiesDone as false.
            copiesDone = copiesDone && movedInCopy >= 0;
            moved += std::max(movedInCopy, 0);
        }
    }
    if (moved > 0)
        OMX_LOG_DEFAULT << "[CommonAppCoreHelper]: moved the passwords of " << moved
                        << " stored links out of their addresses";
    if (copiesDone)
        m_miscData->setLinkPasswordsMovedOutOfUrls(true);
}

// Starts the check that openDatabase() put off and returns at once; the result comes back through
// the event loop of the helper's thread.
void CommonAppCoreHelper::checkDatabaseLater(std::function<void()> restart)
{
    // The exchange clears the flag as it reads it, so one opening leads to at most one late check.
    // The thread pointer stays set after the thread ends, until releaseDatabaseObjects() deletes
    // it.
    if (!std::exchange(m_quickCheckDeferred, false) || !m_databaseManager || m_quickCheckThread)
        return;
    OMX_LOG_DEFAULT << "[CommonAppCoreHelper]: checking the database...";
    QPointer<CommonAppCoreHelper> self(this);
    // Its own connection: the thread's, dropped when the thread ends.
    m_quickCheckThread = QThread::create([db = m_databaseManager, self, restart = std::move(restart)] {
        const bool damaged = db->checkIntegrity();
        // Queued to the helper's own thread, because the handler shows a dialog and changes
        // members that the checking thread must not touch.
        QMetaObject::invokeMethod(self, [self, damaged, restart] {
            if (!self)
                return;
            OMX_LOG_DEFAULT << "[CommonAppCoreHelper]: the database's check found it "
                            << (damaged ? "damaged" : "intact");
            if (damaged)
                self->onLateCheckFoundDamage(restart);
        }, Qt::QueuedConnection);
    });
    m_quickCheckThread->setObjectName(QStringLiteral("Database check"));
    m_quickCheckThread->start(QThread::LowPriority);
}

// Leaves the open database as it is and only prepares the next start, whose openDatabase() sees
// the mark, checks in full and restores.
void CommonAppCoreHelper::onLateCheckFoundDamage(const std::function<void()>& restart)
{
    if (!m_damageCounted) {
        m_damageCounted = true;
        m_qsettings->increaseDbDamageCount();
    }
    // Stored before the dialog opens, so the next start checks the file even if the program ends
    // before the user answers.
    m_qsettings->setDbCheckAtNextStart(true);
    m_qsettings->sync();
    // The queued result can arrive after releaseDatabaseObjects() has dropped the backup manager,
    // so it may be null here.
    const bool backup = m_backupManager && m_backupManager->hasBackup();
    const QString text =
            (backup ? tr("The list of downloads is damaged.\n%1 will restore it from backup when it starts again.")
                    : tr("The list of downloads is damaged.\n%1 will try to repair it when it starts again."))
                    .arg(QStringLiteral("Veltrane")) +
            QLatin1Char('\n') + tr("Restart now?");
    // No is the default, so a start without a display goes on.
    const auto answer = m_dialogs->ask(AppMessageDialogs::Warning, kDatabaseDialogTitle, text,
                                       AppMessageDialogs::Yes | AppMessageDialogs::No, AppMessageDialogs::No);
    if (answer == AppMessageDialogs::Yes && restart)
        restart();
}

// Two one-time imports from the old settings, each with its own mark in the database, so one can
// be done while the other is still due.
void CommonAppCoreHelper::importLegacyValuesIntoDatabase()
{
    if (!m_miscData->appLegacyQSettingsImported()) {
        // An empty old UUID is taken to mean there are no old values, and none of the others is
        // copied. The mark below is set all the same, so the test is not repeated.
        if (!m_qsettings->legacyUuid().isEmpty()) {
            m_uuidManager->importUuid(m_qsettings->legacyUuid());
            m_settingsManager->setValue(AppSettings::settingName(AppSettings::LocaleName),
                                        m_qsettings->legacyLocaleName());
            m_miscData->setDevicePixelRatio(m_qsettings->legacyDevicePixelRatio());
            m_miscData->setLastVersionRun(m_qsettings->legacyLastVersionRun());
            m_miscData->setDontRequestAppReview(m_qsettings->legacyDontRequestAppReview());
            m_miscData->setLastAppReviewRequestTime(m_qsettings->legacyLastAppReviewRequestTime());
            m_miscData->setThisVersionTasksPerformed(m_qsettings->legacyThisVersionTasksPerformed());
            // Only a true value is carried over; otherwise the stored state stays as it is.
            if (m_qsettings->legacyAutorunRegisteredOnce())
                m_miscData->setAppInstalled(true);
            m_miscData->setPostInstUrlOpened(m_qsettings->legacyPostInstUrlOpened());
        }
        m_miscData->setAppLegacyQSettingsImported(true);
    }
    if (!m_miscData->appLegacyScheduleImported()) {
        const QString schedule = m_qsettings->importedLegacySchedule();
        // An empty schedule is not written, so it cannot replace one already in the settings.
        if (!schedule.isEmpty())
            m_settingsManager->setValue(DmCoreSettingsKeys::name(DmCoreSettings::ScheduleForNewDownloads), schedule);
        m_miscData->setAppLegacyScheduleImported(true);
    }
}

// Resets the count of tasks performed when either the program's version or the machine differs
// from the last run, so the count covers this version on this computer only. The previous version
// changes only with the version.
void CommonAppCoreHelper::performVersionAndMachineBookkeeping()
{
    const QString version = appVersionString();
    const QString lastVersion = m_miscData->lastVersionRun();
    if (lastVersion != version) {
        m_miscData->setThisVersionTasksPerformed(0);
        m_miscData->setPreviousVersionRun(lastVersion);
        m_miscData->setLastVersionRun(version);
    }
    const QByteArray machineId = QSysInfo::machineUniqueId();
    if (machineId != m_miscData->lastMachineUniqueId()) {
        m_miscData->setThisVersionTasksPerformed(0);
        m_miscData->setLastMachineUniqueId(machineId);
    }
}

// Drops this helper's references to everything openDatabase() made, with the database manager last
// because the others work through it. Its null pointer is what lets openDatabase() do its work
// again.
void CommonAppCoreHelper::releaseDatabaseObjects()
{
    // The check's connection goes before the database's objects.
    if (m_quickCheckThread) {
        // Waits for a running check to finish, which can take as long as the check itself; a
        // QThread must not be deleted while it runs.
        m_quickCheckThread->wait();
        delete std::exchange(m_quickCheckThread, nullptr);
    }
    m_quickCheckDeferred = false;
    m_usersGroupsManager.reset();
    m_serverQueryHelper.reset();
    m_settingsManager.reset();
    m_vacuumManager.reset();
    m_systemDefaultWebBrowserManager.reset();
    m_systemDefaultUserAgentManager.reset();
    m_miscData.reset();
    m_uuidManager.reset();
    m_miscDataTable.reset();
    m_backupManager.reset();
    m_databaseManager.reset();
}
