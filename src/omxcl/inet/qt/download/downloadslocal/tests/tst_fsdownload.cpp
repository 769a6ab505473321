/*
 * Runs local-file downloads end to end on real files in a temporary folder, then the copy worker
 * alone. Download tests build a record, let FsRig make the download and give it a writers thread,
 * issue a command, wait until it stops running, and check the record, the last error and the bytes
 * on disk. Worker tests call FsDownloadWorker directly in the test thread and watch its finished
 * signal. Errors are matched by code and by a source marker such as "fsdownload,352", so a marker
 * changed in the tested code must change here too.
 */
#include "fsdownload.h"
#include "fsdownloadsmodule.h"
#include "fsdownloadworker.h"
#include "inet/qt/download/abstractdownloadpersistentinfokeyvalue.h"
#include "qtfileopsthreadsmanager.h"
#include "testfiles.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <climits>
#include <unistd.h>

namespace {

// The fixed seed gives the same bytes on each run. The buffer is filled in 4-byte words, so size
// must be a multiple of 4 or the last bytes stay uninitialized.
QByteArray randomBytes(qint64 size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator generator(19);
    generator.fillRange(reinterpret_cast<quint32*>(bytes.data()), size / 4);
    return bytes;
}

// A temp folder with a source file, a destination folder and the writers threads.
struct FsRig
{
    // Declared before the threads so that it is destroyed after them; the folder is removed only
    // once the thread manager is gone.
    QTemporaryDir dir;
    QtFileOpsThreadsManager threads{QSharedPointer<std::atomic<qint64>>::create(1), false, false};
    QString source;
    QString target;

    explicit FsRig(const QByteArray& content = "0123456789")
    {
        source = dir.filePath("src/source.bin");
        target = dir.filePath("dst");
        writeFile(source, content);
        QDir().mkpath(target);
    }
    // Only a folder destination gets a path; a memory record keeps the default one.
    AbstractDownloadPersistentInfo record(const QString& sourcePath, int destinationType = DdtFolder) const
    {
        AbstractDownloadPersistentInfo info;
        info.source.url = QUrl::fromLocalFile(sourcePath);
        info.destination.type = destinationType;
        if (destinationType == DdtFolder)
            info.destination.path = target;
        return info;
    }
    // The writers thread comes from this rig, so declare the rig before the download; the download
    // is then destroyed first.
    std::unique_ptr<FsDownload> download(const AbstractDownloadPersistentInfo& info)
    {
        auto d = std::make_unique<FsDownload>(1);
        d->setWritersThread(threads.thread(target));
        d->setInfo(info);
        return d;
    }
    // Spins the event loop until the download is idle, for up to 20 seconds. On a timeout the
    // macro returns from this helper only, so the calling test still goes on to its own checks.
    static void run(FsDownload& d, AbstractDownloadCommand cmd = AdcStart)
    {
        d.doCommand(cmd);
        QTRY_VERIFY_WITH_TIMEOUT(!d.isRunning(), 20000);
    }
};

// cmp exits with 0 only for identical files. QProcess::execute gives a negative value when cmp
// cannot be started, which also counts as unequal.
bool filesEqual(const QString& a, const QString& b)
{
    return QProcess::execute("cmp", {"-s", a, b}) == 0;
}

void verifyError(const AbstractError& error, int code, const std::string& source)
{
    QCOMPARE(error.code, code);
    QCOMPARE(error.source, source);
}

} // namespace

// Qt Test runs these slots as separate cases, and a slot ending in _data supplies the rows for its
// namesake. Tests that touch files build their own FsRig, so no files carry over between cases or
// rows.
class TestFsDownload : public QObject
{
    Q_OBJECT
private slots:
    void module()
    {
        FsDownloadsModule module;
        QCOMPARE(module.uniqueId(), QString("downloadslocal"));
        QCOMPARE(module.supportedSourceCheckPriority(), INT_MIN);
        QVERIFY(module.supportedSource(QUrl::fromLocalFile("/tmp/x")));
        // The file scheme is not enough; a URL without a path is refused.
        QVERIFY(!module.supportedSource(QUrl("file://")));
        QVERIFY(!module.supportedSource(QUrl("https://a.example/x")));
        auto d = module.createDownload(4, nullptr);
        QCOMPARE(d->info().moduleUid, QString("downloadslocal"));
        QVERIFY(d->info().flags & AbstractDownloadPersistentInfo::FlagSupportsRestart);
    }

    void queryFillsTheFileEntry()
    {
        FsRig rig;
        auto d = rig.download(rig.record(rig.source));
        QSignalSpy running(d.get(), &AbstractNetworkConsumerWithExtraTasks::running);
        FsRig::run(*d, AdcQueryInfo);
        // One signal for going to running and one for going back to idle.
        QCOMPARE(running.size(), 2);
        const auto& file = d->info().files.value(0);
        QCOMPARE(d->info().files.size(), 1);
        QCOMPARE(file.path, QString("source.bin"));
        QCOMPARE(file.size, 10);
        QCOMPARE(file.lastModified, QFileInfo(rig.source).lastModified());
        // A section is start, length and done bytes: one section spans all 10 bytes with nothing
        // copied yet.
        QCOMPARE(file.sections, (QList<AbstractDownloadFileSection>{{0, 10, 0}}));
        QCOMPARE(d->info().resumeSupport, 1);
        QCOMPARE(d->lastError().code, 0);
        // A query only reads the source; it must not create the destination.
        QVERIFY(!QFile::exists(rig.target + "/source.bin"));
    }

    // Copies 64 MiB, stops half way, resumes from the key/value form of the record.
    void bigCopyStopsAndResumes()
    {
        const qint64 size = 64 * 1024 * 1024;
        FsRig rig(randomBytes(size));
        auto first = rig.download(rig.record(rig.source));
        NetworkUsageSettings limit;
        // The limit stretches the copy so that the stop arrives while bytes are still left.
        limit.maxDownloadSpeed = 64 * 1024 * 1024;
        first->setNetworkUsageSettings(limit);
        QSignalSpy stopping(first.get(), &AbstractDownload::stopping);
        // The condition stays true for later progress reports, so the stop may be sent more than
        // once; the single stopping signal checked below shows that repeats are absorbed.
        connect(first.get(), &AbstractNetworkConsumer::progressChanged, first.get(), [&](qlonglong done) {
            if (done >= size / 2)
                first->doCommand(AdcStop);
        });
        FsRig::run(*first);
        QCOMPARE(stopping.size(), 1);
        verifyError(first->lastError(), 4, "fsdownload,505");
        const qint64 saved = first->info().files[0].doneBytes();
        QVERIFY(saved >= size / 2 && saved < size);
        // The file was preallocated to its size before the copy.
        QCOMPARE(QFileInfo(rig.target + "/source.bin").size(), size);

        // The record is read before first is reset, and first is gone before second runs, so two
        // downloads never write the same file at once.
        auto second = rig.download(persistentInfoFromVariantHash(toVariantHash(first->info())));
        first.reset();
        QList<qint64> progress;
        connect(second.get(), &AbstractNetworkConsumer::progressChanged, second.get(),
                [&](qlonglong done) { progress << done; });
        FsRig::run(*second);
        QCOMPARE(second->lastError().code, 0);
        QVERIFY(second->info().isFinished());
        // The first report shows where the copy resumed. With 33554432 bytes saved it must be
        // 34603008, one 1 MiB step further; a copy begun again from zero would report 1048576. The
        // minimum covers a remainder shorter than one step.
        QCOMPARE(progress.value(0), std::min(size, saved + FsDownloadWorker::MaxStepBytes));
        QVERIFY(filesEqual(rig.source, rig.target + "/source.bin"));

        auto memory = rig.download(rig.record(rig.source, DdtMemory));
        FsRig::run(*memory);
        QCOMPARE(memory->lastError().code, 0);
        QCOMPARE(memory->info().destination.data, readFile(rig.source));
    }

    // With no bytes to copy, the file must still be created and the record must still count as
    // finished.
    void emptySourceMakesAnEmptyFile()
    {
        FsRig rig("");
        auto d = rig.download(rig.record(rig.source));
        FsRig::run(*d);
        QCOMPARE(d->lastError().code, 0);
        QVERIFY(d->info().isFinished());
        QVERIFY(QFile::exists(rig.target + "/source.bin"));
        QCOMPARE(QFileInfo(rig.target + "/source.bin").size(), 0);
    }

    void changedSourceNeedsARestart()
    {
        FsRig rig;
        auto d = rig.download(rig.record(rig.source));
        FsRig::run(*d);
        // The source grows from 10 to 13 bytes, so it no longer matches the size stored by the
        // first run.
        writeFile(rig.source, "0123456789abc");
        auto info = d->info();
        info.setFinished(false, true);
        d->setInfo(info);
        FsRig::run(*d);
        verifyError(d->lastError(), 7, "fsdownload,352");
        QCOMPARE(d->lastError().description, std::string("Source file changed; restart the download"));
        QVERIFY(d->info().flags & AbstractDownloadPersistentInfo::FlagRemoteResourceChanged);
        // The refused start keeps the old size in the record, so a later plain start can still see
        // the mismatch. Only the restart below accepts the new source and clears the flag.
        QCOMPARE(d->info().files[0].size, 10);
        FsRig::run(*d, AdcRestart);
        QCOMPARE(d->lastError().code, 0);
        QVERIFY(!(d->info().flags & AbstractDownloadPersistentInfo::FlagRemoteResourceChanged));
        QVERIFY(filesEqual(rig.source, d->info().filePath(0, false)));
    }

    // The line column is the number in the expected "fsdownload,N" marker, which tells apart
    // checks that share code 7. Rows with the same number are stopped by the same check, as with
    // the three ways to reach the source itself.
    void sourceAndRecordErrors_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("code");
        QTest::addColumn<int>("line");
        QTest::newRow("not a local file") << "web" << 7 << 332;
        QTest::newRow("missing source") << "missing" << 11 << 335;
        QTest::newRow("folder source") << "folder" << 7 << 337;
        QTest::newRow("unreadable source") << "unreadable" << 7 << 337;
        QTest::newRow("two files") << "twoFiles" << 7 << 339;
        QTest::newRow("progress beyond size") << "beyond" << 7 << 361;
        QTest::newRow("unknown destination") << "destination" << 7 << 410;
        QTest::newRow("same file") << "same" << 7 << 426;
        QTest::newRow("same file via symlink") << "symlink" << 7 << 426;
        QTest::newRow("same file via hard link") << "hardlink" << 7 << 426;
        QTest::newRow("destination shorter") << "shorter" << 7 << 437;
        QTest::newRow("no folder") << "noFolder" << 7 << 450;
    }
    void sourceAndRecordErrors()
    {
        QFETCH(QString, kind);
        QFETCH(int, code);
        QFETCH(int, line);
        FsRig rig;
        auto info = rig.record(rig.source);
        // Size and time match the source, so rows that use this entry are not refused as a changed
        // source before reaching their own check.
        AbstractDownloadFileInfo file;
        file.path = "source.bin";
        file.size = 10;
        file.lastModified = QFileInfo(rig.source).lastModified();
        if (kind == "web") {
            info.source.url = QUrl("https://a.example/source.bin");
        } else if (kind == "missing") {
            info.source.url = QUrl::fromLocalFile(rig.dir.filePath("nothing.bin"));
        } else if (kind == "folder") {
            info.source.url = QUrl::fromLocalFile(rig.dir.filePath("src"));
        } else if (kind == "unreadable") {
            // Root ignores permission bits, so the source would open and the expected error would
            // not come.
            if (::geteuid() == 0)
                QSKIP("root reads every file");
            QFile::setPermissions(rig.source, QFileDevice::WriteOwner);
        } else if (kind == "twoFiles") {
            info.files = {file, file};
        } else if (kind == "beyond") {
            // The sections hold 6 + 5 = 11 done bytes, one more than the file size of 10.
            file.sections = {{0, 6, 6}, {6, 6, 5}};
            info.files = {file};
        } else if (kind == "destination") {
            info.destination.type = 5;
        } else if (kind == "same") {
            // The destination folder is the source's own, so the target path is the source file.
            info.destination.path = rig.dir.filePath("src");
        } else if (kind == "symlink") {
            // The two paths differ as text and meet only once the link is resolved, so comparing
            // strings would not catch this.
            QVERIFY(QFile::link(rig.dir.filePath("src"), rig.dir.filePath("srclink")));
            info.destination.path = rig.dir.filePath("srclink");
        } else if (kind == "hardlink") {
            // Both names lead to one file on disk although neither path is a link to resolve. The
            // entry is named copy.bin so that the download aims at the second name.
            QCOMPARE(::link(QFile::encodeName(rig.source).constData(),
                            QFile::encodeName(rig.target + "/copy.bin").constData()), 0);
            file.path = "copy.bin";
            info.files = {file};
        } else if (kind == "shorter") {
            // The record claims 8 bytes done in a created file, but only 3 are on disk, so there
            // is nothing valid to resume from.
            file.sections = {{0, 10, 8}};
            file.flags = AbstractDownloadFileInfo::FileCreated;
            info.files = {file};
            writeFile(rig.target + "/source.bin", "abc");
        } else if (kind == "noFolder") {
            info.destination.path.clear();
        }
        const auto before = info;
        auto d = rig.download(info);
        QSignalSpy running(d.get(), &AbstractNetworkConsumerWithExtraTasks::running);
        FsRig::run(*d);
        // A refused start still reports running and then idle, so listeners see a complete cycle.
        QCOMPARE(running.size(), 2);
        verifyError(d->lastError(), code, "fsdownload," + std::to_string(line));
        QCOMPARE(d->info().destination, before.destination);
        QCOMPARE(d->info().moduleUid, QString("downloadslocal"));
        // A refusal must not lose or change the progress already recorded.
        if (!before.files.isEmpty())
            QCOMPARE(d->info().files.value(0).doneBytes(), before.files.value(0).doneBytes());
        // This matters most for the same-file rows: opening the source as the destination could
        // truncate it before the first read.
        QCOMPARE(readFile(rig.source), QByteArray("0123456789"));
        if (kind == "shorter")
            QCOMPARE(readFile(rig.target + "/source.bin"), QByteArray("abc"));
    }

    // The record claims 8 of 10 bytes, but the destination does not exist. Unlike the "destination
    // shorter" row, this is no error: the copy begins again at zero, and the full content proves
    // it, since resuming at 8 would lack the first bytes.
    void deletedDestinationStartsOver()
    {
        FsRig rig;
        auto info = rig.record(rig.source);
        AbstractDownloadFileInfo file;
        file.path = "source.bin";
        file.size = 10;
        file.sections = {{0, 10, 8}};
        file.flags = AbstractDownloadFileInfo::FileCreated;
        info.files = {file};
        auto d = rig.download(info);
        FsRig::run(*d);
        QCOMPARE(d->lastError().code, 0);
        QCOMPARE(readFile(rig.target + "/source.bin"), QByteArray("0123456789"));
    }

    // The stop arrives while the question about the existing file is unanswered. The download must
    // end without waiting for an answer and leave the old file as it was.
    void stopWhileAskedAboutAnExistingFile()
    {
        FsRig rig;
        writeFile(rig.target + "/source.bin", "old");
        auto d = rig.download(rig.record(rig.source));
        AbstractDownloadSettings settings;
        settings.existingFileReaction = DefrAsk;
        d->setSettings(settings);
        QSignalSpy asked(d.get(), &AbstractDownload::fileExistsActionRequired);
        d->doCommand(AdcStart);
        QTRY_COMPARE(asked.size(), 1);
        d->doCommand(AdcStop);
        QTRY_VERIFY(!d->isRunning());
        verifyError(d->lastError(), 4, "fsdownload,25");
        QCOMPARE(readFile(rig.target + "/source.bin"), QByteArray("old"));
        // Stopping an idle download changes nothing; the earlier error stays.
        d->doCommand(AdcStop);
        verifyError(d->lastError(), 4, "fsdownload,25");
    }

    void refusesChangesWhileRunning()
    {
        FsRig rig(randomBytes(1 << 20));
        auto d = rig.download(rig.record(rig.source));
        NetworkUsageSettings slow;
        // At 1024 bytes per second, 1 MiB would take 1024 seconds, so the download is surely still
        // running during the checks below.
        slow.maxDownloadSpeed = 1024;
        d->setNetworkUsageSettings(slow);
        NetworkUsageSettings negative;
        // A negative value makes the whole settings object refused, so the earlier speed limit
        // stays in force.
        negative.maxConnections = -1;
        d->setNetworkUsageSettings(negative);
        QCOMPARE(d->networkUsageSettings().maxDownloadSpeed, 1024);
        d->doCommand(AdcStart);
        QVERIFY(d->isRunning());
        QVERIFY(!d->setInfo(rig.record(rig.source)));
        // Fields are judged one by one while running: the destination is locked, but the priority
        // may change.
        QVERIFY(!d->updateInfoFields(rig.record(rig.source), AbstractDownloadPersistentInfo::Destination, BfumSet));
        QVERIFY(d->updateInfoFields(rig.record(rig.source), AbstractDownloadPersistentInfo::Priority, BfumSet));
        QVERIFY(!d->setWritersThread(rig.threads.thread(rig.target)));
        QCOMPARE(d->speed(NetworkTrafficDirection::Upload, false), 0);
        FsRig::run(*d, AdcStop);
        QCOMPARE(d->lastError().code, 4);
        // The stop may land before the copy has begun or during it, and each case has its own
        // marker.
        QVERIFY(d->lastError().source == "fsdownload,505" || d->lastError().source == "fsdownload,25");
    }

    // The event loop does not run during the loop below, so the worker's real timer cannot fire;
    // only the fake clock and the direct onTimer calls move the copy.
    void workerPacesFiveBytesPerSecond()
    {
        FsRig rig;
        FsDownloadWorker worker;
        qint64 nowNs = 0;
        worker.setClock([&] { return nowNs; });
        QList<qint64> byteTimesMs;
        connect(&worker, &FsDownloadWorker::progress, &worker, [&](qint64) { byteTimesMs << nowNs / 1000000; });
        QSignalSpy finished(&worker, &FsDownloadWorker::finished);
        worker.setSpeedLimit(5);
        worker.start(rig.source, rig.target + "/paced.bin", 0, 4, {});
        QCOMPARE(worker.stepTimer().interval(), 10);
        // At 5 bytes per second a byte is due every 200 ms, or 20 steps of 10 ms. Four bytes need
        // about 80 steps, so 100 leaves room and still ends the loop if the worker stalls.
        for (int step = 0; step < 100 && finished.isEmpty(); ++step) {
            nowNs += 10 * 1000000;
            worker.onTimer();
        }
        QCOMPARE(byteTimesMs.size(), 4);
        // Gaps between bytes may be off by one 10 ms step. The first byte has no predecessor and
        // is not timed.
        for (qsizetype i = 1; i < byteTimesMs.size(); ++i)
            QVERIFY2(qAbs(byteTimesMs[i] - byteTimesMs[i - 1] - 200) <= 10, qPrintable(QString::number(byteTimesMs[i])));
        QCOMPARE(finished.size(), 1);
        QCOMPARE(readFile(rig.target + "/paced.bin"), QByteArray("0123"));
        // After the end, neither a new limit nor an abort may emit finished a second time.
        worker.setSpeedLimit(0);
        worker.abort();
        QCOMPARE(finished.size(), 1);
    }

    // Open failures carry Qt's own file error as the code; a truncated source and an abort use
    // codes 2 and 4.
    void workerErrors_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("source");
        QTest::newRow("source missing") << "source" << int(QFileDevice::OpenError) << "fsdownloadworker,26";
        QTest::newRow("destination folder missing") << "destination" << int(QFileDevice::OpenError)
                                                    << "fsdownloadworker,34";
        QTest::newRow("source truncated") << "truncated" << 2 << "fsdownloadworker,85";
        QTest::newRow("aborted") << "abort" << 4 << "fsdownloadworker,45";
    }
    void workerErrors()
    {
        QFETCH(QString, kind);
        QFETCH(int, code);
        QFETCH(QString, source);
        FsRig rig;
        FsDownloadWorker worker;
        QSignalSpy finished(&worker, &FsDownloadWorker::finished);
        const QString src = kind == "source" ? rig.dir.filePath("none.bin") : rig.source;
        const QString dst = kind == "destination" ? rig.dir.filePath("no/such/out.bin") : rig.target + "/out.bin";
        // A total of 20 over a 10-byte source makes the worker run out of input half way. The 10
        // bytes it did copy stay in the destination.
        worker.start(src, dst, 0, kind == "truncated" ? 20 : 10, {});
        if (kind == "abort")
            worker.abort();
        // Waiting here runs the event loop, which lets the worker's own timer drive the copy.
        QTRY_COMPARE(finished.size(), 1);
        const auto error = finished.first().first().value<AbstractError>();
        QCOMPARE(error.code, code);
        QCOMPARE(QString::fromStdString(error.source), source);
        if (kind == "truncated") {
            QCOMPARE(error.description, std::string("Source file was truncated"));
            QCOMPARE(readFile(rig.target + "/out.bin"), QByteArray("0123456789"));
        }
    }

    void workerIntoMemoryAppends()
    {
        FsRig rig;
        FsDownloadWorker worker;
        QSignalSpy finished(&worker, &FsDownloadWorker::finished);
        // The four bytes in the buffer stand for an earlier part of the copy, so reading starts at
        // offset 4 and "456789" is appended.
        worker.start(rig.source, QString(), 4, 10, "abcd");
        QTRY_COMPARE(finished.size(), 1);
        QCOMPARE(finished.first().at(1).toByteArray(), QByteArray("abcd456789"));

        // The old file is 20 bytes long and the total is 10, so its tail must be cut off. The
        // buffer passed along with a file destination comes back unchanged.
        writeFile(rig.target + "/long.bin", "xxxxxxxxxxxxxxxxxxxx");
        FsDownloadWorker cutter;
        QSignalSpy cut(&cutter, &FsDownloadWorker::finished);
        cutter.start(rig.source, rig.target + "/long.bin", 0, 10, "kept");
        QTRY_COMPARE(cut.size(), 1);
        QCOMPARE(cut.first().at(1).toByteArray(), QByteArray("kept"));
        QCOMPARE(readFile(rig.target + "/long.bin"), QByteArray("0123456789"));
    }
};

// A core application without a GUI is enough: the tests need an event loop but no display.
QTEST_GUILESS_MAIN(TestFsDownload)
#include "tst_fsdownload.moc"
