/*
 * Exercises asynchronous reading, copying and moving with real files in temporary folders. The
 * tests that need file threads take them from the threads manager that init() rebuilds, so
 * outcomes arrive as signals, and a test must create its spies before starting the work and let
 * events run before checking. The rename mover is the exception: its result is there as soon as
 * the call returns. Expected byte counts and progress values rest on a copy chunk of 524288 bytes.
 */
#include "filetestsupport.h"
#include "fs/qt/qtfileflushes.h"
#include "qtasyncfile.h"
#include "qtfilecopier.h"
#include "qtfilemoverbycopy.h"
#include "qtfilemoverbyrename.h"
#include "qtfileopsthreadsmanager.h"
#include "threadsignalspy.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

class TestFileCopy : public QObject
{
    Q_OBJECT

    QSharedPointer<QtFileOpsThreadsManager> m_threads;

    // Picks the error out of a recorded signal. The default argument index 1 fits finished(name,
    // error); QtAsyncFile::failed carries its error first, so checks of that signal pass 0.
    static AbstractError errorOf(const QList<QList<QVariant>>& spy, int signal = 0, int arg = 1)
    {
        return spy.at(signal).at(arg).value<AbstractError>();
    }

private slots:
    // Qt Test calls this before each test function and again for each data row, so no thread or
    // queue state is carried from one case to the next.
    void init()
    {
        m_threads = QSharedPointer<QtFileOpsThreadsManager>::create(QSharedPointer<std::atomic<qint64>>::create(1),
                                                                     false, true);
    }

    void asyncFileRunsInItsThread()
    {
        QTemporaryDir dir;
        filetest::writeFile(dir.filePath("f.bin"), "0123456789");
        QtAsyncFile file;
        QThread* fileThread = m_threads->thread(dir.path());
        file.moveToThread(fileThread);
        // The spies are attached before the first call because the file now belongs to another
        // thread and may emit there at any moment after that.
        ThreadSignalSpy opened(&file, &QtAsyncFile::opened);
        ThreadSignalSpy data(&file, &QtAsyncFile::data);
        ThreadSignalSpy failed(&file, &QtAsyncFile::failed);
        ThreadSignalSpy size(&file, &QtAsyncFile::size);
        ThreadSignalSpy closed(&file, &QtAsyncFile::closed);

        // Never opened: everything is ignored.
        file.read(4);
        file.seek(2);
        file.write("x");
        file.querySize();
        file.close();

        file.open(dir.filePath("f.bin"), QIODevice::ReadOnly);
        // The calls are made without waiting for opened and must still take effect in order: from
        // offset 6 of ten bytes, the first read of 100 yields the four bytes "6789" and the second
        // yields an empty array.
        file.seek(6);
        file.read(100);
        file.read(100);
        file.querySize();
        QTRY_COMPARE(data.size(), 2);
        QCOMPARE(opened.size(), 1);
        QCOMPARE(data.at(0).at(0).toByteArray(), QByteArray("6789"));
        QCOMPARE(data.at(1).at(0).toByteArray(), QByteArray()); // end of file, no failure
        QTRY_COMPARE(size.size(), 1);
        QCOMPARE(size.at(0).at(0).toLongLong(), 10);
        file.close();
        QTRY_COMPARE(closed.size(), 1);
        QVERIFY(!file.isOpened());
        // A query after close() gets no answer. As there is no signal to wait for, the test gives
        // the file thread 20 ms and checks that the count is still 1.
        file.querySize();
        QTest::qWait(20);
        QCOMPARE(size.size(), 1);
        // The spy has been listening since the start, so a zero here also covers the calls made
        // before the first open: they were dropped without reporting a failure.
        QCOMPARE(failed.size(), 0);

        file.open(dir.filePath("missing.bin"), QIODevice::ReadOnly | QIODevice::ExistingOnly);
        QTRY_COMPARE(failed.size(), 1);
        QCOMPARE(errorOf(failed, 0, 0).code, 5);
        QCOMPARE(errorOf(failed, 0, 0).category, std::string("QtFileError"));
        // Closing after a failed open emits nothing, so the count of closed stays at the one from
        // the successful open.
        file.close();
        QTest::qWait(20);
        QCOMPARE(closed.size(), 1);
        QVERIFY(!file.isOpened());
    }

    void copies_data()
    {
        QTest::addColumn<qint64>("size");
        QTest::addColumn<qint64>("existing"); // -1: no destination yet
        QTest::addColumn<qint64>("resumeFrom");
        QTest::newRow("empty source") << qint64(0) << qint64(-1) << qint64(0);
        // 3 * 524288 + 17 is 1572881 bytes: three full chunks and a last one of 17, so the loop
        // over chunks and its short final step are both covered.
        QTest::newRow("several chunks") << qint64(3 * 524288 + 17) << qint64(-1) << qint64(0);
        // The old tail of a longer destination must not survive.
        QTest::newRow("over a longer file") << qint64(1000) << qint64(5000) << qint64(0);
        // Half of the file is already in place. Continuing at 300000, a full chunk would end at
        // 824288, past the end, so the first report is cut to the size, 600000.
        QTest::newRow("resumed") << qint64(600000) << qint64(300000) << qint64(300000);
        QTest::newRow("resumed over a longer file") << qint64(600000) << qint64(900000) << qint64(300000);
        QTest::newRow("resumed past a shorter file") << qint64(600000) << qint64(100000) << qint64(300000);
    }

    void copies()
    {
        QFETCH(qint64, size);
        QFETCH(qint64, existing);
        QFETCH(qint64, resumeFrom);
        QTemporaryDir dir;
        const QByteArray content = filetest::patternBytes(size, 1);
        const QString src = dir.filePath("src.bin");
        const QString dst = dir.filePath("out/dst.bin");
        filetest::writeFile(src, content);
        // Owner and group may read but others may not. Under a common umask such as 022 a newly
        // created file would also be readable by others, so the later comparison shows that the
        // copy took over the source's permissions.
        QFile::setPermissions(src, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup);
        if (existing >= 0) {
            // Resumed: the first bytes are already right; the rest is junk.
            QByteArray old = filetest::patternBytes(existing, 2);
            old.replace(0, std::min(resumeFrom, existing), content.left(resumeFrom));
            filetest::writeFile(dst, old);
        } else {
            // With no old destination its folder has to be made here, since nothing else in this
            // case creates "out".
            QDir().mkpath(dir.filePath("out"));
        }

        QtFileCopier copier(m_threads);
        QSignalSpy finished(&copier, &QtFileCopier::finished);
        QSignalSpy progress(&copier, &QtFileCopier::progressChanged);
        QSignalSpy created(&copier, &QtFileCopier::fileCreated);
        // The last argument turns off renaming on a clash: an existing destination is written in
        // place, finished reports the requested name and fileCreated stays silent.
        // renamesOnClash() covers the other setting, which is the default.
        copier.copyFile(src, dst, resumeFrom, false);
        // The copier is busy from the moment copyFile() returns, even for an empty source, and
        // that is what makes it ignore the second call below.
        QVERIFY(copier.isRunning());
        copier.copyFile(src, dir.filePath("other.bin"), 0, false); // ignored while running
        QVERIFY(finished.wait(5000));
        QCOMPARE(errorOf(finished).code, 0);
        QCOMPARE(finished.at(0).at(0).toString(), dst);
        QVERIFY(!copier.isRunning());
        QCOMPARE(created.size(), 0);
        QVERIFY(filetest::readFile(dst) == content);
        QCOMPARE(QFile::permissions(dst), QFile::permissions(src));
        QVERIFY(!QFile::exists(dir.filePath("other.bin")));
        // An empty source has no chunk to report, so finished is its sole signal.
        if (size == 0) {
            QCOMPARE(progress.size(), 0);
        } else {
            const qint64 resumedAt = existing >= 0 ? std::min(resumeFrom, existing) : 0;
            // Progress counts from the start of the file, not of this run. For 1572881 bytes
            // copied from zero the first report is 524288; for 1000 bytes it is 1000.
            QCOMPARE(progress.first().at(0).toLongLong(), std::min(size, resumedAt + 524288));
            QCOMPARE(progress.last().at(0).toLongLong(), size);
            QCOMPARE(progress.last().at(1).toLongLong(), size);
        }
    }

    void copierInsideAFileThread()
    {
        // Living in the very thread of its files, every handle answers directly.
        QTemporaryDir dir;
        const QByteArray content = filetest::patternBytes(3 * 524288 + 1, 4);
        filetest::writeFile(dir.filePath("src.bin"), content);
        QtFileCopier copier(m_threads);
        // The source and destination folders are both this one, so the copier shares the thread
        // that the manager gives for it.
        copier.moveToThread(m_threads->thread(dir.path()));
        ThreadSignalSpy finished(&copier, &QtFileCopier::finished);
        // Queued into the copier's thread. The lambda refers to locals of this test, so the test
        // has to stay in this function until finished has arrived.
        QMetaObject::invokeMethod(&copier, [&] { copier.copyFile(dir.filePath("src.bin"), dir.filePath("dst.bin")); });
        // The copier emits in its own thread, possibly before a wait() would begin.
        QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 5000);
        QCOMPARE(errorOf(finished).code, 0);
        QVERIFY(filetest::readFile(dir.filePath("dst.bin")) == content);
        QMetaObject::invokeMethod(&copier, [&] { copier.copyFile(dir.filePath("missing.bin"), dir.filePath("x.bin"), 0, false); });
        QTRY_COMPARE(finished.size(), 2);
        QCOMPARE(errorOf(finished, 1).code, 5);
        // An object can be pushed to another thread only from the one it lives in, so the move
        // back is run there. The blocking call matters: the copier is destroyed in this thread as
        // soon as the function ends.
        QMetaObject::invokeMethod(
            &copier, [&] { copier.moveToThread(QCoreApplication::instance()->thread()); },
            Qt::BlockingQueuedConnection);
    }

    void renamesOnClash()
    {
        QTemporaryDir dir;
        filetest::writeFile(dir.filePath("src.bin"), "new");
        filetest::writeFile(dir.filePath("a.txt"), "old");
        QtFileCopier copier(m_threads);
        QSignalSpy finished(&copier, &QtFileCopier::finished);
        QSignalSpy created(&copier, &QtFileCopier::fileCreated);
        // With the default arguments a taken name is not overwritten. The number goes before the
        // suffix, "a (1).txt", and both fileCreated and finished give the name really used, which
        // callers must take instead of the one they asked for.
        copier.copyFile(dir.filePath("src.bin"), dir.filePath("a.txt"));
        QVERIFY(finished.wait(5000));
        QCOMPARE(created.size(), 1);
        QCOMPARE(created.at(0).at(0).toString(), dir.filePath("a (1).txt"));
        QCOMPARE(finished.at(0).at(0).toString(), dir.filePath("a (1).txt"));
        QCOMPARE(filetest::readFile(dir.filePath("a (1).txt")), QByteArray("new"));
        QCOMPARE(filetest::readFile(dir.filePath("a.txt")), QByteArray("old"));
    }

    void failuresAndAbort()
    {
        QTemporaryDir dir;
        QtFileCopier copier(m_threads);
        QSignalSpy finished(&copier, &QtFileCopier::finished);
        copier.copyFile(dir.filePath("missing.bin"), dir.filePath("dst.bin"), 0, false);
        QVERIFY(finished.wait(5000));
        QCOMPARE(errorOf(finished).category, std::string("QtFileError"));
        QCOMPARE(errorOf(finished).code, 5);

        filetest::writeFile(dir.filePath("src.bin"), filetest::patternBytes(2 * 524288));
        copier.copyFile(dir.filePath("src.bin"), dir.filePath("dst2.bin"), 0, false);
        copier.abort(); // before either file has opened
        // wait() counts signals that arrive after it begins, so an aborted copy ends later through
        // the event loop and not inside abort(). The hash in tst_filehash.cpp differs: its abort()
        // reports at once.
        QVERIFY(finished.wait(5000));
        QCOMPARE(errorOf(finished, 1).code, 4);
        QCOMPARE(errorOf(finished, 1).category, std::string("GenericError"));

        // No folder for the numbered name: empty name and the file error.
        copier.copyFile(dir.filePath("src.bin"), dir.filePath("no/such/dst.bin"));
        // The same copier has now run three times, after a failure and after an abort, so neither
        // leaves it stuck in the running state.
        QTRY_COMPARE(finished.size(), 3);
        QCOMPARE(finished.at(2).at(0).toString(), QString());
        QVERIFY(errorOf(finished, 2).isError());
    }

    void renameMover_data()
    {
        QTest::addColumn<bool>("renameIfExists");
        QTest::addColumn<bool>("sourceExists");
        QTest::addColumn<QString>("expectedName"); // empty: failure
        // What b.bin must hold afterwards: "old" if it was spared, "new" if the moved file
        // replaced it.
        QTest::addColumn<QByteArray>("atDesired");
        QTest::newRow("numbered on clash") << true << true << "b (1).bin" << QByteArray("old");
        QTest::newRow("replaces without renaming") << false << true << "b.bin" << QByteArray("new");
        QTest::newRow("missing source keeps the target") << false << false << "" << QByteArray("old");
    }

    void renameMover()
    {
        QFETCH(bool, renameIfExists);
        QFETCH(bool, sourceExists);
        QFETCH(QString, expectedName);
        QFETCH(QByteArray, atDesired);
        QTemporaryDir dir;
        if (sourceExists)
            filetest::writeFile(dir.filePath("a.bin"), "new");
        filetest::writeFile(dir.filePath("b.bin"), "old");
        QtFileMoverByRename mover;
        QSignalSpy finished(&mover, &QtAbstractFileMover::finished);
        QSignalSpy created(&mover, &QtAbstractFileMover::fileCreated);
        mover.moveFile(dir.filePath("a.bin"), dir.filePath("b.bin"), 0, renameIfExists);
        // Checked without running the event loop: a move by rename has finished by the time
        // moveFile() returns.
        QCOMPARE(finished.size(), 1);
        QCOMPARE(finished.at(0).at(0).toString(), expectedName.isEmpty() ? QString() : dir.filePath(expectedName));
        QCOMPARE(errorOf(finished).isError(), expectedName.isEmpty());
        // fileCreated goes with the renaming mode and is expected once there; a plain replacement
        // or a failure without that mode emits none.
        QCOMPARE(created.size(), renameIfExists ? 1 : 0);
        QCOMPARE(filetest::readFile(dir.filePath("b.bin")), atDesired);
        QVERIFY(!QFile::exists(dir.filePath("a.bin")));
        QVERIFY(!mover.isRunning());
    }

    void copyMoverKeepsTimesAndRemovesSource()
    {
        QTemporaryDir dir;
        const QString src = dir.filePath("src.bin");
        filetest::writeFile(src, "payload");
        const QDateTime when = QDateTime::fromSecsSinceEpoch(1600000000);
        {
            // The inner scope closes the file before the move starts, so no handle of the test is
            // still open on the source.
            QFile f(src);
            QVERIFY(f.open(QIODevice::ReadWrite));
            // The source gets 1600000000.7 s while the check below expects exactly 1600000000: the
            // mover carries the time over in whole seconds and drops the fraction.
            QVERIFY(f.setFileTime(when.addMSecs(700), QFileDevice::FileModificationTime));
        }
        QtFileMoverByCopy mover(m_threads, true, true);
        QSignalSpy finished(&mover, &QtAbstractFileMover::finished);
        // The flush counters are shared by the whole process and may already be above zero, so the
        // test compares differences: one data flush and one folder flush for this move.
        const QtFileFlushes::Counts before = QtFileFlushes::counts();
        mover.moveFile(src, dir.filePath("dst.bin"), 0, false);
        QVERIFY(finished.wait(5000));
        QCOMPARE(errorOf(finished).code, 0);
        // The only copy left is on the disk, under its name, before the source went.
        QCOMPARE(QtFileFlushes::counts().data - before.data, 1u);
        QCOMPARE(QtFileFlushes::counts().folders - before.folders, 1u);
        QCOMPARE(QFileInfo(dir.filePath("dst.bin")).lastModified(), when);
        QVERIFY(!QFile::exists(src));
        mover.abort(); // idle: nothing
        QVERIFY(!mover.isRunning());
    }
};

// Supplies a QCoreApplication, whose event loop delivers the queued signals these tests wait for,
// without needing a display.
QTEST_GUILESS_MAIN(TestFileCopy)
#include "tst_filecopy.moc"
