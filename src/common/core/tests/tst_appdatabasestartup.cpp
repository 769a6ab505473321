/*
 * Drives the start-up of the application's database against real files and checks what each run
 * leaves on disk, in the log, in the recorded questions and in the stored counters. Each test gets
 * a new temporary home and a new dialog recorder, and one helper object stands for one run of the
 * program, so a second helper in the same test plays the next run. Runs hand state to each other
 * through the files in that home, while the shared recorder keeps adding questions across them.
 * Where a test alters a file between runs, the earlier helper is first destroyed by its block or
 * releases its database objects.
 */
#include <QtTest>
#include <QSqlDatabase>
#include <QSqlQuery>
#include "coretestdialogs.h"
#include "coretesthome.h"
#include "testlogcapture.h"

#include "appmiscdata.h"
#include "appqsettings.h"
#include "appversion.h"
#include "commonappcorehelper.h"
#include "inet/qt/download/abstractdownloadlinkpassword.h"
#include "inet/qt/download/abstractdownloadsourceinfo.h"
#include "qt/db/downloads/sqlstreamblobvalues.h"
#include "qt/db/multithreadedsqldatabasemanager.h"
#include "qt/db/qtsqldatabasebackupmaker.h"
#include "qt/db/qtsqldatabasebackupmanager.h"
#include "qt/misc/qtappconfigbase.h"

// The database start-up of a run on real SQLite files in a temporary home,
// with the questions answered by the test.
class TstAppDatabaseStartup : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test finds init() and cleanup() by name and calls them around each of the other slots, so
    // no test sees files or questions left by another.
    void init();
    void cleanup();
    void freshDatabaseAndBookkeeping();
    void damagedDatabaseRestoredFromBackup();
    void damagedBackupNotRestored();
    void lateCheckRestoresAtTheNextStart();
    void damagedWithoutBackupErasedOnYes();
    void abortKeepsDamagedFile();
    void damageCountedOncePerRun();
    void remoteClientMakesNoBackupManager();
    void undeletableCompanionFailsErase();
    void versionAndMachineBookkeeping();
    void headlessStartTakesDefaultAnswers();
    void linkPasswordsLeaveStoredRowsAndBackupCopiesOnce();

private:
    // Returns a helper that has not opened anything yet; the caller decides when to call
    // loadDatabase() and with which flag.
    QSharedPointer<CommonAppCoreHelper> makeHelper();
    // Valid only after init(), which fills m_dataDir.
    QString dbPath() const { return m_dataDir + "/db.sqlite"; }
    void writeGarbage(const QString& path, const QByteArray& marker = "not a database at all") const;

    // Owns the folder on disk: destroying the QTemporaryDir deletes it with everything in it.
    std::unique_ptr<QTemporaryDir> m_home;
    QString m_dataDir;
    // Shared with the helpers made by makeHelper(). A test queues replies in answers and reads the
    // questions back from asked; with no reply queued, a question gets its default button.
    QSharedPointer<CoreTestDialogs> m_dialogs;
};

QSharedPointer<CommonAppCoreHelper> TstAppDatabaseStartup::makeHelper()
{
    CommonAppCoreHelper::Environment environment;
    environment.programDir = m_home->filePath("program");
    environment.dialogs = m_dialogs;
    return QSharedPointer<CommonAppCoreHelper>::create(QDateTime::currentDateTimeUtc(), false, false, false,
                                                       environment);
}

void TstAppDatabaseStartup::writeGarbage(const QString& path, const QByteArray& marker) const
{
    // Several tests write garbage before any helper has run, so the data folder may not exist yet.
    // mkpath() succeeds without change when it does.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    // A failed QVERIFY here marks the test as failed but returns only from this function, not from
    // the test that called it.
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QByteArray data;
    // Whole markers are appended until 8192 bytes are reached: the default marker has 21 bytes, so
    // 391 copies make 8211 bytes. The marker must not be empty, or the loop would not end. The
    // result lacks the header that SQLite expects at the start of a file.
    while (data.size() < 8192)
        data += marker;
    file.write(data);
}

void TstAppDatabaseStartup::init()
{
    m_home = std::make_unique<QTemporaryDir>();
    QVERIFY(m_home->isValid());
    // The home is switched before localDataDir() is asked, because the path read below is kept for
    // the whole test and must lie inside the temporary folder.
    coreTestUseHome(m_home->path());
    QDir().mkpath(m_home->filePath("program"));
    m_dataDir = QtAppConfigBase().localDataDir().absolutePath();
    m_dialogs = QSharedPointer<CoreTestDialogs>::create();
}

void TstAppDatabaseStartup::cleanup()
{
    // The helpers are locals of the tests and are gone by now, so nothing of theirs still uses the
    // folder when it is deleted.
    m_dialogs.reset();
    m_home.reset();
}

void TstAppDatabaseStartup::freshDatabaseAndBookkeeping()
{
    auto helper = makeHelper();
    // The flag decides about backups: with true a backup manager exists afterwards, with false
    // there is none, as remoteClientMakesNoBackupManager() checks.
    QVERIFY(helper->loadDatabase(true));
    QVERIFY(m_dialogs->asked.isEmpty());
    QVERIFY(QFileInfo::exists(dbPath()));
    QVERIFY(helper->backupManager());
    // The getters return pointers to different types; the casts to bool give the braced list one
    // element type to loop over.
    for (auto service : {(bool)helper->miscData(), (bool)helper->settingsManager(), (bool)helper->uuidManager(),
                         (bool)helper->serverQueryHelper(), (bool)helper->systemDefaultUserAgentManager(),
                         (bool)helper->systemDefaultWebBrowserManager(), (bool)helper->usersGroupsManager(),
                         (bool)helper->vacuumManager()})
        QVERIFY(service);
    // On a first run there is no earlier version to remember, so the current one is recorded as
    // last and the previous one stays empty.
    QCOMPARE(helper->miscData()->lastVersionRun(), appVersionString());
    QCOMPARE(helper->miscData()->previousVersionRun(), QString());
    QCOMPARE(helper->miscData()->lastMachineUniqueId(), QSysInfo::machineUniqueId());
    QCOMPARE(helper->qsettings()->dbDamageCount(), 0);

    // Gives up the helper's objects before the file is opened through a separate connection, so
    // what is read below comes from the file.
    helper->releaseDatabaseObjects();
    QVERIFY(!helper->databaseManager() && !helper->miscData() && !helper->backupManager());
    // A new file's first values go in one commit: they are in the file, not only in the cache.
    {
        // A named connection leaves the default one alone. The block ends the life of the handle
        // and the query before removeDatabase(), which warns when a connection is still in use.
        QSqlDatabase file = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("check"));
        file.setDatabaseName(dbPath());
        QVERIFY(file.open());
        QSqlQuery q(file);
        QVERIFY(q.exec(QStringLiteral("SELECT Name FROM miscData")));
        QStringList names;
        while (q.next())
            names << q.value(0).toString();
        QVERIFY2(names.contains(QStringLiteral("lastVersionRun")) && names.contains(QStringLiteral("lastMachineUniqueId")),
                 qPrintable(names.join(QLatin1Char(' '))));
        // Replacing the query ends its statement, so nothing is still reading when the file is
        // closed.
        q = QSqlQuery();
        file.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("check"));
}

void TstAppDatabaseStartup::damagedDatabaseRestoredFromBackup()
{
    {
        auto helper = makeHelper();
        QVERIFY(helper->loadDatabase(true));
        // The value marks the backup: finding it later proves the file was restored, since a newly
        // created database has an empty id.
        helper->miscData()->setRemoteBannerId("kept-in-backup");
        QVERIFY(helper->backupManager()->maker()->backup());
    }
    writeGarbage(dbPath());

    TestLogCapture log;
    auto helper = makeHelper();
    QVERIFY(helper->loadDatabase(true));
    QVERIFY(log.text().contains("WARNING: database is corrupt. Attempting to restore it from backup..."));
    QVERIFY(log.text().contains("Database restore SUCCEEDED"));
    // With a usable backup the restore goes ahead without asking the user.
    QVERIFY(m_dialogs->asked.isEmpty());
    QCOMPARE(helper->miscData()->remoteBannerId(), QStringLiteral("kept-in-backup"));
    // The damage is counted even though it was repaired. The count lives outside the database
    // file, so replacing that file does not reset it.
    QCOMPARE(helper->qsettings()->dbDamageCount(), 1);
}

void TstAppDatabaseStartup::damagedBackupNotRestored()
{
    QString backupPath;
    {
        auto helper = makeHelper();
        QVERIFY(helper->loadDatabase(true));
        helper->miscData()->setRemoteBannerId("in-a-damaged-backup");
        QVERIFY(helper->backupManager()->maker()->backup());
        // The path is copied out while the backup manager still exists, because it is needed after
        // the helper is gone.
        backupPath = helper->backupManager()->maker()->newerPath();
    }
    // Shows that a backup was really there, so the missing restore below is due to its content and
    // not to its absence.
    QVERIFY(QFileInfo(backupPath).isFile());
    writeGarbage(dbPath());
    writeGarbage(backupPath);

    TestLogCapture log;
    auto helper = makeHelper();
    QVERIFY(!helper->loadDatabase(true)); // the erase question, answered with its default
    QVERIFY(!log.text().contains("Database restore SUCCEEDED"));
    // A damaged backup leads to the same single question as no backup at all.
    QCOMPARE(m_dialogs->asked.size(), 1);
    QCOMPARE(m_dialogs->asked.first().buttons, AppMessageDialogs::Yes | AppMessageDialogs::Abort);
}

// A window's start reads only the schema at the opening and checks every page
// after its first page: an intact file asks nothing; damage there is told, and
// the next start checks and restores from the backup before anything reads it.
void TstAppDatabaseStartup::lateCheckRestoresAtTheNextStart()
{
    {
        auto helper = makeHelper();
        QVERIFY(helper->loadDatabase(true));
        helper->miscData()->setRemoteBannerId("kept-in-backup");
        QVERIFY(helper->backupManager()->maker()->backup());
        auto [query, ok] = helper->databaseManager()->createQuery(
            QStringLiteral("CREATE TABLE filler (v BLOB)"));
        QVERIFY(ok && query.exec());
        // 64 rows of 3000 random bytes add at least 192,000 bytes, well above the 65,536 that the
        // size check further down requires.
        for (int i = 0; i < 64; ++i) {
            auto [insert, prepared] = helper->databaseManager()->createQuery(
                QStringLiteral("INSERT INTO filler VALUES (randomblob(3000))"));
            QVERIFY(prepared && insert.exec());
        }
        // Checked late, an intact file asks nothing.
        helper->deferDatabaseQuickCheck(true);
        TestLogCapture log;
        // This helper loaded its file without deferral, so the later call has nothing left to
        // check: it must neither log a check nor ask for a restart.
        helper->checkDatabaseLater([] { QFAIL("no restart for a file opened with its check"); });
        // Lets the event loop run for a moment, so that a check wrongly scheduled would have
        // reached the log before it is examined.
        QTest::qWait(50);
        QVERIFY(!log.text().contains("checking the database"));
    }
    {
        auto helper = makeHelper();
        // Deferral must be requested before loadDatabase(); the block above shows that asking
        // afterwards has no effect on a file already opened.
        helper->deferDatabaseQuickCheck(true);
        QVERIFY(helper->loadDatabase(true));
        TestLogCapture log;
        helper->checkDatabaseLater([] { QFAIL("intact: no restart"); });
        // The result arrives through the event loop, so the test polls for it instead of checking
        // at once.
        QTRY_VERIFY(log.text().contains("the database's check found it intact"));
        QVERIFY(m_dialogs->asked.isEmpty());
    }
    // The last page, a leaf of the filler table, overwritten: the schema on
    // the first page still reads.
    {
        QFile file(dbPath());
        QVERIFY(file.open(QIODevice::ReadWrite));
        // Makes sure the last page lies far from the first one, which must stay readable for the
        // deferred opening to succeed.
        QVERIFY(file.size() > 16 * 4096);
        // ReadWrite does not truncate, and exactly the last 4096 bytes are replaced, so the file
        // keeps its size and only its content is damaged.
        QVERIFY(file.seek(file.size() - 4096));
        file.write(QByteArray(4096, '\x5a'));
    }
    {
        auto helper = makeHelper();
        helper->deferDatabaseQuickCheck(true);
        QVERIFY(helper->loadDatabase(true));
        // The opening has not noticed the damage: the load succeeds and nothing is counted until
        // the late check runs.
        QCOMPARE(helper->qsettings()->dbDamageCount(), 0);
        int restarts = 0;
        m_dialogs->answers = {AppMessageDialogs::Yes};
        // Answering Yes leads to the callback, which here only counts where a real program would
        // restart.
        helper->checkDatabaseLater([&] { ++restarts; });
        QTRY_COMPARE(restarts, 1);
        QCOMPARE(m_dialogs->asked.size(), 1);
        QCOMPARE(m_dialogs->asked.first().buttons, AppMessageDialogs::Yes | AppMessageDialogs::No);
        QVERIFY(m_dialogs->asked.first().text.contains("restore it from backup"));
        QCOMPARE(helper->qsettings()->dbDamageCount(), 1);
        // The flag is kept in the settings and so reaches the next run, where it takes precedence
        // over the deferral.
        QVERIFY(helper->qsettings()->dbCheckAtNextStart());
    }
    TestLogCapture log;
    auto helper = makeHelper();
    // Deferral is requested again, as a window's start would do, yet the flag makes loadDatabase()
    // check and restore at once.
    helper->deferDatabaseQuickCheck(true);
    QVERIFY(helper->loadDatabase(true));
    QVERIFY(log.text().contains("Database restore SUCCEEDED"));
    QCOMPARE(helper->miscData()->remoteBannerId(), QStringLiteral("kept-in-backup"));
    // The flag is cleared once used, so later starts can defer the check again.
    QVERIFY(!helper->qsettings()->dbCheckAtNextStart());
    // Still the one question of the run before: the restore itself asked nothing.
    QCOMPARE(m_dialogs->asked.size(), 1);
}

void TstAppDatabaseStartup::damagedWithoutBackupErasedOnYes()
{
    {
        auto helper = makeHelper();
        QVERIFY(helper->loadDatabase(true));
        // No backup() is called in this run, so the next one has nothing to restore from and must
        // ask. The value shows later whether the old content is gone.
        helper->miscData()->setRemoteBannerId("lost-with-the-file");
    }
    writeGarbage(dbPath());
    // Stale companions of the damaged file must not be replayed into the new one.
    const QByteArray marker = "stale companion";
    for (const char* suffix : {"-journal", "-wal", "-shm"})
        writeGarbage(dbPath() + suffix, marker);

    m_dialogs->answers = {AppMessageDialogs::Yes};
    TestLogCapture log;
    auto helper = makeHelper();
    QVERIFY(helper->loadDatabase(true));
    QCOMPARE(m_dialogs->asked.size(), 1);
    const auto question = m_dialogs->asked.first();
    QCOMPARE(question.icon, AppMessageDialogs::Critical);
    QCOMPARE(question.buttons, AppMessageDialogs::Yes | AppMessageDialogs::Abort);
    QCOMPARE(question.defaultButton, AppMessageDialogs::Abort);
    QCOMPARE(question.text, QStringLiteral("Fatal error: failed to load the database.\nWould you like to erase it "
                                           "(this will clear your downloads list and all Veltrane data)?"));
    QVERIFY(log.text().contains("[CommonAppCoreHelper]: removing app database file..."));
    QVERIFY(log.text().contains("[CommonAppCoreHelper]: app database is loaded successfully."));
    QCOMPARE(helper->miscData()->remoteBannerId(), QString());
    // A new connection may create companions of its own, so their existence proves nothing. Only
    // the marker's absence is checked, and a missing file passes.
    for (const char* suffix : {"-journal", "-wal", "-shm"}) {
        QFile companion(dbPath() + suffix);
        if (companion.open(QIODevice::ReadOnly))
            QVERIFY2(!companion.readAll().contains(marker), suffix);
    }
    QCOMPARE(helper->qsettings()->dbDamageCount(), 1);
}

void TstAppDatabaseStartup::abortKeepsDamagedFile()
{
    writeGarbage(dbPath());
    m_dialogs->answers = {AppMessageDialogs::Abort};
    auto helper = makeHelper();
    QVERIFY(!helper->loadDatabase(true));
    QCOMPARE(m_dialogs->asked.size(), 1);
    QVERIFY(QFileInfo::exists(dbPath()));
    // A refused load leaves the helper without database objects, so callers must look at the
    // result before using the getters.
    QVERIFY(!helper->databaseManager() && !helper->backupManager() && !helper->miscData());
}

void TstAppDatabaseStartup::damageCountedOncePerRun()
{
    writeGarbage(dbPath());
    auto helper = makeHelper();
    // Nothing is erased on the default answer, so the second call meets the same damaged file and
    // asks again, but the count stays at 1 for this helper.
    QVERIFY(!helper->loadDatabase(true)); // default answer: Abort
    QVERIFY(!helper->loadDatabase(true));
    QCOMPARE(m_dialogs->asked.size(), 2);
    QCOMPARE(helper->qsettings()->dbDamageCount(), 1);

    // A new helper is a new run and counts the same damage once more, from 1 to 2.
    auto nextRun = makeHelper();
    QVERIFY(!nextRun->loadDatabase(true));
    QCOMPARE(nextRun->qsettings()->dbDamageCount(), 2);
}

void TstAppDatabaseStartup::remoteClientMakesNoBackupManager()
{
    writeGarbage(dbPath());
    auto helper = makeHelper();
    // Without the backup side a damaged file still raises the erase question, but no backup folder
    // is made and the damage is not counted.
    QVERIFY(!helper->loadDatabase(false));
    QCOMPARE(m_dialogs->asked.size(), 1);
    QCOMPARE(m_dialogs->asked.first().buttons, AppMessageDialogs::Yes | AppMessageDialogs::Abort);
    QVERIFY(!QFileInfo::exists(m_dataDir + "/backup"));
    QCOMPARE(helper->qsettings()->dbDamageCount(), 0);

    m_dialogs->answers = {AppMessageDialogs::Yes};
    // The same helper may load again after a refusal; this time Yes erases the file and a new
    // database is created.
    QVERIFY(helper->loadDatabase(false));
    QVERIFY(!helper->backupManager());
    QVERIFY(helper->miscData());
}

void TstAppDatabaseStartup::undeletableCompanionFailsErase()
{
    writeGarbage(dbPath());
    // A folder in the companion's place cannot be removed as a file.
    QVERIFY(QDir().mkpath(dbPath() + "-wal/inside"));
    m_dialogs->answers = {AppMessageDialogs::Yes};
    TestLogCapture log;
    auto helper = makeHelper();
    QVERIFY(!helper->loadDatabase(true));
    // The first question offers the erase, the second only reports that it failed, and
    // loadDatabase() then returns false.
    QCOMPARE(m_dialogs->asked.size(), 2);
    QCOMPARE(m_dialogs->asked.last().text, QStringLiteral("Failed."));
    // The recorded buttons are compared as an integer, and QCOMPARE needs both sides to have the
    // same type.
    QCOMPARE(m_dialogs->asked.last().buttons, int(AppMessageDialogs::Ok));
    QVERIFY(log.text().contains("[CommonAppCoreHelper]: ERROR: failed to remove app database file"));
    // A companion that cannot be removed leaves the database file in place as well.
    QVERIFY(QFileInfo::exists(dbPath()));
}

void TstAppDatabaseStartup::versionAndMachineBookkeeping()
{
    {
        auto helper = makeHelper();
        QVERIFY(helper->loadDatabase(true));
        // Overwrites the version this run has just recorded, so the next start takes itself for an
        // update from 5.9.0.1.
        helper->miscData()->setLastVersionRun("5.9.0.1");
        // 0x40 serves as a mark in the task bits: it must vanish when the version or the machine
        // changes and survive when neither does.
        helper->miscData()->setThisVersionTasksPerformed(0x40);
    }
    {
        // After an update: the version before is kept, the tasks start again.
        auto helper = makeHelper();
        QVERIFY(helper->loadDatabase(true));
        QCOMPARE(helper->miscData()->previousVersionRun(), QStringLiteral("5.9.0.1"));
        QCOMPARE(helper->miscData()->lastVersionRun(), appVersionString());
        QVERIFY(!helper->miscData()->isThisVersionTaskPerformed(0x40));
        // Set again after the update cleared it, so the next run has something to preserve.
        helper->miscData()->setThisVersionTasksPerformed(0x40);
    }
    {
        // The same version on the same machine leaves both alone.
        auto helper = makeHelper();
        QVERIFY(helper->loadDatabase(true));
        QCOMPARE(helper->miscData()->previousVersionRun(), QStringLiteral("5.9.0.1"));
        QVERIFY(helper->miscData()->isThisVersionTaskPerformed(0x40));
        // Makes the next start look like one on a different machine, with the version unchanged.
        helper->miscData()->setLastMachineUniqueId("another-machine");
    }
    // Without an id from the system the change of machine cannot be tested, so only this last step
    // is skipped; the version checks have already passed.
    if (QSysInfo::machineUniqueId().isEmpty())
        QSKIP("this machine reports no unique id");
    auto helper = makeHelper();
    QVERIFY(helper->loadDatabase(true));
    QVERIFY(!helper->miscData()->isThisVersionTaskPerformed(0x40));
    QCOMPARE(helper->miscData()->lastMachineUniqueId(), QSysInfo::machineUniqueId());
}

void TstAppDatabaseStartup::headlessStartTakesDefaultAnswers()
{
    // No dialogs handed in: the answers of a process without windows.
    writeGarbage(dbPath());
    // Built by hand because makeHelper() would pass the recorder; here dialogs is left unset.
    CommonAppCoreHelper::Environment environment;
    environment.programDir = m_home->filePath("program");
    TestLogCapture log;
    CommonAppCoreHelper helper(QDateTime::currentDateTimeUtc(), false, false, false, environment);
    QVERIFY(!helper.loadDatabase(true));
    QVERIFY(log.text().contains("[AppLogMessageDialogs]: no window; taking the default answer to: Fatal error: "
                                "failed to load the database."));
    // The default answer is Abort, so a process that cannot ask keeps the damaged file.
    QVERIFY(QFileInfo::exists(dbPath()));
}

namespace {

// Runs `sql` on the file under a connection of its own; the first column of the last row read.
QVariant startupSql(const QString& path, const QStringList& statements)
{
    // Stays an invalid QVariant when the file cannot be opened or no row is read. A failing
    // statement is only logged, and the ones after it still run.
    QVariant last;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("startupsql"));
        db.setDatabaseName(path);
        if (db.open()) {
            for (const QString& statement : statements) {
                QSqlQuery q(db);
                if (!q.exec(statement))
                    qWarning() << statement << q.lastError().text();
                // Statements such as INSERT yield no rows, so they leave the value of an earlier
                // SELECT untouched.
                while (q.next())
                    last = q.value(0);
            }
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("startupsql"));
    return last;
}

QByteArray startupFileBytes(const QString& path)
{
    QFile file(path);
    // A file that cannot be opened gives empty bytes. A check that text is absent then passes,
    // which suits a journal that may not exist, while a check that text is present fails.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// A database of an earlier version holds a link's password in a row's URL, and so do the
// backup copies made of it: the next start moves it out of each, once.
void TstAppDatabaseStartup::linkPasswordsLeaveStoredRowsAndBackupCopiesOnce()
{
    // An unusual text, so that a search through raw file bytes does not hit it by chance.
    const QString secret = QStringLiteral("Xq7-unique-secret");
    QStringList copies;
    {
        auto helper = makeHelper();
        QVERIFY(helper->loadDatabase(true));
        QtSqlDatabaseBackupMaker* backups = helper->backupManager()->maker();
        // The paths are taken before releaseDatabaseObjects(), after which the helper no longer
        // has a backup manager.
        copies = {backups->newerPath(), backups->olderPath()};
        helper->releaseDatabaseObjects();
    }
    // As the earlier version left it: the row in the clear, and the start's flag not set.
    startupSql(dbPath(), {QStringLiteral("CREATE TABLE downloads (id INTEGER, url TEXT, customData BLOB, PRIMARY KEY (id))"),
                          QStringLiteral("INSERT INTO downloads VALUES (1, 'ftp://user:%1@host/f', NULL)").arg(secret),
                          QStringLiteral("INSERT INTO downloads VALUES (2, 'https://host/g', NULL)"),
                          QStringLiteral("DELETE FROM miscData WHERE Name = 'linkPasswordsMovedOutOfUrls'")});
    for (const QString& copy : copies) {
        QDir().mkpath(QFileInfo(copy).absolutePath());
        // QFile::copy() refuses to overwrite, so an existing copy has to go first.
        QFile::remove(copy);
        QVERIFY(QFile::copy(dbPath(), copy));
        // Proves that the byte search finds the password before the start, which gives meaning to
        // its absence later.
        QVERIFY(startupFileBytes(copy).contains(secret.toLatin1()));
    }

    // One capture spans both of the following runs, so the number of matching lines shows whether
    // the work was repeated.
    TestLogCapture log;
    {
        auto helper = makeHelper();
        QVERIFY(helper->loadDatabase(true));
        QVERIFY(helper->miscData()->linkPasswordsMovedOutOfUrls());
        // The objects are released before the raw bytes of the files are read.
        helper->releaseDatabaseObjects();
    }
    // The start rotates its copies (a day's copy of the file as it found it among them).
    QStringList files{dbPath(), dbPath() + QStringLiteral("-journal")};
    // The folder is listed after the run, so copies made or renamed by the rotation are searched
    // too.
    const QFileInfoList backupFiles = QDir(QFileInfo(copies.first()).absolutePath()).entryInfoList(QDir::Files);
    for (const QFileInfo& file : backupFiles)
        files.append(file.filePath());
    // Raw bytes are searched rather than rows, because SQLite can leave old row content in unused
    // parts of a file after an update.
    for (const QString& path : std::as_const(files))
        QVERIFY2(!startupFileBytes(path).contains(secret.toLatin1()), qPrintable(path));
    // Keeps the files that can be opened as databases: db.sqlite matches, while db.sqlite-journal
    // does not because of the end anchor.
    const QStringList databases = files.filter(QRegularExpression(QStringLiteral("(sqlite|\\.older|\\.newer|\\.daily)$")));
    QVERIFY2(databases.size() >= 3, qPrintable(files.join(QLatin1Char(' '))));
    for (const QString& path : databases) {
        // The user name stays in the URL and only the password leaves it.
        QVERIFY2(startupSql(path, {QStringLiteral("SELECT url FROM downloads WHERE id = 1")}).toString() ==
                     QStringLiteral("ftp://user@host/f"),
                 qPrintable(path));
        // Rebuilds a source from the stored row, with the cleaned URL and the decoded customData,
        // to show that the password was moved and can still be found.
        AbstractDownloadSourceInfo source;
        source.url = QUrl(QStringLiteral("ftp://user@host/f"));
        source.rarelySet.edit().customData = SqlStreamBlobValues::toHash(
            startupSql(path, {QStringLiteral("SELECT customData FROM downloads WHERE id = 1")}).toByteArray());
        QCOMPARE(AbstractDownloadLinkPassword::password(source), secret);
    }
    QCOMPARE(log.lines().filter(QStringLiteral("moved the passwords of")).size(), 1);

    // Once: the next start reads no row for it.
    {
        auto helper = makeHelper();
        QVERIFY(helper->loadDatabase(true));
        helper->releaseDatabaseObjects();
    }
    // The total is still one line after another complete start, because the flag stored in the
    // database stops a second pass.
    QCOMPARE(log.lines().filter(QStringLiteral("moved the passwords")).size(), 1);
}

// Supplies main() with an application object, which the timers and event loops of these tests
// need. The moc output is included below because the Q_OBJECT class is declared in a source file.
QTEST_MAIN(TstAppDatabaseStartup)
#include "tst_appdatabasestartup.moc"
