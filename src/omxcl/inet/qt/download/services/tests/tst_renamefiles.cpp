/*
 * Checks renaming one file of a download through the rename manager, with real files, locks and
 * records. A request takes the download's lock, renames the file on disk under the name in use
 * there, updates the record, unlocks and then answers with the finished signal. The tests follow
 * that path for success, for each kind of refusal, for a lock that has to wait and for a call from
 * another thread. Apart from names refused at once, answers arrive through the event loop, so the
 * tests wait for them before looking at the disk and the record.
 */
#include "abstractdownloadsrenamefilesmanager.h"
#include "callfromanotherthread.h"
#include "filetasksrig.h"
#include "testfiles.h"

#include <QFileInfo>
#include <QSignalSpy>
#include <QTest>

namespace {
// The base rig supplies the locker, records and file threads. Being a base class it is built
// first, so the manager can take them in its initialiser.
struct RenameRig : FileTasksRig
{
    AbstractDownloadsRenameFilesManager manager{fullLocker, infos, fileThreads};
    QSignalSpy finished{&manager, &AbstractDownloadsRenameFilesManager::finished};
    QSignalSpy running{&manager, &AbstractDownloadsRenameFilesManager::running};
    QSignalSpy pathsChanged{infos.data(), &AbstractDownloadsInfosKeeper::filesPathsOnDiskChanged};
    // The download's lock reason at each answer.
    QStringList reasonsAtAnswer;

    explicit RenameRig(const char* name) : FileTasksRig(name)
    {
        // Samples the lock while the signal is being delivered. Looking after the wait would prove
        // nothing about order, since the lock could have been released after the answer. An empty
        // reason means it was already free.
        QObject::connect(&manager, &AbstractDownloadsRenameFilesManager::finished, &manager,
                         [this](qint64 id, const AbstractError&) { reasonsAtAnswer << lockReason(id); });
    }

    // A download in <temp>/dl whose one file has `path` and, when given, the name on disk `tmpPath`.
    void addDownload(qint64 id, const QString& path, const QString& tmpPath = {})
    {
        AbstractDownloadPersistentInfo info;
        info.destination.type = DdtFolder;
        info.destination.path = folder();
        AbstractDownloadFileInfo file;
        file.path = path;
        file.tmpPath = tmpPath;
        // Matches the four bytes of "data" written below.
        file.size = 4;
        file.flags = AbstractDownloadFileInfo::FileCreated;
        info.files.append(file);
        infos->add(id, info);
        // Only one file is written: under the temporary name when there is one, otherwise under
        // the final name.
        writeFile(folder() + "/" + (tmpPath.isEmpty() ? path : tmpPath), "data");
    }
    QString folder() const { return path("dl"); }
    QString onDisk(const QString& name) const { return folder() + "/" + name; }
    AbstractError error(int i) const { return finished.at(i).at(1).value<AbstractError>(); }
};
} // namespace

class TestRenameFiles : public QObject
{
    Q_OBJECT
private slots:
    void renamesTheNameInUseOnDisk_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("tmpPath");
        QTest::addColumn<QString>("newName");
        QTest::addColumn<QString>("renamedPath");
        QTest::addColumn<QString>("renamedTmpPath");
        QTest::newRow("final name") << "a.zip" << "" << "b.zip" << "b.zip" << "";
        // The new name replaces only the last part of the path, so sub/a.zip becomes sub/b.zip and
        // not b.zip.
        QTest::newRow("in a sub-folder") << "sub/a.zip" << "" << "b.zip" << "sub/b.zip" << "";
        // With a temporary name in use, that is the one renamed: sub/a.zip.part becomes
        // sub/b.part, while the final path sub/a.zip stays as it was.
        QTest::newRow("partial name") << "sub/a.zip" << "sub/a.zip.part" << "b.part" << "sub/a.zip" << "sub/b.part";
    }
    void renamesTheNameInUseOnDisk()
    {
        QFETCH(QString, path);
        QFETCH(QString, tmpPath);
        QFETCH(QString, newName);
        QFETCH(QString, renamedPath);
        QFETCH(QString, renamedTmpPath);
        RenameRig rig("rename-ok");
        rig.addDownload(4, path, tmpPath);
        const QString oldOnDisk = rig.onDisk(tmpPath.isEmpty() ? path : tmpPath);

        rig.manager.renameFile(4, 0, newName);
        // The request is still under way when renameFile returns, so this must be checked before
        // the wait.
        QVERIFY(rig.manager.isRunning());
        QTRY_COMPARE(rig.finished.size(), 1);
        QCOMPARE(rig.finished.at(0).at(0).toLongLong(), 4);
        QCOMPARE(rig.error(0).code, 0);
        QVERIFY(!QFileInfo::exists(oldOnDisk));
        QCOMPARE(readFile(rig.onDisk(renamedTmpPath.isEmpty() ? renamedPath : renamedTmpPath)), QByteArray("data"));
        const auto file = rig.infos->info(4).files.at(0);
        QCOMPARE(file.path, renamedPath);
        QCOMPARE(file.tmpPath, renamedTmpPath);
        // One signal carrying just this id: listeners hear of a rename once, not once for each
        // step.
        QCOMPARE(rig.pathsChanged.size(), 1);
        QCOMPARE(rig.pathsChanged.at(0).at(0).value<QList<qint64>>(), QList<qint64>{4});
        // Unlocked before the answer.
        QCOMPARE(rig.reasonsAtAnswer, QStringList{QString()});
        QVERIFY(!rig.locks->isLocked(4));
        // One signal for the start and one for the end.
        QCOMPARE(rig.running.size(), 2);
        QVERIFY(!rig.manager.isRunning());
    }

    void failuresAnswerAfterTheUnlockAndChangeNothing_data()
    {
        QTest::addColumn<int>("fileIndex");
        QTest::addColumn<QString>("newName");
        QTest::addColumn<QString>("setUp");
        QTest::addColumn<int>("code");
        QTest::newRow("name exists") << 0 << "b.zip" << "existing" << 5;
        // The record has a single file, so index 1 is the first one out of range.
        QTest::newRow("index outside the files") << 1 << "b.zip" << "" << 11;
        QTest::newRow("file gone from disk") << 0 << "b.zip" << "deleted" << 1;
        QTest::newRow("locked by another task") << 0 << "b.zip" << "locked" << 12;
    }
    void failuresAnswerAfterTheUnlockAndChangeNothing()
    {
        QFETCH(int, fileIndex);
        QFETCH(QString, newName);
        QFETCH(QString, setUp);
        QFETCH(int, code);
        RenameRig rig("rename-fail");
        rig.addDownload(6, "a.zip");
        if (setUp == "existing")
            writeFile(rig.onDisk("b.zip"), "other");
        if (setUp == "deleted")
            QFile::remove(rig.onDisk("a.zip"));
        // Takes the lock under another reason, as a different task would. The returned id is kept
        // to prove later that this very lock is still held.
        const qint64 foreign = setUp == "locked" ? rig.locks->lock(6, "moveFiles", false) : -1;
        // A snapshot of the whole record, so a failure that altered any compared field would show,
        // not only a changed path.
        const AbstractDownloadPersistentInfo before = rig.infos->info(6);

        rig.manager.renameFile(6, fileIndex, newName);
        QTRY_COMPARE(rig.finished.size(), 1);
        QCOMPARE(rig.error(0).code, code);
        QCOMPARE(rig.error(0).category, std::string("GenericError"));
        QVERIFY(rig.infos->info(6) == before);
        QVERIFY(rig.pathsChanged.isEmpty());
        if (setUp != "deleted")
            QCOMPARE(readFile(rig.onDisk("a.zip")), QByteArray("data"));
        if (setUp == "existing")
            QCOMPARE(readFile(rig.onDisk("b.zip")), QByteArray("other"));
        // Here the lock belongs to someone else and must survive the failed request. In the other
        // cases the manager took it itself and must have released it before answering.
        if (setUp == "locked") {
            QVERIFY(rig.locks->checkLock(6, foreign, "moveFiles"));
        } else {
            QCOMPARE(rig.reasonsAtAnswer, QStringList{QString()});
            QVERIFY(!rig.locks->isLocked(6));
        }
        QVERIFY(!rig.manager.isRunning());
    }

    void namesThatAreNoPlainNameAreRefusedBeforeAnyLock()
    {
        RenameRig rig("rename-names");
        rig.addDownload(2, "sub/a.zip");
        QSignalSpy lockChanges(rig.locks.data(), &AbstractDownloadsLocksManager::lockChanged);
        // The last name has a zero character in the middle. It is joined from pieces because a
        // plain C string would end at the zero and leave just "a".
        const QStringList names{"../x", "a/b", ".", "..", "/etc/x", QString("a") + QChar(0) + "b"};
        for (const QString& name : names)
            rig.manager.renameFile(2, 0, name);
        // No waiting here: these refusals are answered before renameFile returns.
        QCOMPARE(rig.finished.size(), names.size());
        for (int i = 0; i < names.size(); ++i) {
            QCOMPARE(rig.error(i).code, 2);
            QCOMPARE(rig.error(i).category, std::string("GenericError"));
        }
        // The empty name stays unanswered.
        rig.manager.renameFile(2, 0, QString());
        // Gives a queued answer to the empty name the chance to arrive before the count is
        // compared again.
        QCoreApplication::processEvents();
        QCOMPARE(rig.finished.size(), names.size());
        QVERIFY(lockChanges.isEmpty());
        QVERIFY(rig.running.isEmpty());
        QCOMPARE(readFile(rig.onDisk("sub/a.zip")), QByteArray("data"));
        // The two places "../x" could lead to: beside the download folder if taken from dl, or
        // inside it if taken from dl/sub.
        QVERIFY(!QFileInfo::exists(rig.path("x")) && !QFileInfo::exists(rig.onDisk("x")));
        QCOMPARE(rig.infos->info(2).files.at(0).path, QString("sub/a.zip"));
    }

    // A running download: the lock waits for its stop, and the request stays under way meanwhile.
    void secondRequestWhileOneRunsIsIgnored()
    {
        RenameRig rig("rename-twice");
        rig.addDownload(3, "a.zip");
        rig.addDownload(5, "c.zip");
        const auto live = rig.runningDownload(3);
        rig.manager.renameFile(3, 0, "b.zip");
        // The reason is set as soon as the lock is requested, although the download has yet to
        // stop.
        QCOMPARE(rig.lockReason(3), QString("renameFiles"));
        // Download 3 already has a request under way, so this one is dropped without an answer.
        // The next call is for download 5 and proceeds alongside.
        rig.manager.renameFile(3, 0, "other.zip");
        rig.manager.renameFile(5, 0, "d.zip");
        // The running state is shared by all requests: the second download joins a run already
        // begun and causes no further signal.
        QCOMPARE(rig.running.size(), 1);
        QTRY_COMPARE(rig.finished.size(), 2);
        // Three calls give two answers. The extra wait leaves time for a wrong third one to show
        // up.
        QTest::qWait(50);
        QCOMPARE(rig.finished.size(), 2);
        QVERIFY(!rig.pack->download(3));
        QCOMPARE(readFile(rig.onDisk("b.zip")), QByteArray("data"));
        QCOMPARE(readFile(rig.onDisk("d.zip")), QByteArray("data"));
        QVERIFY(!QFileInfo::exists(rig.onDisk("other.zip")));
        QCOMPARE(rig.running.size(), 2);
        QVERIFY(!rig.manager.isRunning());
    }

    // The record disappears between the request and the granting of the lock. The manager must
    // look it up again once it has the lock, and it answers with the same code as for an index
    // outside the files.
    void recordRemovedWhileTheLockWaits()
    {
        RenameRig rig("rename-removed");
        rig.addDownload(8, "a.zip");
        const auto live = rig.runningDownload(8);
        rig.manager.renameFile(8, 0, "b.zip");
        rig.infos->remove({8});
        QTRY_COMPARE(rig.finished.size(), 1);
        QCOMPARE(rig.error(0).code, 11);
        QCOMPARE(readFile(rig.onDisk("a.zip")), QByteArray("data"));
        QVERIFY(!rig.locks->isLocked(8));
    }

    void calledFromAnotherThread()
    {
        RenameRig rig("rename-thread");
        rig.addDownload(1, "a.zip");
        // The rename must still give one answer and an updated record when it is requested outside
        // the thread that owns the manager.
        callFromAnotherThread([&] { rig.manager.renameFile(1, 0, "b.zip"); });
        QTRY_COMPARE(rig.finished.size(), 1);
        QCOMPARE(rig.error(0).code, 0);
        QCOMPARE(rig.infos->info(1).files.at(0).path, QString("b.zip"));
    }
};

QTEST_GUILESS_MAIN(TestRenameFiles)
#include "tst_renamefiles.moc"
