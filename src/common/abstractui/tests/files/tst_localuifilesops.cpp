// Removal tasks as the user interface follows them, on the real file threads
// and files remover in temp folders.
#include "local/files/localuifilesops.h"
#include "qt/file/qtadvancedfilesremover.h"
#include "qt/file/qtfileopsthreadsmanager.h"
#include "testfiles.h"

#include <QDir>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <memory>

namespace {

struct FilesOpsRig
{
    QSharedPointer<QtFileOpsThreadsManager> threads =
        QSharedPointer<QtFileOpsThreadsManager>::create(QSharedPointer<std::atomic<qint64>>::create(1), false, true);
    LocalUiFilesOps ops{threads};
    QTemporaryDir dir;
    QSignalSpy removingChanged{&ops, &AbstractUiFilesOps::removingFilesChanged};
    QSignalSpy extraneous{&ops, &AbstractUiFilesOps::extraneousFilesDetected};

    // Removes the download's file "mine.bin" and its folder; with a file of
    // someone else's beside it the task asks first. Its task id.
    qint64 removeDownloadFolder(const QString& name, bool withForeignFile)
    {
        const QString folder = dir.filePath(name);
        writeFile(folder + "/mine.bin", "mine");
        if (withForeignFile)
            writeFile(folder + "/theirs.txt", "theirs");
        const qint64 id = threads->nextTaskId();
        threads->filesRemover(folder)->remove(
            id, folder, {"mine.bin"},
            QtAdvancedFilesRemover::RemoveRootPathIfEmpty | QtAdvancedFilesRemover::AskBeforeRemovingExtraneous);
        return id;
    }
};

} // namespace

class TestLocalUiFilesOps : public QObject
{
    Q_OBJECT
private slots:
    // One task waits for an answer while another runs through: the flag turns
    // on with the first and off with the last, an answer from another thread
    // ends the waiting one.
    void overlappingTasksToggleTheFlagOnceEachWay()
    {
        FilesOpsRig rig;
        QVERIFY(!rig.ops.removingFiles());
        const qint64 asking = rig.removeDownloadFolder("asking", true);
        QTRY_COMPARE(rig.extraneous.size(), 1);
        QCOMPARE(rig.extraneous.first(), (QVariantList{asking, rig.dir.filePath("asking")}));
        QVERIFY(rig.ops.removingFiles());
        QCOMPARE(rig.removingChanged.size(), 1);

        rig.removeDownloadFolder("plain", false);
        QTRY_VERIFY(!QFileInfo::exists(rig.dir.filePath("plain")));
        QTest::qWait(20);
        QVERIFY(rig.ops.removingFiles());
        QCOMPARE(rig.removingChanged.size(), 1);
        QVERIFY(QFileInfo::exists(rig.dir.filePath("asking/theirs.txt")));

        LocalUiFilesOps* ops = &rig.ops;
        std::unique_ptr<QThread> caller(QThread::create([ops, asking] { ops->continueRemoveFiles(asking, false, false); }));
        caller->start();
        caller->wait();
        QTRY_VERIFY(!rig.ops.removingFiles());
        QCOMPARE(rig.removingChanged.size(), 2);
        QVERIFY(!QFileInfo::exists(rig.dir.filePath("asking")));
    }

    void abortEndsAPausedTask()
    {
        FilesOpsRig rig;
        const qint64 asking = rig.removeDownloadFolder("asking", true);
        QTRY_COMPARE(rig.extraneous.size(), 1);
        rig.ops.abortRemoveFiles(asking);
        QTRY_VERIFY(!rig.ops.removingFiles());
        QCOMPARE(rig.removingChanged.size(), 2);
        QCOMPARE(readFile(rig.dir.filePath("asking/mine.bin")), QByteArray("mine"));
        QCOMPARE(readFile(rig.dir.filePath("asking/theirs.txt")), QByteArray("theirs"));
    }

    // Reports the ops can't place change nothing; a failed file is relayed with its task.
    void strayReportsAndRelayedQuestions()
    {
        FilesOpsRig rig;
        QSignalSpy failed(&rig.ops, &AbstractUiFilesOps::gotErrorRemovingFile);
        QSignalSpy exists(&rig.ops, &AbstractUiFilesOps::pathExistsResult);
        emit rig.threads->fileRemoveTaskRunning(999, false);
        emit rig.threads->filesThreadTaskFinished(12345, &rig);
        QVERIFY(rig.removingChanged.isEmpty() && exists.isEmpty());
        emit rig.threads->gotErrorRemovingFile(7, QStringLiteral("/x/locked.bin"));
        QCOMPARE(failed.size(), 1);
        QCOMPARE(failed.first(), (QVariantList{qint64(7), QStringLiteral("/x/locked.bin")}));
        QCOMPARE(rig.ops.separator(), QLatin1Char('/'));
    }

    void pathQuestionsFromAnotherThread()
    {
        FilesOpsRig rig;
        QSignalSpy exists(&rig.ops, &AbstractUiFilesOps::pathExistsResult);
        LocalUiFilesOps* ops = &rig.ops;
        const QString path = rig.dir.path();
        std::unique_ptr<QThread> caller(QThread::create([ops, path] {
            ops->checkIfPathExists(path);
            ops->checkIfPathExists(path);
        }));
        caller->start();
        caller->wait();
        QTRY_COMPARE(exists.size(), 2);
        for (const auto& answer : exists)
            QCOMPARE(answer, (QVariantList{path, true}));
    }
};

QTEST_MAIN(TestLocalUiFilesOps)
#include "tst_localuifilesops.moc"
