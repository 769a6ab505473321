/*
 * Lets the remover work on real files in temporary folders, then compares what is left on disk and
 * which signals were sent. Tasks run in the calling thread here, so the checks can follow the call
 * directly without waiting. A task that meets a failure or foreign content stops after its signal
 * and goes on only when continueTask or abortTask is called with the same task id. The recycle bin
 * is redirected to a temporary folder shared by all tests.
 */
#include "filetestsupport.h"
#include "qtadvancedfilesremover.h"

#include <QDir>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using Flags = QtAdvancedFilesRemover::RemoveFlags;

class TestFileRemover : public QObject
{
    Q_OBJECT

    QTemporaryDir m_trashHome;

    // Runs one remove task to its end (or first pause) in this thread.
    struct Run {
        // Create the Run before starting a task: the signals are sent during the call itself, and
        // a spy made later would miss them.
        QSignalSpy running, error, extraneous;
        explicit Run(QtAdvancedFilesRemover* r)
            : running(r, &QtAdvancedFilesRemover::taskRunning),
              error(r, &QtAdvancedFilesRemover::gotErrorRemovingFile),
              extraneous(r, &QtAdvancedFilesRemover::extraneousFilesDetected)
        {
        }
        // A task sends taskRunning twice, with true at its start and false at its end. While it is
        // paused there is only the first, so this is false. It fits one task per Run; tests with
        // several tasks count the signals instead.
        bool ended() const { return running.size() == 2 && !running.at(1).at(1).toBool(); }
    };

private slots:
    // Runs once before the other tests, so the variable is set before anything is moved to the
    // bin.
    void initTestCase()
    {
        // The recycle bin of the tests lives in a temp folder.
        qputenv("XDG_DATA_HOME", m_trashHome.path().toLocal8Bit());
    }

    void plans_data()
    {
        // The files created below the root before the run.
        QTest::addColumn<QStringList>("disk");
        // The names handed to remove(), which may differ from what is on disk.
        QTest::addColumn<QStringList>("listed");
        // Held as an int and turned into Flags by the test. In these rows 0x1 is what allows the
        // root to go.
        QTest::addColumn<int>("flags");
        // The files expected below the root afterwards; not compared when rootGone is set.
        QTest::addColumn<QStringList>("left");
        QTest::addColumn<bool>("rootGone");

        // Thumbs.db is on disk but in none of the lists of names to remove. It does not count as
        // foreign, so sub can still go and takes it along.
        const QStringList base{"a.bin", "sub/b.bin", "sub/Thumbs.db"};
        QTest::newRow("leftover goes with its folder, root stays")
            << base << QStringList{"a.bin", "sub/b.bin"} << 0 << QStringList{} << false;
        QTest::newRow("root removed when empty")
            << base << QStringList{"a.bin", "sub/b.bin"} << 0x1 << QStringList{} << true;
        QTest::newRow("foreign file keeps its folder and the root")
            << QStringList{"a.bin", "sub/b.bin", "sub/mine.txt"} << QStringList{"a.bin", "sub/b.bin"} << 0x1
            << QStringList{"sub/mine.txt"} << false;
        // The folder sub is emptied and goes, as keep.txt lies outside it and holds only the root.
        QTest::newRow("foreign file elsewhere keeps only the root")
            << QStringList{"a.bin", "sub/b.bin", "keep.txt"} << QStringList{"a.bin", "sub/b.bin"} << 0x1
            << QStringList{"keep.txt"} << false;
        // Case-sensitive names here: A.BIN does not name a.bin.
        QTest::newRow("names match with case")
            << QStringList{"a.bin", "b.bin"} << QStringList{"A.BIN", "b.bin"} << 0x1 << QStringList{"a.bin"} << false;
        // One foreign file keeps the folder with all its unlisted content: .DS_Store stays because
        // .hidden does.
        QTest::newRow("dot-files are foreign unless leftovers")
            << QStringList{"a.bin", ".hidden", ".DS_Store"} << QStringList{"a.bin"} << 0x1
            << QStringList{".DS_Store", ".hidden"} << false;
    }

    void plans()
    {
        QFETCH(QStringList, disk);
        QFETCH(QStringList, listed);
        QFETCH(int, flags);
        QFETCH(QStringList, left);
        QFETCH(bool, rootGone);
        QTemporaryDir dir;
        const QString root = dir.filePath("d");
        for (const QString& f : disk)
            filetest::writeFile(root + "/" + f, f.toUtf8());
        QtAdvancedFilesRemover remover(true, true);
        Run run(&remover);
        remover.remove(1, root, listed, Flags(flags));
        // The task must end without any answer. This includes the row with A.BIN, so a listed name
        // that is not on disk does not pause the task.
        QVERIFY(run.ended());
        QCOMPARE(QFileInfo::exists(root), !rootGone);
        if (!rootGone)
            QCOMPARE(filetest::listTree(root), left);
    }

    void asksBeforeRemovingForeignContent()
    {
        // Gives both answers to the same question, each time with a new folder and remover.
        for (bool proceed : {true, false}) {
            QTemporaryDir dir;
            const QString root = dir.filePath("d");
            filetest::writeFile(root + "/a.bin", "a");
            filetest::writeFile(root + "/sub/b.bin", "b");
            filetest::writeFile(root + "/sub/mine.txt", "m");
            QtAdvancedFilesRemover remover(false, true);
            Run run(&remover);
            remover.remove(7, root, {"a.bin", "sub/b.bin"},
                           QtAdvancedFilesRemover::AskBeforeRemovingExtraneous
                               | QtAdvancedFilesRemover::RemoveRootPathIfEmpty);
            QCOMPARE(run.extraneous.size(), 1);
            QCOMPARE(run.extraneous.at(0).at(1).toString(), root);
            // The question comes before the first removal, so even a listed file is still there
            // and aborting can leave the folder whole.
            QVERIFY(QFile::exists(root + "/a.bin"));
            if (proceed)
                remover.continueTask(7, false, false);
            else
                remover.abortTask(7);
            QVERIFY(run.ended());
            // Going on removes mine.txt as well, although it was never listed, and with it the
            // last thing that kept the root.
            QCOMPARE(QFileInfo::exists(root), !proceed);
            if (!proceed)
                QCOMPARE(filetest::listTree(root), (QStringList{"a.bin", "sub/b.bin", "sub/mine.txt"}));
        }
    }

    void errorsPauseUntilAnswered()
    {
        QTemporaryDir dir;
        const QString root = dir.path();
        // A folder where a file is expected cannot be removed as a file.
        filetest::writeFile(root + "/x1/inner", "1");
        filetest::writeFile(root + "/x2/inner", "2");
        filetest::writeFile(root + "/x3/inner", "3");
        QtAdvancedFilesRemover remover(false, true);
        Run run(&remover);
        // The three names fail in list order, which lets the error count show how far the task has
        // come.
        remover.remove(3, root, {"x1", "x2", "x3"}, {});
        QCOMPARE(run.error.size(), 1);
        QCOMPARE(run.error.at(0).at(1).toString(), root + "/x1");

        remover.continueTask(3, false, false); // tried again, fails again
        QCOMPARE(run.error.size(), 2);
        QCOMPARE(run.error.at(1).at(1).toString(), root + "/x1");

        remover.continueTask(3, true, false); // skipped; x2 fails next
        QCOMPARE(run.error.size(), 3);
        QCOMPARE(run.error.at(2).at(1).toString(), root + "/x2");

        remover.continueTask(3, true, true); // skips x2 and every later failure
        // x3 cannot be removed either, but its failure is no longer reported, so the count stays
        // at 3.
        QCOMPARE(run.error.size(), 3);
        QVERIFY(run.ended());

        // Not waiting any more: nothing happens.
        remover.continueTask(3, true, true);
        QCOMPARE(run.running.size(), 2);
    }

    void refusesNamesOutsideTheRoot()
    {
        QTemporaryDir dir;
        const QString root = dir.filePath("root");
        filetest::writeFile(root + "/in.bin", "i");
        filetest::writeFile(dir.filePath("outside.bin"), "o");
        filetest::writeFile(dir.filePath("elsewhere/victim.bin"), "v");
        // Makes link/victim.bin look like a name below the root while the file itself lies in
        // elsewhere.
        QVERIFY(QFile::link(dir.filePath("elsewhere"), root + "/link"));

        QtAdvancedFilesRemover remover(false, true);
        Run run(&remover);
        // Three ways to leave the root: a parent step, an absolute path and a link on the way. The
        // valid name comes last, so it is reached only after the refused ones.
        remover.remove(5, root, {"../outside.bin", dir.filePath("outside.bin"), "link/victim.bin", "in.bin"},
                       QtAdvancedFilesRemover::RemoveRootPathIfEmpty);
        // Each refused name pauses like a failure; skipping them all removes only what is inside.
        QCOMPARE(run.error.size(), 1);
        QVERIFY(QFile::exists(root + "/in.bin"));
        remover.continueTask(5, true, true);
        QVERIFY(run.ended());
        QVERIFY(QFile::exists(dir.filePath("outside.bin")));
        // Fails if the path were followed through the link instead of being refused.
        QVERIFY(QFile::exists(dir.filePath("elsewhere/victim.bin")));
        QVERIFY(!QFile::exists(root + "/in.bin"));
    }

    void recycleBinMode()
    {
        QTemporaryDir dir;
        const QString root = dir.filePath("d");
        filetest::writeFile(root + "/a.bin", "a");
        filetest::writeFile(root + "/sub/b.bin", "b");
        QtAdvancedFilesRemover remover(false, true);
        Run run(&remover);
        remover.remove(9, root, {"a.bin", "sub/b.bin"},
                       QtAdvancedFilesRemover::RemoveRootPathIfEmpty | QtAdvancedFilesRemover::MoveToRecycleBin);
        QVERIFY(run.ended());
        QVERIFY(!QFileInfo::exists(root));
        // The whole folder went to the bin as one item.
        const QStringList trashed = filetest::listTree(m_trashHome.filePath("Trash/files"));
        // Files moved one by one would not lie below d/. The bin is shared with other tests, so
        // look for the names rather than compare the whole list.
        QVERIFY2(trashed.contains("d/a.bin") && trashed.contains("d/sub/b.bin"), qPrintable(trashed.join(',')));
    }

    void emptyFolderRemovals()
    {
        QTemporaryDir dir;
        const QString onlyLeftover = dir.filePath("e1");
        const QString withFile = dir.filePath("e2");
        filetest::writeFile(onlyLeftover + "/desktop.ini", "x");
        filetest::writeFile(withFile + "/file.txt", "x");
        QtAdvancedFilesRemover remover(false, true);
        Run run(&remover);
        remover.removeEmptyFolder(1, onlyLeftover);
        remover.removeEmptyFolder(2, withFile);
        QVERIFY(!QFileInfo::exists(onlyLeftover));
        QVERIFY(QFile::exists(withFile + "/file.txt"));
        // Two tasks with two signals each: the folder that is kept also gets a start and an end.
        QCOMPARE(run.running.size(), 4);

        // Files already moved away: their folders go, a foreign file keeps its own.
        const QString moved = dir.filePath("m");
        filetest::writeFile(moved + "/keep/other.txt", "x");
        QDir().mkpath(moved + "/gone/deeper");
        // The named files need not exist; their paths tell which folders to look at. For
        // gone/deeper/f.bin both deeper and then its emptied parent go, while other.txt keeps
        // keep.
        remover.removeEmptyFoldersOfRemovedFiles(3, moved, {"gone/deeper/f.bin", "keep/f.bin"}, true);
        QCOMPARE(filetest::listTree(moved), QStringList{"keep/other.txt"});
        QVERIFY(!QFileInfo::exists(moved + "/gone"));

        // A missing file: no task at all.
        remover.removeFileIfExists(4, dir.filePath("nothing.bin"), {});
        // The third task raised the count from 4 to 6, and the missing file adds nothing to it.
        QCOMPARE(run.running.size(), 6);
    }
};

QTEST_GUILESS_MAIN(TestFileRemover)
#include "tst_fileremover.moc"
