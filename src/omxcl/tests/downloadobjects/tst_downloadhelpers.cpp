/*
 * Tests two helpers that work beside a download: the speed meter, which turns growth in downloaded
 * bytes into a speed, and the companion, which creates, renames and merges a download's files. A
 * FakeDownload owns the record that the companion reads and changes, so a test prepares the
 * record, runs an operation, waits for operationFinished and then compares both the record and the
 * folder. Merges run a small shell script in place of ffmpeg. Time in the meter tests comes from a
 * local variable, so no test waits for a real second.
 */
#include "../process/testscripts.h"
#include "fakedownload.h"

#include "inet/qt/download/abstractdownloadfilesopscompanion.h"
#include "inet/qt/download/abstractdownloadsspeedmeter.h"
#include "qt/media/ffmpeg/qtffmpegavmerger.h"
#include "qt/media/ffmpeg/qtffmpegmanager.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <unistd.h>
#include <QThread>

using Companion = AbstractDownloadFilesOpsCompanion;

namespace {

// Gives the first file a single section with the given byte count, creating the file entry on
// first use. The section is replaced, not extended, so a smaller value imitates a restarted file.
// No signal is sent; the caller emits one when the meter should look.
void setDone(FakeDownload& d, qint64 done)
{
    if (d.record.files.isEmpty())
        d.record.files.append(AbstractDownloadFileInfo());
    d.record.files[0].sections = {{0, done, done}};
}

// The path is relative to the record's destination folder, so "a.bin" stands for dl/a.bin. Flags
// and tmpPath keep their defaults; tests that need a file already on disk set FileCreated
// themselves.
AbstractDownloadFileInfo newFile(const QString& path, qint64 size)
{
    AbstractDownloadFileInfo f;
    f.path = path;
    f.size = size;
    return f;
}

} // namespace

class TestDownloadHelpers : public QObject
{
    Q_OBJECT

    QTemporaryDir m_tmp;

    // A subfolder of the temporary directory, so that the script folders beside it are neither
    // wiped by init() nor counted when a test lists the downloaded files.
    QString dst() const { return m_tmp.path() + "/dl"; }

private slots:
    // Qt Test calls this before each test function and each data row, so files left by one case
    // cannot cause name collisions in the next.
    void init()
    {
        QDir(dst()).removeRecursively();
        QDir().mkpath(dst());
    }

    void speedMeterWindows()
    {
        time_t now = 100;
        AbstractDownloadsSpeedMeter meter;
        // The lambda captures now by reference, so assigning to the variable is enough to move the
        // meter's clock.
        meter.setClock([&] { return now; });
        FakeDownload d(1);
        meter.registerDownload(&d);
        meter.registerDownload(&d); // one entry, one set of connections

        setDone(d, 1000);
        emit d.changed(false);
        QCOMPARE(meter.speed(), 1000); // no window has completed yet
        now = 101;
        QCOMPARE(meter.speed(), 1000);
        // Nothing arrived between 101 and 102, so the window that has now completed is empty and
        // the earlier 1000 bytes no longer count.
        now = 102;
        QCOMPARE(meter.speed(), 0);

        // A restarted file counts nothing; its growth counts from the lower value.
        setDone(d, 200);
        emit d.changed(false);
        setDone(d, 700);
        emit d.running(true); // ignored
        // No changed signal follows the step to 700, so the 500 below shows that the meter also
        // reads the download on a running signal.
        emit d.running(false);
        now = 110; // a long window is still reported as one second's
        // The drop from 1000 to 200 adds nothing and the rise from 200 to 700 adds 500. The value
        // is not divided by the seconds that passed.
        QCOMPARE(meter.speed(), 500);
    }

    void speedMeterSharedTrackerAndDestroyedDownload()
    {
        time_t now = 50;
        auto tracker = QSharedPointer<OperationSpeedTracker>::create();
        // Both meters add to one tracker, so either of them reports the sum for both downloads.
        AbstractDownloadsSpeedMeter a(tracker), b(tracker);
        a.setClock([&] { return now; });
        b.setClock([&] { return now; });
        auto d1 = std::make_unique<FakeDownload>(1);
        FakeDownload d2(2);
        a.registerDownload(d1.get());
        b.registerDownload(&d2);
        setDone(*d1, 10);
        emit d1->changed(false);
        setDone(d2, 5);
        emit d2.changed(false);
        QCOMPARE(a.speed(), 15);
        QCOMPARE(tracker->totalBytes, 15);
        // Destroys a download that is still registered with a. Its 10 bytes stay in the total, and
        // d2 growing from 5 to 6 adds one more: 10 + 5 + 1 = 16. The clock stays at 50, so no
        // window ends in between.
        d1.reset();
        setDone(d2, 6);
        emit d2.changed(false);
        QCOMPARE(b.speed(), 16);
    }

    void companionStandardOperation()
    {
        FakeDownload owner(1);
        owner.record.destination = {DdtFolder, dst(), {}};
        owner.currentSettings.partialDownloadFileSuffix = "vltdownload";
        // The companion works on the owner's record itself, not on a copy: the files assigned
        // below, after construction, are the ones it handles.
        Companion companion(&owner, owner.record, owner.currentSettings, {});
        QSignalSpy finished(&companion, &Companion::operationFinished);
        QSignalSpy performing(&owner, &AbstractDownload::performingFilesOperations);
        QSignalSpy changed(&owner, &AbstractDownload::changed);

        companion.performRequiredStandardOp(); // no files: nothing at all
        QVERIFY(finished.isEmpty() && performing.isEmpty() && !companion.isPerformingOperation());

        owner.record.files = {newFile("a.bin", 4)};
        QVERIFY(companion.isStandardOpRequired());
        companion.performRequiredStandardOp();
        // Without a writers thread the operation is over when the call returns, so no waiting is
        // needed here.
        QCOMPARE(finished.size(), 1);
        QCOMPARE(finished[0][1].value<AbstractError>().code, 0);
        // The temporary name is the path, a dot and the suffix from the settings.
        QCOMPARE(owner.record.files[0].tmpPath, QString("a.bin.vltdownload"));
        QVERIFY(QFile::exists(dst() + "/a.bin.vltdownload"));
        QCOMPARE(changed.size(), 1);
        QCOMPARE(performing.size(), 2);
        QVERIFY(!companion.isStandardOpRequired());
    }

    void companionAsksInTheWritersThread()
    {
        // An empty file under the wanted name is enough to cause the collision.
        QFile existing(dst() + "/a.bin");
        QVERIFY(existing.open(QIODevice::WriteOnly));
        existing.close();
        FakeDownload owner(1);
        owner.record.destination = {DdtFolder, dst(), {}};
        owner.record.files = {newFile("a.bin", 4)};
        owner.record.existingFileReaction = DefrAsk; // the record's reaction wins over the settings'
        Companion companion(&owner, owner.record, owner.currentSettings, {});
        QThread writers;
        writers.start();
        companion.setWritersThread(&writers);
        QSignalSpy asked(&owner, &AbstractDownload::fileExistsActionRequired);
        QSignalSpy finished(&companion, &Companion::operationFinished);

        companion.performRequiredStandardOp();
        // The work runs in the other thread, so the test has to spin its event loop until the
        // question arrives. The operation then stays open until fileExistsAction answers it.
        QTRY_COMPARE(asked.size(), 1);
        companion.fileExistsAction(0, DfeaRename);
        QTRY_COMPARE(finished.size(), 1);
        QCOMPARE(finished[0][1].value<AbstractError>().code, 0);
        // The number goes before the extension: "a.bin" is taken, so the file becomes "a (1).bin".
        QCOMPARE(owner.record.files[0].path, QString("a (1).bin"));
        // A QThread must have finished before its object is destroyed, and this one goes before
        // the companion because it was declared later.
        writers.quit();
        writers.wait();
    }

    void companionSelfMerge()
    {
        FakeDownload owner(1);
        owner.record.destination = {DdtFolder, dst(), {}};
        owner.record.files = {newFile("clip.m4s", 3)};
        owner.record.files[0].flags = AbstractDownloadFileInfo::FileCreated;
        {
            Companion withoutMerger(&owner, owner.record, owner.currentSettings, {});
            QSignalSpy finished(&withoutMerger, &Companion::operationFinished);
            withoutMerger.performSelfMerge();
            QCOMPARE(finished.size(), 1);
            QCOMPARE(finished[0][1].value<AbstractError>().code, 2);
            QVERIFY(!withoutMerger.isPerformingOperation());
        }

        // A stand-in ffmpeg that copies its input to its output.
        const QString bin = m_tmp.path() + "/bin";
        QDir().mkpath(bin);
        // The script takes its third argument as the input. The loop without a list walks over all
        // the arguments and leaves the last one, the output path, in "last".
        QVERIFY(!writeScript(bin, "ffmpeg", "in=\"$3\"\nfor last; do :; done\ncp \"$in\" \"$last\"").isEmpty());
        auto manager = QSharedPointer<QtFfmpegManager>::create(bin, "ffmpeg", nullptr);
        auto merger = QSharedPointer<QtFfmpegAvMerger>::create(manager);

        QFile clip(dst() + "/clip.m4s");
        QVERIFY(clip.open(QIODevice::WriteOnly));
        clip.write("abc");
        clip.close();
        // Occupies the name the merged file would take, which forces the result to "clip (1).mp4".
        QFile taken(dst() + "/clip.mp4");
        QVERIFY(taken.open(QIODevice::WriteOnly));
        taken.close();

        Companion companion(&owner, owner.record, owner.currentSettings, merger);
        QSignalSpy finished(&companion, &Companion::operationFinished);
        companion.performSelfMerge();
        // The merge runs in a separate process, so the operation is still open when the call
        // returns.
        QVERIFY(companion.isPerformingOperation());
        QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 10000);
        QCOMPARE(finished[0][1].value<AbstractError>().code, 0);
        const auto& f = owner.record.files[0];
        QCOMPARE(f.path, QString("clip (1).mp4"));
        QCOMPARE(f.details->format, QString("mp4"));
        QCOMPARE(f.originType, 2);
        // The script copies the three bytes "abc", so the recorded size must match the merged
        // file's.
        QCOMPARE(f.size, 3);
        QCOMPARE(f.sections.size(), 1);
        QVERIFY(!QFile::exists(dst() + "/clip.m4s"));
        QVERIFY(!QFile::exists(dst() + "/clip.mp4.merging.vltdownload"));
        QVERIFY(!companion.isPerformingFilesOps());

        // A name that would leave the folder is refused before anything is written.
        owner.record.files[0].path = "../outside.m4s";
        companion.performSelfMerge();
        QCOMPARE(finished.size(), 2);
        QCOMPARE(finished[1][1].value<AbstractError>().code, 2);
        QVERIFY(!QFile::exists(m_tmp.path() + "/outside.mp4"));
    }

    // A start after a kill between the merge's end and its record of the final file: the record
    // names the merged output; what the folder holds decides how the merge is finished.
    void companionFinishesARecordedMerge_data()
    {
        // What the folder holds: the output under its temporary name, the segments' file, the final
        // name (as a second name of the output, or alone); and whether the record names the final file.
        QTest::addColumn<bool>("outputThere");
        QTest::addColumn<bool>("segmentsThere");
        QTest::addColumn<QString>("finalName");
        QTest::addColumn<bool>("recordNamesFinal");
        QTest::addColumn<int>("errorCode");
        QTest::newRow("killed before the segments went") << true << true << "" << false << 0;
        QTest::newRow("killed before the name was given") << true << false << "" << false << 0;
        QTest::newRow("killed after the name was given") << true << false << "link" << false << 0;
        // The one row where the record already names the final file; all that remains is to remove
        // the extra name of the output.
        QTest::newRow("killed before the temporary name went") << true << false << "link" << true << 0;
        // With neither the output nor the segments left, a file under the final name is accepted
        // as the merged result.
        QTest::newRow("renamed where links fail") << false << false << "alone" << false << 0;
        // Nothing remains to finish from, so the operation must fail with code 2 and not report a
        // missing file as complete.
        QTest::newRow("both gone") << false << false << "" << false << 2;
    }

    void companionFinishesARecordedMerge()
    {
        QFETCH(bool, outputThere);
        QFETCH(bool, segmentsThere);
        QFETCH(QString, finalName);
        QFETCH(bool, recordNamesFinal);
        QFETCH(int, errorCode);
        for (const QString& name : QDir(dst()).entryList(QDir::Files | QDir::Hidden))
            QFile::remove(dst() + "/" + name);
        // The contents differ in length: "merged" has 6 bytes and "segments" has 8. The size check
        // at the end therefore tells which of them ended up under the final name. The file is
        // closed when f goes out of scope.
        const auto write = [this](const QString& name, const QByteArray& bytes) {
            QFile f(dst() + "/" + name);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(bytes);
        };
        const QString output = "clip.mp4.merging.vltdownload";
        if (outputThere)
            write(output, "merged");
        if (segmentsThere)
            write("clip.mp4.vltdownload", "segments");
        // A hard link gives one file two names, so dropping the temporary name leaves the data in
        // place under the final one.
        if (finalName == "link")
            QCOMPARE(::link(QFile::encodeName(dst() + "/" + output).constData(),
                            QFile::encodeName(dst() + "/clip.mp4").constData()), 0);
        else if (finalName == "alone")
            write("clip.mp4", "merged");
        FakeDownload owner(1);
        owner.record.destination = {DdtFolder, dst(), {}};
        owner.record.files = {newFile("clip.mp4", 6)};
        auto& file = owner.record.files[0];
        file.flags = AbstractDownloadFileInfo::FileCreated;
        file.originType = 2;
        file.sections = {{0, 6, 6}};
        // The two stages of the record. In the later one, path is already final and only the
        // leftover output name is kept in resumeData. In the earlier one, tmpPath still points at
        // the output and resumeData names the segments' file to delete.
        if (recordNamesFinal) {
            owner.record.resumeData.insert("selfMergeOutputFile", output);
        } else {
            file.tmpPath = output;
            owner.record.resumeData.insert("selfMergeSegmentsFile", "clip.mp4.vltdownload");
        }
        QVERIFY(Companion::hasSelfMergeToComplete(owner.record));
        // No ffmpeg is run for it.
        auto merger = QSharedPointer<QtFfmpegAvMerger>::create(
            QSharedPointer<QtFfmpegManager>::create(m_tmp.path() + "/nothing", "ffmpeg", nullptr));
        Companion companion(&owner, owner.record, owner.currentSettings, merger);
        QSignalSpy finished(&companion, &Companion::operationFinished);
        companion.performSelfMerge();
        // Finishing a recorded merge needs only file operations, so the signal has arrived by the
        // time the call returns.
        QCOMPARE(finished.size(), 1);
        QCOMPARE(finished[0][1].value<AbstractError>().code, errorCode);
        QVERIFY(!companion.isPerformingOperation() && !companion.isPerformingFilesOps());
        if (errorCode != 0)
            return;
        // Hidden files are listed too, so this proves that both the temporary output and the
        // segments' file are gone.
        QCOMPARE(QDir(dst()).entryList(QDir::Files | QDir::Hidden), QStringList{"clip.mp4"});
        QCOMPARE(QFile(dst() + "/clip.mp4").size(), 6);
        QCOMPARE(owner.record.files[0].path, QString("clip.mp4"));
        QVERIFY(owner.record.files[0].tmpPath.isEmpty());
        // The markers must be cleared along with the files, or the next start would take the merge
        // for unfinished again.
        QVERIFY(!Companion::hasSelfMergeToComplete(owner.record));
        QVERIFY(!owner.record.resumeData.contains("selfMergeSegmentsFile"));
    }

    // An aborted merge leaves the record and the source file as they were and
    // removes the half-written output.
    void companionAbortedMerge()
    {
        FakeDownload owner(1);
        owner.record.destination = {DdtFolder, dst(), {}};
        owner.record.files = {newFile("clip.m4s", 3)};
        owner.record.files[0].flags = AbstractDownloadFileInfo::FileCreated;
        QFile clip(dst() + "/clip.m4s");
        QVERIFY(clip.open(QIODevice::WriteOnly));
        clip.write("abc");
        clip.close();
        const QString bin = m_tmp.path() + "/slowbin";
        QDir().mkpath(bin);
        // exec replaces the shell with sleep, so ending the process ends the sleep itself and
        // leaves no child behind.
        QVERIFY(!writeScript(bin, "ffmpeg", "exec sleep 5").isEmpty());
        auto manager = QSharedPointer<QtFfmpegManager>::create(bin, "ffmpeg", nullptr);
        auto merger = QSharedPointer<QtFfmpegAvMerger>::create(manager);
        // A copy taken before the merge, to compare with the live record after the abort.
        const AbstractDownloadPersistentInfo before = owner.record;

        Companion companion(&owner, owner.record, owner.currentSettings, merger);
        QSignalSpy finished(&companion, &Companion::operationFinished);
        QSignalSpy changed(&owner, &AbstractDownload::changed);
        companion.performSelfMerge();
        // The output takes the final name only when whole: a kill now leaves that name free.
        QVERIFY(!QFile::exists(dst() + "/clip.mp4"));
        // The script writes nothing, so the temporary output exists before ffmpeg has produced any
        // data.
        QVERIFY(QFile::exists(dst() + "/clip.mp4.merging.vltdownload"));
        companion.abortOperation();
        // The limit of 4 seconds is shorter than the script's 5, so the finish must come from the
        // abort and not from the script ending by itself.
        QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 4000);
        QVERIFY(finished[0][1].value<AbstractError>().code != 0);
        QVERIFY(owner.record == before);
        // The record is unchanged, so listeners must not be told otherwise.
        QVERIFY(changed.isEmpty());
        QVERIFY(!QFile::exists(dst() + "/clip.mp4"));
        QVERIFY(!QFile::exists(dst() + "/clip.mp4.merging.vltdownload"));
        QCOMPARE(QFile(dst() + "/clip.m4s").size(), 3);
        QVERIFY(!companion.isPerformingOperation() && !companion.isPerformingFilesOps());
    }
};

// Creates a core application without a GUI; its event loop is what the waiting checks and the
// ffmpeg process depend on.
QTEST_GUILESS_MAIN(TestDownloadHelpers)
#include "tst_downloadhelpers.moc"
