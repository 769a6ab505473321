/*
 * Starts the migrator program as a separate process in a throwaway home folder and judges it by
 * its exit code, its two output streams and the files it leaves. Before each test row init()
 * builds a new home, from which the path helpers derive their names and to which run() points the
 * child's environment. A test first writes the old data it wants, then takes digests or dumps,
 * then runs the program and compares. Across the tests exit code 0 stands for a print or an
 * import, 1 for no import made and 2 for a call without the marker.
 */
#include <QtTest>

#include <QCryptographicHash>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>
#include <sys/stat.h>

#include "appimportermarker.h"
#include "e2euser.h"
#include "databasedump.h"
#include "vlt5fixture.h"

namespace {

// The defaults describe a run that never finished, so -1 cannot be mistaken for one of the exit
// codes the tests expect.
struct MigratorRun
{
    bool ended = false;
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

// A file that is missing or can't be opened gives an empty array, while an existing empty file
// gives a 32-byte hash. Comparing digests from before and after a run therefore also notices a
// file that appeared or vanished.
QByteArray digestOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256)
                                          : QByteArray();
}

// Returns -1 when the database can't be opened or the table is missing, so 0 means a table that
// exists and is empty. SQLite may create a missing file on opening, so check for the file's
// existence before calling this. The table name goes into the statement as it is; pass fixed names
// only.
int countIn(const QString& path, const QString& table)
{
    int count = -1;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("count"));
        db.setDatabaseName(path);
        QSqlQuery query(db);
        if (db.open() && query.exec(QStringLiteral("SELECT count(*) FROM \"%1\"").arg(table)) && query.next())
            count = query.value(0).toInt();
    }
    // The query and the connection handle must be destroyed by now, hence the inner block: Qt
    // warns when a connection is removed while still in use. Removing it also frees the fixed name
    // "count" for the next call.
    QSqlDatabase::removeDatabase(QStringLiteral("count"));
    return count;
}

// The mask keeps the nine permission bits and drops the file type. A failed stat gives -1, which
// no expected mode can equal.
int importedFileMode(const QString& path)
{
    struct stat st;
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 0777) : -1;
}

} // namespace

// migrator as vlt starts it: a user's home with the previous version's data
// in ~/.local/share/Veltrane, the marker and the print option.
class TestE2eMigrator : public QObject
{
    Q_OBJECT
private:
    // Replaced by init(), which deletes the former folder with all it holds. The path helpers and
    // run() dereference it unchecked, so they work only once init() has run.
    std::unique_ptr<QTemporaryDir> m_home;

    // The old and the current folder both lie below the folder that run() passes as XDG_DATA_HOME,
    // so the tests and the started program mean the same files. init() makes the old one only.
    QString oldFolder() const { return m_home->filePath(QStringLiteral(".local/share/Veltrane")); }
    QString oldDatabase() const { return oldFolder() + QStringLiteral("/vlt.sqlite"); }
    QString updatesFolder() const { return oldFolder() + QStringLiteral("/updates"); }
    QString currentFolder() const { return m_home->filePath(QStringLiteral(".local/share/Ombrix/Veltrane")); }
    QString currentDatabase() const { return currentFolder() + QStringLiteral("/db.sqlite"); }
    QString iniFile() const { return currentFolder() + QStringLiteral("/settings.ini"); }

    // The file sits one level down in "updates", so giving that folder up takes a recursive
    // removal; an attempt to remove just an empty folder would fail the tests.
    void writeOldData() const
    {
        QVERIFY(Vlt5Fixture::writeSample(oldDatabase()));
        QVERIFY(QDir().mkpath(updatesFolder() + QStringLiteral("/pending")));
        QFile file(updatesFolder() + QStringLiteral("/pending/setup.bin"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("update");
    }

    // Waits up to 60 seconds and reads the streams separately, after the end. A program still
    // running by then is killed when the local QProcess is destroyed, and the result says it did
    // not end.
    MigratorRun run(const QStringList& arguments) const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // HOME alone is not enough: XDG variables inherited from the session of whoever runs the
        // tests take precedence over it and would lead the program to that user's real data.
        env.insert(QStringLiteral("HOME"), m_home->path());
        env.insert(QStringLiteral("XDG_DATA_HOME"), m_home->filePath(QStringLiteral(".local/share")));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_home->filePath(QStringLiteral(".config")));
        env.insert(QStringLiteral("XDG_CACHE_HOME"), m_home->filePath(QStringLiteral(".cache")));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_home->filePath(QStringLiteral("run")));
        env.insert(QStringLiteral("TMPDIR"), m_home->filePath(QStringLiteral("tmp")));
        QProcess process;
        process.setProcessEnvironment(env);
        process.start(E2eUser::program(QStringLiteral("migrator")), arguments);
        MigratorRun result;
        // Both conditions are needed: exitStatus() also reads NormalExit for a process that has
        // not finished, and waitForFinished() also succeeds after a crash.
        result.ended = process.waitForFinished(60000) && process.exitStatus() == QProcess::NormalExit;
        result.exitCode = process.exitCode();
        result.out = process.readAllStandardOutput();
        result.err = process.readAllStandardError();
        return result;
    }

    static QString marker() { return QString::fromLatin1(AppImporterMarker); }
    // Joins name and option into one argument. An empty name leaves a bare "=" at the end, the
    // case emptyNameRunsTheImport() relies on.
    static QString print(const QString& name) { return QStringLiteral("--printVlt5Setting=") + name; }

private slots:
    void init()
    {
        m_home = std::make_unique<QTemporaryDir>();
        for (const char* sub : {".local/share/Veltrane", ".config", ".cache", "run", "tmp"})
            QVERIFY(QDir().mkpath(m_home->filePath(QString::fromLatin1(sub))));
        // A runtime folder must belong to its owner alone. Qt prints a warning when it looks up
        // one with wider permissions, and several tests demand an empty error stream.
        QFile::setPermissions(m_home->filePath(QStringLiteral("run")),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }

    void printsStoredSettings_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QByteArray>("out");
        QTest::newRow("expected version") << QStringList{marker(), print("ExpectingUpdateToVersion")}
                                          << QByteArray("6.36.0.7128\n");
        // The option is also taken in two arguments, and the marker need not come first.
        QTest::newRow("value as next argument, marker last")
            << QStringList{QStringLiteral("--printVlt5Setting"), QStringLiteral("ExpectingUpdateToVersion"), marker()}
            << QByteArray("6.36.0.7128\n");
        QTest::newRow("unknown options pass")
            << QStringList{QStringLiteral("--bogus"), QStringLiteral("positional"), marker(), print("AutoStart")}
            << QByteArray("true\n");
        // A lone line break is still an answer; nothingToPrint() expects no bytes at all.
        QTest::newRow("proxy password stays hidden") << QStringList{marker(), print("HttpProxyPassword")} << QByteArray("\n");
        QTest::newRow("Unknown") << QStringList{marker(), print("Unknown")} << QByteArray("filed under unknown\n");
        QTest::newRow("no such name") << QStringList{marker(), print("NoSuchName")} << QByteArray("filed under unknown\n");
        // 50000 letters of two bytes each in UTF-8 make about 100000 bytes, which stays below the
        // 131072 that Linux allows for a single argument. A much longer name would keep the
        // program from starting at all.
        QTest::newRow("a long name of any letters")
            << QStringList{marker(), print(QString(50000, QChar(0x00e9)) + QStringLiteral("\n\t\"'$;"))}
            << QByteArray("filed under unknown\n");
        // 4294967295 is 2^32 - 1; a value passed through a signed 32-bit integer would come out as
        // -1 and fail this row.
        QTest::newRow("default without row") << QStringList{marker(), print("HistoryDownloadsKeepDaysValue")}
                                             << QByteArray("4294967295\n");
    }
    void printsStoredSettings()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QByteArray, out);
        QVERIFY(Vlt5Fixture::writeSample(oldDatabase()));
        const QByteArray before = digestOf(oldDatabase());
        const MigratorRun result = run(arguments);
        QVERIFY(result.ended);
        QCOMPARE(result.exitCode, 0);
        QCOMPARE(result.out, out);
        QCOMPARE(result.err, QByteArray());
        // Print mode finds every table it reads in place: the file is unchanged.
        QCOMPARE(digestOf(oldDatabase()), before);
    }

    // Near misses of the marker: it has to be an argument of its own, complete and in the same
    // case.
    void withoutTheMarkerNothingRuns_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("no marker") << QStringList{print("ExpectingUpdateToVersion")};
        QTest::newRow("marker inside a longer argument")
            << QStringList{QStringLiteral("x") + marker(), print("ExpectingUpdateToVersion")};
        QTest::newRow("marker as the option's value") << QStringList{print(marker())};
        // This row depends on the marker holding at least one capital letter; otherwise toLower()
        // would yield the real marker and the program would run.
        QTest::newRow("marker in lower case") << QStringList{marker().toLower(), print("ExpectingUpdateToVersion")};
    }
    void withoutTheMarkerNothingRuns()
    {
        QFETCH(QStringList, arguments);
        QVERIFY(Vlt5Fixture::writeSample(oldDatabase()));
        const QByteArray before = digestOf(oldDatabase());
        const MigratorRun result = run(arguments);
        QVERIFY(result.ended);
        QCOMPARE(result.exitCode, 2);
        QCOMPARE(result.out, QByteArray());
        QCOMPARE(result.err, QByteArray());
        QCOMPARE(digestOf(oldDatabase()), before);
    }

    void nothingToPrint_data()
    {
        QTest::addColumn<QByteArray>("file");  // "none": no file
        QTest::newRow("no old database") << QByteArray("none");
        // The length is given because the text contains a zero byte, at which the constructor
        // would otherwise stop. 26 is 21 characters, four control bytes and the literal's closing
        // zero; 500 repeats make 13000 bytes.
        QTest::newRow("garbage") << QByteArray("GIF89a not a database\0\1\2\3", 26).repeated(500);
        QTest::newRow("empty file") << QByteArray();
    }
    void nothingToPrint()
    {
        QFETCH(QByteArray, file);
        if (file != "none") {
            // The file object closes at the end of this block, so its buffered bytes are on disk
            // before the digest is taken.
            QFile f(oldDatabase());
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(file);
        }
        const QByteArray before = digestOf(oldDatabase());
        const MigratorRun result = run({marker(), print("ExpectingUpdateToVersion")});
        QVERIFY(result.ended);
        // Having nothing to print is no error for the caller: the code is 0 and only the empty
        // output tells.
        QCOMPARE(result.exitCode, 0);
        QCOMPARE(result.out, QByteArray());
        QCOMPARE(result.err, QByteArray());
        QCOMPARE(digestOf(oldDatabase()), before);
        QCOMPARE(QFile::exists(oldDatabase()), file != "none");
        // Counts hidden entries too, so a journal or temporary file left beside the old database
        // fails the test.
        QCOMPARE(QDir(oldFolder()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).size(),
                 file == "none" ? 0 : 1);
    }

    // An empty name runs the import.
    void emptyNameRunsTheImport()
    {
        QVERIFY(Vlt5Fixture::writeSample(oldDatabase()));
        const MigratorRun result = run({marker(), print(QString())});
        QVERIFY(result.ended);
        QCOMPARE(result.exitCode, 0);
        QCOMPARE(result.out, QByteArray());
        QVERIFY(countIn(currentDatabase(), QStringLiteral("downloads")) > 0);
    }

    // The first run imports and gives "updates" up; the second finds the
    // import done and writes nothing. What it makes is the user's alone.
    void importsOnce()
    {
        writeOldData();
        const MigratorRun first = run({marker()});
        QVERIFY(first.ended);
        QCOMPARE(first.exitCode, 0);
        QCOMPARE(first.out, QByteArray());
        QVERIFY(countIn(currentDatabase(), QStringLiteral("downloads")) > 0);
        QVERIFY(!QFileInfo::exists(updatesFolder()));
        QVERIFY(QFileInfo::exists(iniFile()));
        // With the common umask 022 a newly created file would get 0644, so 0600 shows that the
        // program narrows the rights itself.
        QCOMPARE(importedFileMode(iniFile()), 0600);
        QCOMPARE(importedFileMode(currentDatabase()), 0600);

        // The first run removed this folder. It is made again so that its survival shows the
        // second run stops before the clean-up.
        QVERIFY(QDir().mkpath(updatesFolder()));
        const QString after = databaseDump(currentDatabase());
        const QByteArray ini = digestOf(iniFile());
        const MigratorRun second = run({marker()});
        QVERIFY(second.ended);
        QCOMPARE(second.exitCode, 1);
        QCOMPARE(databaseDump(currentDatabase()), after);
        QCOMPARE(digestOf(iniFile()), ini);
        QVERIFY(QFileInfo::exists(updatesFolder()));
    }

    // A link in place of "updates" loses only itself.
    void linkedUpdatesFolder()
    {
        QVERIFY(Vlt5Fixture::writeSample(oldDatabase()));
        const QString elsewhere = m_home->filePath(QStringLiteral("elsewhere"));
        QVERIFY(QDir().mkpath(elsewhere));
        QFile kept(elsewhere + QStringLiteral("/kept.bin"));
        QVERIFY(kept.open(QIODevice::WriteOnly));
        kept.close();
        QVERIFY(QFile::link(elsewhere, updatesFolder()));
        QCOMPARE(run({marker()}).exitCode, 0);
        // exists() follows links and would call a dangling link absent, so the link itself is
        // checked for first.
        QVERIFY(!QFileInfo(updatesFolder()).isSymLink());
        QVERIFY(!QFileInfo::exists(updatesFolder()));
        QVERIFY(QFileInfo::exists(elsewhere + QStringLiteral("/kept.bin")));
    }

    void nothingToImport_data()
    {
        QTest::addColumn<QByteArray>("oldFile");  // "none": no file, "sample": valid
        QTest::addColumn<QByteArray>("currentFile");  // "none": made by the run
        QTest::newRow("no old data") << QByteArray("none") << QByteArray("none");
        QTest::newRow("old data of version 13") << QByteArray("v13") << QByteArray("none");
        QTest::newRow("current database garbage") << QByteArray("sample") << QByteArray("not a database").repeated(300);
    }
    void nothingToImport()
    {
        QFETCH(QByteArray, oldFile);
        QFETCH(QByteArray, currentFile);
        if (oldFile == "sample") {
            writeOldData();
        } else if (oldFile == "v13") {
            writeOldData();
            // Changes the sample already written. The temporary object is gone at the end of the
            // statement, before the digest below is taken.
            Vlt5Fixture(oldDatabase()).setVersion(13);
        }
        if (currentFile != "none") {
            QVERIFY(QDir().mkpath(currentFolder()));
            QFile f(currentDatabase());
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(currentFile);
        }
        const QByteArray oldBefore = digestOf(oldDatabase());
        const QByteArray currentBefore = digestOf(currentDatabase());
        const MigratorRun result = run({marker()});
        QVERIFY(result.ended);
        QCOMPARE(result.exitCode, 1);
        QCOMPARE(result.out, QByteArray());
        if (currentFile != "none") {
            QCOMPARE(digestOf(currentDatabase()), currentBefore);
            // The old data is not read when the current database fails.
            QCOMPARE(digestOf(oldDatabase()), oldBefore);
        } else {
            // 0 rather than -1: the run made the current database with its tables but put no
            // download in it.
            QCOMPARE(countIn(currentDatabase(), QStringLiteral("downloads")), 0);
        }
        // "updates" goes only after a successful import. Without old data it was never made, so
        // both sides are false.
        QCOMPARE(QFileInfo::exists(updatesFolder()), oldFile != "none");
    }

    // A save refused mid-way: nothing is kept and the next run imports.
    void failedSaveKeepsNothing()
    {
        // A run without old data makes the current database.
        QCOMPARE(run({marker()}).exitCode, 1);
        // ABORT undoes only the statement that hit it and leaves the transaction open, so an
        // unchanged dump shows that the program takes back whatever else it had written.
        QVERIFY(databaseExec(currentDatabase(), QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON tags "
                                                         "BEGIN SELECT RAISE(ABORT, 'refused'); END")));
        writeOldData();
        // Taken after the trigger is made, so the trigger is no difference between the two dumps.
        const QString before = databaseDump(currentDatabase());
        const QByteArray iniBefore = digestOf(iniFile());
        const MigratorRun failed = run({marker()});
        QVERIFY(failed.ended);
        QCOMPARE(failed.exitCode, 1);
        QCOMPARE(databaseDump(currentDatabase()), before);
        QCOMPARE(digestOf(iniFile()), iniBefore);
        QVERIFY(QFileInfo::exists(updatesFolder() + QStringLiteral("/pending/setup.bin")));

        QVERIFY(databaseExec(currentDatabase(), QStringLiteral("DROP TRIGGER refuse")));
        QCOMPARE(run({marker()}).exitCode, 0);
        QVERIFY(countIn(currentDatabase(), QStringLiteral("downloads")) > 0);
        // Exactly one tag: the refused attempt left none behind that the repeated import would
        // double.
        QCOMPARE(countIn(currentDatabase(), QStringLiteral("tags")), 1);
        QVERIFY(!QFileInfo::exists(updatesFolder()));
        QCOMPARE(run({marker()}).exitCode, 1);
    }
};

// A QCoreApplication is enough, so the tests need no display.
QTEST_GUILESS_MAIN(TestE2eMigrator)
#include "tst_e2emigrator.moc"
