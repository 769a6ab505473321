/*
 * Runs virus checks, on demand and automatic, with a shell script in the scanner's place and
 * compares what the script was given with what the download's record shows. A check goes from the
 * checker, which works out the path from the record, to the launcher, which runs the process while
 * the download is locked and emits taskFinished at its end. The automatic checker sits in front of
 * that and reacts to the tracker's finished signal, which the tests emit themselves. Files beside
 * the script steer it, so they must be written before the check they are meant for starts.
 */
#include "abstractdownloadprocesslaunchmanager.h"
#include "abstractdownloadsautomaticviruschecker.h"
#include "abstractdownloadsviruschecker.h"
#include "filetasksrig.h"
#include "folderdownloadrecord.h"
#include "inet/qt/download/manager/abstractdownloadstracker.h"
#include "qt/misc/antivirus/qtusercustomantivirusmanager.h"
#include "qt/process/qtprocesslaunchmanager.h"
#include "testparentsumminfosource.h"
#include "testscripts.h"

#include <QSignalSpy>
#include <QTest>

namespace {
// The virus check over real locks with a scanner script that notes its folder
// and arguments, waits for the file "gate" when "hold" exists, and exits with
// the code in "exitcode".
struct VirusCheckRig
{
    // Declared first because the constructor builds the launcher, checker and trackers from its
    // keepers and locks.
    FileTasksRig files;
    QSharedPointer<AbstractDownloadProcessLaunchManager> launcher;
    QSharedPointer<AbstractDownloadsVirusChecker> checker;
    QSharedPointer<QtUserCustomAntivirusManager> scanner = QSharedPointer<QtUserCustomAntivirusManager>::create();
    QSharedPointer<AbstractDownloadsTracker> tracker;
    QSharedPointer<AbstractDownloadsAutomaticVirusChecker> automatic;
    std::unique_ptr<QSignalSpy> finished;
    QString bin;

    explicit VirusCheckRig(const QString& name) : files(name)
    {
        launcher = QSharedPointer<AbstractDownloadProcessLaunchManager>::create(
            files.fullLocker, QSharedPointer<QtProcessLaunchManager>::create(nullptr), files.runTime);
        checker = QSharedPointer<AbstractDownloadsVirusChecker>::create(launcher, files.infos);
        tracker = QSharedPointer<AbstractDownloadsTracker>::create(
            files.infos, files.runTime, QSharedPointer<TestParentSummInfoSource>::create(),
            AbstractDownloadsTracker::ExcludeFn());
        automatic = QSharedPointer<AbstractDownloadsAutomaticVirusChecker>::create(checker, tracker, files.infos,
                                                                                   files.locks);
        // The spy is on the launcher, so it counts the end of checks from both the checker and the
        // automatic one.
        finished = std::make_unique<QSignalSpy>(launcher.data(), &AbstractDownloadProcessLaunchManager::taskFinished);
        bin = files.path("bin");
        QDir().mkpath(bin);
        // Each call appends its working folder, then one argument per line, then a line of dashes.
        // An argument with spaces therefore stays one line, and calls() can cut the log apart
        // again. The call is logged before the wait for the gate, so a test can see that the
        // scanner is running while it is held. Without an exitcode file the script exits with 0.
        scanner->setExecutablePath(writeScript(
            bin, "scanner",
            "d=$(dirname \"$0\")\n"
            "{ pwd; for a in \"$@\"; do printf '%s\\n' \"$a\"; done; echo ---; } >> \"$d/calls.log\"\n"
            "if [ -e \"$d/hold\" ]; then while [ ! -e \"$d/gate\" ]; do sleep 0.02; done; fi\n"
            "exit $(cat \"$d/exitcode\" 2>/dev/null || echo 0)"));
        scanner->setArgumentsTemplate("--scan %path% -q");
        checker->setAntivirus(scanner);
    }

    static void touch(const QString& path, const QByteArray& text = {})
    {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        f.open(QIODevice::WriteOnly | QIODevice::Truncate);
        f.write(text);
    }

    void addDownload(qint64 id, const QString& folder, const QStringList& names, quint64 flags = 0, int createdBy = 1)
    {
        AbstractDownloadPersistentInfo info = folderDownloadRecord(folder, names);
        info.createdBy = createdBy;
        info.flags = flags;
        files.infos->add(id, info);
    }

    QList<QStringList> calls() const
    {
        QList<QStringList> result;
        // Every entry reads folder, then arguments: with the template above, index 0 is the
        // folder, 1 is "--scan", 2 the path and 3 "-q". The log ends with a separator, and
        // skipping empty parts avoids an empty last call.
        for (const QString& call : readAllText(bin + "/calls.log").split("---\n", Qt::SkipEmptyParts))
            result << call.split('\n', Qt::SkipEmptyParts);
        return result;
    }
    // The count is the total since the rig was made, not since the last wait. More than asked for
    // also passes, so tests that must rule out an extra check compare the size afterwards.
    bool waitFinished(int count) const { return QTest::qWaitFor([&] { return finished->size() >= count; }, 5000); }
};
} // namespace

class TestVirusCheck : public QObject
{
    Q_OBJECT
private slots:
    void pathToScan_data()
    {
        QTest::addColumn<qint64>("flags");
        QTest::addColumn<QString>("destination");
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<QString>("path");
        // With flag 0x4000 the destination itself is scanned; the same two files without it would
        // go through the search for a common folder.
        QTest::newRow("own folder") << qint64(0x4000) << "/d/D" << QStringList{"a", "b"} << "/d/D";
        // A single file is scanned by itself, which leaves the rest of the shared folder out.
        QTest::newRow("one file") << qint64(0) << "/d/Downloads" << QStringList{"a.exe"} << "/d/Downloads/a.exe";
        QTest::newRow("one folder") << qint64(0) << "/d/Downloads" << QStringList{"Album/1.mp3", "Album/2.mp3"}
                                    << "/d/Downloads/Album";
        // Album and Extras share nothing below the destination, so the whole destination has to be
        // scanned.
        QTest::newRow("two sub-folders") << qint64(0) << "/d/Downloads" << QStringList{"Album/1.mp3", "Extras/x.exe"}
                                         << "/d/Downloads";
        // The files lie in A/b, A/b/c and A, and A is the deepest folder holding all three. The
        // slash ending the destination must not be doubled.
        QTest::newRow("deeper and shallower") << qint64(0) << "/d/" << QStringList{"A/b/1", "A/b/c/2", "A/3"} << "/d/A";
        // For a root the ending slash is the path itself and has to stay, also after a drive
        // letter.
        QTest::newRow("root") << qint64(0) << "/" << QStringList{"x", "y"} << "/";
        QTest::newRow("drive root") << qint64(0) << "C:/" << QStringList{"x", "y"} << "C:/";
        // An empty path means there is nothing to scan.
        QTest::newRow("no files") << qint64(0) << "/d" << QStringList{} << "";
    }

    void pathToScan()
    {
        QFETCH(qint64, flags);
        QFETCH(QString, destination);
        QFETCH(QStringList, files);
        QFETCH(QString, path);
        QCOMPARE(AbstractDownloadsVirusChecker::pathToScan(flags, destination, files), path);
    }

    void scannerGetsPathAndFolderUnderTheLock()
    {
        VirusCheckRig rig("viruscheck-paths");
        const QString d = rig.files.path("Down loads");
        // A leading dash, a space and a quote in the name: it must arrive as one argument, with
        // its folder in front so that it does not look like an option.
        rig.addDownload(1, d, {"-rf it's.exe"});
        rig.addDownload(2, d, {"Album/1.mp3", "Extras/x.exe"});
        rig.addDownload(3, d + "/Own", {"a", "b"}, 0x4000);
        rig.addDownload(4, d, {});
        // Holding the scanner keeps the operation running while its lock and state are looked at.
        VirusCheckRig::touch(rig.bin + "/hold");
        rig.checker->checkDownload(1);
        QTRY_COMPARE(rig.calls().size(), 1);
        QCOMPARE(rig.files.lockReason(1), QString("virusCheck"));
        QVERIFY(rig.files.runTime->info(1).lockOperation->running);
        // The gate stays in place, so the later checks pass the hold without waiting.
        VirusCheckRig::touch(rig.bin + "/gate");
        QVERIFY(rig.waitFinished(1));
        QVERIFY(!rig.files.fullLocker->isLocked(1));
        QVERIFY(!rig.files.runTime->info(1).lockOperation->error.isError());

        rig.checker->checkDownload(2);
        // Waiting for each check before the next keeps the order of the log fixed for the
        // comparison below.
        QVERIFY(rig.waitFinished(2));
        rig.checker->checkDownload(3);
        QVERIFY(rig.waitFinished(3));
        rig.checker->checkDownload(4); // no file: nothing
        rig.checker->checkDownload(99);
        // That nothing starts cannot be waited for, so a short time is given in which a wrong call
        // would show.
        QTest::qWait(100);
        QCOMPARE(rig.calls(), (QList<QStringList>{{d, "--scan", d + "/-rf it's.exe", "-q"},
                                                  {d, "--scan", d, "-q"},
                                                  {d + "/Own", "--scan", d + "/Own", "-q"}}));
        QCOMPARE(rig.finished->size(), 3);

        // Without an antivirus a check is dropped silently: no process and no finished signal.
        rig.checker->setAntivirus({});
        rig.checker->checkDownload(1);
        QTest::qWait(100);
        QCOMPARE(rig.finished->size(), 3);
    }

    void scannerFindsOrFailsInTheRecord()
    {
        VirusCheckRig rig("viruscheck-exit");
        const QString d = rig.files.path("dl");
        rig.addDownload(1, d, {"eicar.com"});
        VirusCheckRig::touch(rig.bin + "/exitcode", "1");
        rig.checker->checkDownload(1);
        QVERIFY(rig.waitFinished(1));
        // A non-zero exit is recorded as the operation's error, with the exit code as its code,
        // and is still readable after the check has ended.
        const AbstractDownloadLockOperationInfo loi = rig.files.runTime->info(1).lockOperation;
        QCOMPARE(loi.error.code, 1);
        QCOMPARE(loi.error.category, std::string("GenericError"));
        QCOMPARE(loi.error.description, std::string("exit code 1"));
        QVERIFY(loi.errorTime.isValid());

        // A scanner that cannot start leaves the launcher's error.
        rig.scanner->setExecutablePath(rig.files.path("no-such-scanner"));
        rig.checker->checkDownload(1);
        // taskFinished also comes for a process that never started, so waiting on it does not
        // hang.
        QVERIFY(rig.waitFinished(2));
        QVERIFY(rig.files.runTime->info(1).lockOperation->error.isError());
        QVERIFY(rig.files.runTime->info(1).lockOperation->error.description != "exit code 1");
    }

    void automaticCheckOnFinishAndUnlock()
    {
        VirusCheckRig rig("viruscheck-automatic");
        const QString d = rig.files.path("dl");
        rig.addDownload(1, d, {"a"});
        // Same as download 1 apart from createdBy 2, which keeps it out of the automatic check.
        rig.addDownload(2, d, {"b"}, 0, 2);
        rig.addDownload(3, d, {});
        rig.addDownload(4, d, {"c"});
        rig.addDownload(5, d, {"e"});
        emit rig.tracker->downloadsFinished({1});
        QTest::qWait(50);
        QVERIFY(rig.calls().isEmpty()); // off at first

        rig.automatic->setEnabled(true);
        bool wait = false;
        // Each lock call returns a value that the matching unlock has to present.
        const qint64 lock4 = rig.files.fullLocker->lock(4, "moveFiles", false, &wait);
        const qint64 lock5 = rig.files.fullLocker->lock(5, "moveFiles", false, &wait);
        // Of these six only 1 is scanned now: 2 has another createdBy, 3 has no files, 4 and 5 are
        // locked, and 77 has no record.
        emit rig.tracker->downloadsFinished({1, 2, 3, 4, 5, 77});
        QVERIFY(rig.waitFinished(1));
        QCOMPARE(rig.calls().size(), 1);
        QCOMPARE(rig.calls().at(0).at(2), d + "/a");

        // The locked ones start once their lock goes, unless removed meanwhile.
        rig.files.infos->remove({5});
        QVERIFY(rig.files.fullLocker->unlock(5, lock5));
        QVERIFY(rig.files.fullLocker->unlock(4, lock4));
        QVERIFY(rig.waitFinished(2));
        QTest::qWait(100);
        QCOMPARE(rig.calls().size(), 2);
        QCOMPARE(rig.calls().at(1).at(2), d + "/c");

        // Switched off, nothing more.
        rig.automatic->setEnabled(false);
        emit rig.tracker->downloadsFinished({1});
        QTest::qWait(100);
        QCOMPARE(rig.calls().size(), 2);
    }
};

QTEST_GUILESS_MAIN(TestVirusCheck)
#include "tst_viruscheck.moc"
