/*
 * Copies real folder trees between temporary folders and compares the resulting tree, link
 * targets, progress and error with what the ignore rules allow. The copier lists the source in
 * steps on its own thread's event loop, so a test has to keep that loop turning until the run
 * ends. runCopy does this for the plain cases, while the slicing test calls copy() itself and
 * delivers the queued steps by hand.
 */
#include "filetestsupport.h"
#include "qtfileopsthreadsmanager.h"
#include "qtfilepathcopier.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

class TestFilePathCopier : public QObject
{
    Q_OBJECT

    QSharedPointer<QtFileOpsThreadsManager> m_threads;

    // Blocks until the copy ends and returns its error. A run that is already over when copy()
    // returns is not waited for, as no further signal would come; one that takes longer than 10
    // seconds is turned into error 99.
    AbstractError runCopy(QtFilePathCopier& copier, const QString& src, const QString& dst,
                          const QSet<QString>& suffixes = {}, const QStringList& dirs = {})
    {
        QSignalSpy running(&copier, &QtFilePathCopier::running);
        copier.copy(src, dst, suffixes, dirs);
        if (copier.isRunning() && !running.wait(10000))
            return genericError(99, "timeout");
        return copier.error();
    }

private slots:
    void init()
    {
        // QTest calls init() before each test function, so no threads or task ids carry over
        // between them.
        m_threads = QSharedPointer<QtFileOpsThreadsManager>::create(QSharedPointer<std::atomic<qint64>>::create(1),
                                                                     false, true);
    }

    void copiesTreeWithIgnoreRulesAndLinks()
    {
        QTemporaryDir dir;
        const QString src = dir.filePath("src"), dst = dir.filePath("dst");
        // More entries than one listing slice.
        for (int i = 0; i < 700; ++i)
            filetest::writeFile(QString("%1/many/f%2.bin").arg(src).arg(i), QByteArray::number(i));
        filetest::writeFile(src + "/report.LOG", "kept: suffixes compare exactly");
        filetest::writeFile(src + "/drop.log", "dropped");
        filetest::writeFile(src + "/.profile", "a dot-file is an ordinary file");
        filetest::writeFile(src + "/cache/a.bin", "dropped");
        // Folder names are ignored without regard to case, so "cache" drops Cache too, with all
        // that is below it. The whole name has to match: cached stays.
        filetest::writeFile(src + "/Cache/b/c.bin", "dropped");
        filetest::writeFile(src + "/cached/d.bin", "kept");
        filetest::writeFile(src + "/sub/file.txt", "target");
        filetest::writeFile(dir.filePath("outside.txt"), "outside");
        QVERIFY(QFile::link(src + "/sub/file.txt", src + "/inner.lnk"));
        QVERIFY(QFile::link(dir.filePath("outside.txt"), src + "/sub/outer.lnk"));

        QtFilePathCopier copier(m_threads);
        QSignalSpy progress(&copier, &QtFilePathCopier::progress);
        QCOMPARE(runCopy(copier, src, dst, {"log"}, {"cache"}).code, 0);

        const QStringList copied = filetest::listTree(dst);
        // The total is what proves that drop.log and both cache folders are absent; the loop below
        // only proves that the six others are present.
        QCOMPARE(copied.size(), 700 + 6);
        for (const char* name : {"report.LOG", ".profile", "cached/d.bin", "sub/file.txt", "inner.lnk", "sub/outer.lnk"})
            QVERIFY2(copied.contains(name), name);
        QCOMPARE(filetest::readFile(dst + "/many/f699.bin"), QByteArray("699"));
        // A link to something inside the source is redirected to its copy, while a link that leads
        // outside keeps its target.
        QCOMPARE(QFileInfo(dst + "/inner.lnk").symLinkTarget(), dst + "/sub/file.txt");
        QCOMPARE(QFileInfo(dst + "/sub/outer.lnk").symLinkTarget(), dir.filePath("outside.txt"));
        QCOMPARE(progress.last().at(0).toLongLong(), progress.last().at(1).toLongLong());

        // A new run starts from scratch.
        QCOMPARE(runCopy(copier, src + "/sub", dir.filePath("again")).code, 0);
        QCOMPARE(filetest::listTree(dir.filePath("again")), (QStringList{"file.txt", "outer.lnk"}));
        // The 6 is the length of "target", the content of file.txt. The link adds nothing, and
        // neither does the first run.
        QCOMPARE(progress.last().at(1).toLongLong(), 6);
    }

    void listsInSlices()
    {
        QTemporaryDir dir;
        const QString src = dir.filePath("src"), dst = dir.filePath("dst");
        for (int i = 0; i < 1000; ++i)
            filetest::writeFile(QString("%1/f%2.bin").arg(src).arg(i), "x");
        QtFilePathCopier copier(m_threads);
        QSignalSpy running(&copier, &QtFilePathCopier::running);
        copier.copy(src, dst);
        // 300 entries per step, each step one queued call: 300, 600, 900, then the last 100.
        int turns = 0;
        while (!QFileInfo::exists(dst) && turns < 10) {
            // Delivers only the calls queued for the copier, without running the event loop. A
            // step posted during delivery waits for the next turn, which makes the turns
            // countable.
            QCoreApplication::sendPostedEvents(&copier, QEvent::MetaCall);
            ++turns;
        }
        // The target appears only once listing is complete. Four slices in three turns leave the
        // first one to copy() itself.
        QCOMPARE(turns, 3);
        QVERIFY(copier.isRunning());
        QVERIFY(running.wait(10000));
        QCOMPARE(copier.error().code, 0);
        QCOMPARE(filetest::listTree(dst).size(), 1000);
    }

    void edgeRuns()
    {
        QTemporaryDir dir;
        QtFilePathCopier copier(m_threads);
        // A missing source is a failure, not an empty success.
        QVERIFY(runCopy(copier, dir.filePath("missing"), dir.filePath("t1")).isError());

        // Only links: the target folder is made and nothing else.
        filetest::writeFile(dir.filePath("x.txt"), "x");
        QDir().mkpath(dir.filePath("links"));
        QVERIFY(QFile::link(dir.filePath("x.txt"), dir.filePath("links/x.lnk")));
        QCOMPARE(runCopy(copier, dir.filePath("links"), dir.filePath("t2")).code, 0);
        QVERIFY(QFileInfo(dir.filePath("t2")).isDir());
        // Unlike sub/outer.lnk in the first test, which had a regular file beside it, this link is
        // not recreated.
        QCOMPARE(filetest::listTree(dir.filePath("t2")), QStringList());

        // A file that cannot be written ends the run with its error.
        filetest::writeFile(dir.filePath("src/a.txt"), "a");
        // Makes a.txt a folder in the target, so the file of that name cannot be created.
        filetest::writeFile(dir.filePath("t3/a.txt/blocker"), "a folder where the file should go");
        QVERIFY(runCopy(copier, dir.filePath("src"), dir.filePath("t3")).isError());
    }
};

QTEST_GUILESS_MAIN(TestFilePathCopier)
#include "tst_filepathcopier.moc"
