/*
 * Tests the SQL table that keeps file moving tasks between runs, from single saved tasks up to a
 * manager that moves a real file and is then built anew on the same database. Tasks go in through
 * save() and come out of readAll(), which also reports the greatest id so that new ids can
 * continue above it. Plain SELECTs check the stored columns themselves, and raw INSERTs make rows
 * with missing, unknown or damaged columns. The helpers at the top build a task halfway through
 * its work and compare two tasks field by field.
 */
#include <QtTest>
#include "qt/db/file/qtmovefilessqltable.h"
#include "qt/file/qtfileopsthreadsmanager.h"
#include "qt/file/qtmovefilestaskkeeper.h"
#include "qt/file/qtmovefilestasksmanager.h"
#include "testdatabase.h"

namespace {

// Sets each field that compareTasks() looks at. The values fit together: newFiles holds the one
// file already moved, and index 1 points at the second file, of which 4096 bytes are copied.
QtMoveFilesTask startedTask()
{
    QtMoveFilesTask t;
    t.stage = QtMoveFilesTask::SizesKnown;
    t.currentRootPath = QStringLiteral("/data/old");
    t.files = {QStringLiteral("a/one.bin"), QStringLiteral("two ü.bin")};
    // The second size does not fit into 32 bits, so a narrowing on the way to the table or back
    // would show.
    t.filesSizes = {1000, 5000000000LL};
    t.separateLocationMode = true;
    t.newRootPath = QStringLiteral("/media/usb/new");
    t.newFiles = {QStringLiteral("a/one (1).bin")};
    t.currentFileIndex = 1;
    t.currentFileBytesCopied = 4096;
    t.moveMethod = QtMoveFilesTask::ByCopy;
    t.error = AbstractError(28, "QtFileError", "qtfilemoverbycopy,40", "no space");
    // The odd 123 milliseconds show whether the time is kept finer than whole seconds.
    t.errorTime = QDateTime::fromMSecsSinceEpoch(1700000000123);
    return t;
}

// A failing QCOMPARE returns only from this helper. The test is marked as failed, but its function
// goes on after the call.
void compareTasks(const QtMoveFilesTask& a, const QtMoveFilesTask& b)
{
    QCOMPARE(a.stage, b.stage);
    QCOMPARE(a.currentRootPath, b.currentRootPath);
    QCOMPARE(a.files, b.files);
    QCOMPARE(a.filesSizes, b.filesSizes);
    QCOMPARE(a.separateLocationMode, b.separateLocationMode);
    QCOMPARE(a.newRootPath, b.newRootPath);
    QCOMPARE(a.newFiles, b.newFiles);
    QCOMPARE(a.currentFileIndex, b.currentFileIndex);
    QCOMPARE(a.currentFileBytesCopied, b.currentFileBytesCopied);
    QCOMPARE(a.moveMethod, b.moveMethod);
    QCOMPARE(a.error.code, b.error.code);
    QCOMPARE(a.error.category, b.error.category);
    QCOMPARE(a.error.source, b.error.source);
    QCOMPARE(a.error.description, b.error.description);
    QCOMPARE(a.errorTime, b.errorTime);
}

} // namespace

class TstMoveFilesSqlTable : public QObject
{
    Q_OBJECT
private slots:
    void taskRoundTripsThroughTheStoreInterface();
    void namesWithLineFeedsReadBackExactly();
    void taskWithoutFilesOrError();
    void rowsOfOlderAndNewerFiles();
    void tasksManagerResumesFromTheTable();
};

void TstMoveFilesSqlTable::taskRoundTripsThroughTheStoreInterface()
{
    TestDatabase t;
    const QtMoveFilesTask task = startedTask();
    {
        QtMoveFilesSqlTable table(t.db());
        QVERIFY(!table.failed);
        QtAbstractMoveFilesTasksStore& store = table;
        // Starts at -1 to show that readAll() sets the value itself, to 0 for an empty table.
        qint64 greatest = -1;
        QVERIFY(store.readAll(&greatest).isEmpty());
        QCOMPARE(greatest, 0);
        QVERIFY(store.beginTransaction());
        QVERIFY(store.save(5, QtMoveFilesTask()));
        QVERIFY(store.save(7, QtMoveFilesTask()));
        // Saving id 7 again replaces its row, so two tasks are read back below and not three.
        QVERIFY(store.save(7, task));
        QVERIFY(store.endTransaction(true));
    }
    QtMoveFilesSqlTable table(t.db());
    qint64 greatest = 0;
    bool valid = false;
    const auto all = table.readAll(&greatest, &valid);
    QVERIFY(valid);
    QCOMPARE(greatest, 7);
    QCOMPARE(all.size(), 2);
    compareTasks(all.value(7), task);
    // QDateTime's equality compares the moment and not the time spec, so local time needs a check
    // of its own.
    QCOMPARE(all.value(7).errorTime.timeSpec(), Qt::LocalTime);
    QCOMPARE(t.scalar(QStringLiteral("SELECT files FROM moveFilesTasks WHERE id=7")).toString(),
             QStringLiteral("a/one.bin\ntwo ü.bin"));
    // These names hold no line feeds, so the joined text can be split back into them and
    // exactNames stays empty.
    QVERIFY(t.scalar(QStringLiteral("SELECT exactNames FROM moveFilesTasks WHERE id=7")).toByteArray().isEmpty());

    QtAbstractMoveFilesTasksStore& store = table;
    // Removing an id that has no row counts as success too; only the row of task 7 is left.
    QVERIFY(store.remove(5) && store.remove(99));
    QCOMPARE(t.rowCount(QStringLiteral("moveFilesTasks")), 1);
}

void TstMoveFilesSqlTable::namesWithLineFeedsReadBackExactly()
{
    TestDatabase t;
    QtMoveFilesSqlTable table(t.db());
    QtMoveFilesTask task = startedTask();
    // Joined, these three names would split into five parts: "line", "feed.txt", "plain.txt", an
    // empty one and "leading". The joined text alone therefore cannot give them back.
    task.files = {QStringLiteral("line\nfeed.txt"), QStringLiteral("plain.txt"), QStringLiteral("\nleading")};
    task.newFiles = {QStringLiteral("line\nfeed.txt")};
    QVERIFY(table.save(1, task));
    qint64 greatest = 0;
    const auto all = table.readAll(&greatest);
    QCOMPARE(all.value(1).files, task.files);
    QCOMPARE(all.value(1).newFiles, task.newFiles);
    // Readers that know only the joined text still find it there.
    QCOMPARE(t.scalar(QStringLiteral("SELECT files FROM moveFilesTasks WHERE id=1")).toString(),
             task.files.join(QLatin1Char('\n')));
}

void TstMoveFilesSqlTable::taskWithoutFilesOrError()
{
    TestDatabase t;
    QtMoveFilesSqlTable table(t.db());
    QVERIFY(table.save(3, QtMoveFilesTask()));
    auto column = [&](const char* name) {
        return t.scalar(QStringLiteral("SELECT %1 FROM moveFilesTasks WHERE id=3").arg(QLatin1String(name)));
    };
    QCOMPARE(column("files").toString(), QString());
    // An empty list is still a blob: a 32 bit count of zero with no sizes after it.
    QCOMPARE(column("filesSizes").toByteArray(), QByteArray(4, '\0'));
    QCOMPARE(column("error").toByteArray(), QByteArray(4, '\0'));
    // Zero stands for no error time and reads back as a null QDateTime, not as the start of 1970.
    QCOMPARE(column("errorTime").toLongLong(), 0);
    qint64 greatest = 0;
    const QtMoveFilesTask read = table.readAll(&greatest).value(3);
    QVERIFY(read.files.isEmpty() && read.newFiles.isEmpty() && read.filesSizes.isEmpty());
    QCOMPARE(read.error.code, 0);
    QVERIFY(read.errorTime.isNull());
    QVERIFY(read.isDone());
}

void TstMoveFilesSqlTable::rowsOfOlderAndNewerFiles()
{
    TestDatabase t;
    // An older file lacks the later columns; a newer program added one we do not know.
    QVERIFY(t.exec(QStringLiteral("CREATE TABLE moveFilesTasks (id INTEGER, stage INTEGER, currentRootPath TEXT, "
                                  "files TEXT, futureColumn TEXT, PRIMARY KEY (id))")));
    QVERIFY(t.exec(QStringLiteral("INSERT INTO moveFilesTasks (id, stage, currentRootPath, files, futureColumn) "
                                  "VALUES (4, 2, '/old', 'a\n\nb', 'x')")));
    // The constructor has to add the columns the old table lacks and leave futureColumn alone; the
    // INSERT below already names filesSizes and error.
    QtMoveFilesSqlTable table(t.db());
    QVERIFY(!table.failed);
    // A sizes blob cut short reads as no sizes, an error blob cut short as no error.
    QVERIFY(t.exec(QStringLiteral("INSERT INTO moveFilesTasks (id, filesSizes, error) VALUES (9, :s, :e)"),
                   {{QStringLiteral(":s"), QByteArray("\0\0\0\x03\0\0", 6)},
                    {QStringLiteral(":e"), QByteArray("\0\0\0\x01\0\0\0\x08\0c", 10)}}));
    qint64 greatest = 0;
    const auto all = table.readAll(&greatest);
    QCOMPARE(greatest, 9);
    const QtMoveFilesTask old = all.value(4);
    QCOMPARE(old.stage, 2);
    // The stored text has two line feeds in a row, and the empty part between them is dropped.
    QCOMPARE(old.files, (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
    // Row 4 was written before the later columns existed, so they have no values for it and have
    // to read as false, zero, empty or null.
    QVERIFY(!old.separateLocationMode);
    QCOMPARE(old.moveMethod, 0);
    QVERIFY(old.filesSizes.isEmpty());
    QCOMPARE(old.error.code, 0);
    QVERIFY(old.errorTime.isNull());
    // The blob announces three sizes but has two bytes after its count, and no partial list may
    // come out of it.
    QVERIFY(all.value(9).filesSizes.isEmpty());
    QCOMPARE(all.value(9).error.code, 0);
}

void TstMoveFilesSqlTable::tasksManagerResumesFromTheTable()
{
    TestDatabase t;
    QTemporaryDir dir;
    const QString from = dir.filePath(QStringLiteral("from"));
    const QString to = dir.filePath(QStringLiteral("to"));
    // The line feed takes the whole way from the file system through the table and back, so the
    // exact names matter here too. Such a name needs a Unix file system.
    const QString name = QStringLiteral("a\nb.bin");
    QVERIFY(QDir().mkpath(from));
    QFile f(from + QLatin1Char('/') + name);
    QVERIFY(f.open(QIODevice::WriteOnly) && f.write("data") == 4);
    // Closing flushes the four bytes to disk before the manager touches the file.
    f.close();
    auto threads =
        QSharedPointer<QtFileOpsThreadsManager>::create(QSharedPointer<std::atomic<qint64>>::create(1), false, true);
    {
        QtMoveFilesTasksManager manager(threads, QSharedPointer<QtMoveFilesSqlTable>::create(t.db()),
                                        QSharedPointer<QtMoveFilesTaskKeeper>::create());
        QSignalSpy running(&manager, &QtMoveFilesTasksManager::running);
        const qint64 id = manager.nextTaskId();
        manager.moveFiles(id, from, {name}, false, to);
        // Waits for the second emission of running; by then the task has to be done.
        QTRY_COMPARE(running.size(), 2);
        QVERIFY(manager.task(id).isDone());
    } // saves at the end
    // The test never creates the "to" folder, so the move has to.
    QVERIFY(QFileInfo::exists(to + QLatin1Char('/') + name));

    QtMoveFilesTasksManager restarted(threads, QSharedPointer<QtMoveFilesSqlTable>::create(t.db()),
                                      QSharedPointer<QtMoveFilesTaskKeeper>::create());
    // The first manager used id 1 and its row is still stored, so a new manager continues with 2
    // and does not overwrite it.
    QCOMPARE(restarted.nextTaskId(), 2);
    const QtMoveFilesTask task = restarted.task(1);
    QCOMPARE(task.files, QStringList{name});
    QVERIFY(task.isDone());
    QCOMPARE(task.error.code, 0);
}

QTEST_GUILESS_MAIN(TstMoveFilesSqlTable)
#include "tst_movefilessqltable.moc"
