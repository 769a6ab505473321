/*
 * Converts the files of downloads to mp3 and mp4 through the converter, real download locks and a
 * shell script that plays ffmpeg. A request passes from the mp3 or mp4 front to the shared
 * converter, which locks the downloads, picks and names the files, asks about destinations that
 * exist, runs ffmpeg into work files and reports through taskFinished. Tests steer the script with
 * small files in its folder and read back its log, the output folder and the two signal spies.
 * Task ids and spy counts go on growing within a rig, so later checks count from the earlier
 * tasks.
 */
#include "abstractdownloadfilesffmpegconverter.h"
#include "abstractdownloadfilestomp3converter.h"
#include "abstractdownloadfilestomp4converter.h"
#include "filetasksrig.h"
#include "qt/media/ffmpeg/qtffmpegmanager.h"
#include "testmediasamples.h"
#include "testscripts.h"
#include "testrequiredtools.h"

#include <QDirIterator>
#include <QSignalSpy>
#include <QTest>

namespace {
using Converter = AbstractDownloadFilesFfmpegConverter;
using Result = Converter::TaskFilesConvertResult;
using Reactions = QList<Converter::ExistingFileReaction>;

// The defaults describe a file fit for conversion, so a test names just the path and whatever
// makes its file differ.
struct SourceFile
{
    QString path;
    int type = AudioFile;
    int priority = 10;
    bool complete = true;
    bool onDisk = true;
};

// The converter over real locks with an ffmpeg the test chooses: by default a
// script that notes its folder and arguments in calls.log and behaves as the
// file "mode" says (convert, fail, wait until "gate" exists).
struct ConversionRig
{
    // Declared first, so it is built before the converter that uses its locks and records, and
    // destroyed after it.
    FileTasksRig files;
    QString bin;
    QSharedPointer<QtFfmpegManager> ffmpeg;
    QSharedPointer<Converter> converter;
    QSharedPointer<AbstractDownloadFilesToMp3Converter> mp3;
    QSharedPointer<AbstractDownloadFilesToMp4Converter> mp4;
    std::unique_ptr<QSignalSpy> finished;
    std::unique_ptr<QSignalSpy> asked;

    // Without withLame the script's version text lacks libmp3lame, which is how a build without an
    // mp3 encoder is imitated. The name "real" selects the installed ffmpeg; any other name is
    // looked for in the script's folder, so a name without a script there stands for a missing
    // program.
    explicit ConversionRig(const QString& name, const QString& ffmpegName = "ffmpeg", bool withLame = true)
        : files(name)
    {
        bin = files.path("bin");
        QDir().mkpath(bin);
        // The version query leaves before the log is written, so calls.log holds conversions only.
        // The output path is the last argument, fetched through the argument count, and the source
        // is the third, after -y and -i. Both "fail" and "wait" first leave partial output, so
        // that a test can see whether it is cleaned up.
        writeScript(bin, "ffmpeg",
                    "d=$(dirname \"$0\")\n"
                    "if [ \"$1\" = -version ]; then cat \"$d/version\"; exit 0; fi\n"
                    // One write per call: programs that run side by side must not interleave their lines.
                    "rec=$(pwd); for a in \"$@\"; do rec=\"$rec\n$a\"; done\n"
                    "printf '%s\\n---\\n' \"$rec\" >> \"$d/calls.log\"\n"
                    "eval \"out=\\${$#}\"\n"
                    "case \"$(cat \"$d/mode\" 2>/dev/null)\" in\n"
                    "fail) printf partial > \"$out\"; exit 1;;\n"
                    "wait) printf partial > \"$out\"; while [ ! -e \"$d/gate\" ]; do sleep 0.02; done;;\n"
                    "esac\n"
                    "printf 'converted:%s' \"$3\" > \"$out\"");
        setMode("");
        writeText(bin + "/version", withLame ? "ffmpeg version 5.1.4 --enable-libmp3lame\n" : "ffmpeg version 5.1.4\n");
        useFfmpeg(ffmpegName == "real" ? QString() : bin, ffmpegName == "real" ? "ffmpeg" : ffmpegName);
    }

    // Everything that depends on the chosen ffmpeg is made together: the converter needs the
    // manager, and the spies need the converter. Both fronts share one converter, so their tasks
    // share the id sequence and the finished signal.
    void useFfmpeg(const QString& folder, const QString& exe)
    {
        ffmpeg = QSharedPointer<QtFfmpegManager>::create(folder, exe, nullptr);
        converter = QSharedPointer<Converter>::create(files.infos, files.runTime, ffmpeg, files.fullLocker);
        mp3 = QSharedPointer<AbstractDownloadFilesToMp3Converter>::create(converter);
        mp4 = QSharedPointer<AbstractDownloadFilesToMp4Converter>::create(converter);
        finished = std::make_unique<QSignalSpy>(converter.data(), &Converter::taskFinished);
        asked = std::make_unique<QSignalSpy>(converter.data(), &Converter::destinationFilesExists);
    }

    static void writeText(const QString& path, const QByteArray& text)
    {
        // The folder is made first, so sources in sub-folders can be written before anything else
        // has created their directories.
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        f.open(QIODevice::WriteOnly | QIODevice::Truncate);
        f.write(text);
    }
    static QByteArray readBytes(const QString& path)
    {
        QFile f(path);
        // A missing file reads as a marker text, so it cannot be mistaken for an empty one in a
        // comparison.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }
    void setMode(const QByteArray& mode) { writeText(bin + "/mode", mode); }
    void openGate() { writeText(bin + "/gate", ""); }

    // A download of the user's list in `folder` with these files.
    void addDownload(qint64 id, const QString& folder, const QList<SourceFile>& sources, quint64 flags = 0,
                     QList<qint64> children = {}, int createdBy = 1)
    {
        AbstractDownloadPersistentInfo info;
        info.createdBy = createdBy;
        info.flags = flags;
        info.destination.type = DdtFolder;
        info.destination.path = folder;
        info.rarelySet.edit().childrenDownloadsIds = children;
        for (const SourceFile& s : sources) {
            AbstractDownloadFileInfo file;
            file.path = s.path;
            file.details.edit().type = s.type;
            file.priority = s.priority;
            file.size = 10;
            // The whole file is one section from 0 to 10. A complete file stands at 10, an
            // incomplete one at 5. This size belongs to the record alone and does not match the
            // length of the text written to disk.
            file.sections = {{0, 10, s.complete ? 10 : 5}};
            info.files << file;
            // The record and the disk are separate on purpose: without onDisk the record claims a
            // file that is missing, or one that the test makes itself.
            if (s.onDisk)
                writeText(folder + "/" + s.path, "source:" + s.path.toUtf8());
        }
        // Needed also for a download without sources on disk, whose folder nothing above has
        // created.
        QDir().mkpath(folder);
        files.infos->add(id, info);
    }

    // Each ffmpeg run as its working folder followed by its arguments.
    QList<QStringList> calls() const
    {
        QList<QStringList> result;
        const QString log = readAllText(bin + "/calls.log");
        // Each record ends with a dashes line and holds one argument per line, so an argument that
        // contained a line break would be split and an empty one lost.
        for (const QString& call : log.split("---\n", Qt::SkipEmptyParts))
            result << call.split('\n', Qt::SkipEmptyParts);
        return result;
    }

    Result result(int i) const { return finished->at(i).at(2).value<Result>(); }
    // Counts the finished tasks since the rig was made, so a second task is awaited with 2. Events
    // run during the wait, for at most ten seconds.
    bool waitFinished(int count) const { return QTest::qWaitFor([&] { return finished->size() >= count; }, 10000); }

    // Files of a folder, recursively, hidden ones too, relative and sorted.
    static QStringList listing(const QString& folder)
    {
        QStringList names;
        // Hidden files are listed too, so a leftover work file with a leading dot cannot go
        // unnoticed.
        QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext())
            names << QDir(folder).relativeFilePath(it.next());
        names.sort();
        return names;
    }
};
} // namespace

class TestMediaConversion : public QObject
{
    Q_OBJECT
private slots:
    void mp3TaskRunsFfmpegOnTheDownloadsFiles()
    {
        ConversionRig rig("conversion-mp3");
        const QString d = rig.files.path("dl");
        const QString out = rig.files.path("out");
        // The name starts like an option and holds spaces and both kinds of quotes. It has to
        // reach ffmpeg as one argument behind its folder path, without a shell taking it apart.
        rig.addDownload(1, d, {{"-i it's \"song\".webm"}});
        // This call uses up id 1, so the task below gets 2.
        QCOMPARE(rig.converter->nextTaskId(), 1);
        rig.mp3->convert(1, {}, out, 130, 140);
        QVERIFY(rig.waitFinished(1));
        QCOMPARE(rig.finished->at(0).at(0).toInt(), 2);
        QCOMPARE(rig.finished->at(0).at(1).toString(), QString("convertFilesToMp3"));
        const auto calls = rig.calls();
        QCOMPARE(calls.size(), 1);
        const QString source = d + "/-i it's \"song\".webm";
        // The first entry is the working folder, which is the download's own. The arguments
        // follow, and the tenth entry is the output path.
        QCOMPARE(calls[0].mid(0, 9), (QStringList{d, "-y", "-i", source, "-vn", "-c:a", "libmp3lame", "-q:a", "4"}));
        QCOMPARE(calls[0].size(), 10);
        const QString work = calls[0].at(9);
        const QString destination = out + "/-i it's \"song\".mp3";
        // ffmpeg writes to a work file beside the destination, with the same extension but another
        // name. The destination name appears only once the run has succeeded.
        QVERIFY(work.startsWith(out + "/") && work.endsWith(".mp3") && work != destination);
        QCOMPARE(ConversionRig::readBytes(destination), QByteArray("converted:") + source.toUtf8());
        QCOMPARE(ConversionRig::listing(out), QStringList{"-i it's \"song\".mp3"});
        const Result r = rig.result(0);
        QCOMPARE(r.results.value(1).size(), 1);
        QCOMPARE(r.results.value(1).at(0).fileIndex, 0);
        QCOMPARE(r.results.value(1).at(0).destinationPath, destination);
        QVERIFY(!r.results.value(1).at(0).error.isError());
        QVERIFY(r.failedFiles.isEmpty());
        // The locks are released by the time the finished signal is seen, so a listener can start
        // another task on the same download.
        QVERIFY(!rig.files.fullLocker->isLocked(1));
    }

    void mp3Quality_data()
    {
        QTest::addColumn<int>("minBitrate");
        QTest::addColumn<int>("maxBitrate");
        QTest::addColumn<QStringList>("args");
        QTest::newRow("first row") << 45 << 85 << QStringList{"-q:a", "9"};
        QTest::newRow("last row") << 220 << 260 << QStringList{"-q:a", "0"};
        QTest::newRow("between rows") << 100 << 200 << QStringList{"-q:a", "5"};
        QTest::newRow("inside a row") << 130 << 140 << QStringList{"-q:a", "4"};
        QTest::newRow("above all") << 300 << 320 << QStringList{"-q:a", "0"};
        // Equal bounds ask for a constant bitrate, so 128 and 128 give 128k, and even two zeros
        // take this path. Different bounds give a quality number, where a lower number means a
        // higher bitrate: 45 to 85 gives 9, and 220 to 260 gives 0. A range beyond the last row,
        // such as 300 to 320, stays at 0.
        QTest::newRow("constant") << 128 << 128 << QStringList{"-b:a", "128k"};
        QTest::newRow("zero") << 0 << 0 << QStringList{"-b:a", "0k"};
    }

    void mp3Quality()
    {
        QFETCH(int, minBitrate);
        QFETCH(int, maxBitrate);
        QFETCH(QStringList, args);
        QCOMPARE(AbstractDownloadFilesToMp3Converter::mp3QualityArguments(minBitrate, maxBitrate), args);
    }

    void mp3NeedsLameWhileMp4RunsAndIdsAreShared()
    {
        ConversionRig rig("conversion-nolame", "ffmpeg", false);
        const QString d = rig.files.path("dl");
        rig.addDownload(1, d, {{"clip.mkv", VideoFile}});
        rig.mp3->convert(1, {}, d, 128, 128);
        rig.mp4->convert(1, {}, d);
        QVERIFY(rig.waitFinished(1));
        // The mp3 request gives no signal of its refusal, so a short wait gives a wrongly started
        // task time to show itself.
        QTest::qWait(100);
        QCOMPARE(rig.finished->size(), 1);
        // The id is 1 although mp4 was asked for second: the refused mp3 request took none.
        QCOMPARE(rig.finished->at(0).at(0).toInt(), 1);
        QCOMPARE(rig.finished->at(0).at(1).toString(), QString("convertFilesToMp4"));
        // Entries 4 to 7 come after the folder, -y, -i and the source. The streams are copied into
        // the new container and not encoded again.
        QCOMPARE(rig.calls().at(0).mid(4, 4), (QStringList{"-vcodec", "copy", "-acodec", "copy"}));
        QCOMPARE(ConversionRig::readBytes(d + "/clip.mp4").left(10), QByteArray("converted:"));
        // Called from another thread, the task still runs in the converter's.
        QThread* other = QThread::create([&] { rig.mp4->convert(1, {0}, rig.files.path("again")); });
        other->start();
        // This blocks the converter's thread without running its events, so the new task cannot
        // have finished by the next check.
        QVERIFY(other->wait(5000));
        delete other;
        QVERIFY(rig.finished->size() == 1);
        QVERIFY(rig.waitFinished(2));
        QVERIFY(QFile::exists(rig.files.path("again/clip.mp4")));
        QCOMPARE(rig.finished->at(1).at(0).toInt(), 2);
    }

    void filesAreChosenAndNamed()
    {
        ConversionRig rig("conversion-choice");
        const QString parent = rig.files.path("Album");
        const QString out = rig.files.path("out");
        rig.addDownload(1, parent, {}, 0x4000, {2, 3, 7});
        // Of these only a/track.webm is converted when no file list is given: the text file is not
        // media, and low.webm has priority 0.
        rig.addDownload(2, parent, {{"a/track.webm"}, {"notes.txt", UnknownFile}, {"low.webm", AudioFile, 0}},
                        0, {4});
        // half.webm stands at 5 of 10, so it is left out as incomplete.
        rig.addDownload(3, parent, {{"b/track.webm"}, {"half.webm", AudioFile, 10, false}});
        // Complete according to the record, but absent from the disk.
        rig.addDownload(7, parent, {{"gone.webm", AudioFile, 10, true, false}});
        rig.addDownload(4, parent, {{"sub/ver.2/track", VideoFile}, {".hidden"}, {"x.webm"}}, 0, {}, 2);
        // All files of the parent's children, their sub-folders kept below the download's own folder.
        rig.mp3->convert(1, {}, out, 128, 128);
        QVERIFY(rig.waitFinished(1));
        QCOMPARE(ConversionRig::listing(out + "/Album"), (QStringList{"a/track.mp3", "b/track.mp3"}));
        const Result all = rig.result(0);
        QCOMPARE(all.results.value(2).size(), 1);
        QCOMPARE(all.results.value(3).size(), 1);
        QVERIFY(!all.results.contains(4)); // not of the user's list
        QVERIFY(!all.results.contains(7));
        // The missing source does not appear in the task's results; it is reported as an error on
        // the download's own lock operation.
        QCOMPARE(rig.files.runTime->info(7).lockOperation->error.code, 5); // its missing source

        // Named files land flat; alike names are numbered within the task; 99 and -1 are passed over.
        const QString flat = rig.files.path("flat");
        rig.addDownload(5, parent, {{"a/track.webm"}, {"b/track.webm"}, {"sub/ver.2/track", VideoFile}, {".hidden"}});
        // The first three files would all become track.mp3, so they end as track.mp3, track
        // (1).mp3 and track (2).mp3. In .hidden the leading dot does not start an extension, so
        // .mp3 is added behind the whole name.
        rig.mp3->convert(5, {0, 1, 2, 3, 99, -1}, flat, 128, 128);
        QVERIFY(rig.waitFinished(2));
        QCOMPARE(ConversionRig::listing(flat), (QStringList{".hidden.mp3", "track (1).mp3", "track (2).mp3", "track.mp3"}));
        // Clashes among the task's own files are settled by numbering; the user is asked about
        // files already on disk.
        QVERIFY(rig.asked->isEmpty());

        // The extension is looked for in the file-name part only.
        rig.addDownload(6, rig.files.path("six"), {{"sub/ver.2/track", VideoFile}});
        rig.mp4->convert(6, {}, rig.files.path("six-out"));
        QVERIFY(rig.waitFinished(3));
        // The dot in ver.2 belongs to a folder. Cutting at the last dot of the whole path would
        // have given sub/ver.mp4.
        QCOMPARE(ConversionRig::listing(rig.files.path("six-out")), QStringList{"sub/ver.2/track.mp4"});
    }

    void lockedOrUnknownDownloadsMakeNoTask()
    {
        ConversionRig rig("conversion-refused");
        const QString d = rig.files.path("dl");
        // Download 1 has no files of its own, so it can be refused just because its child is
        // locked.
        rig.addDownload(1, d, {}, 0, {2});
        rig.addDownload(2, d, {{"a.webm"}});
        bool wait = false;
        const qint64 lockId = rig.files.fullLocker->lock(2, "moveFiles", false, &wait);
        QVERIFY(lockId > 0);
        QSignalSpy running(rig.converter.data(), &Converter::running);
        rig.mp3->convert(1, {}, d, 128, 128); // a locked child
        rig.mp3->convert(2, {}, d, 128, 128); // locked itself
        rig.mp3->convert(9, {}, d, 128, 128); // no record
        // A refusal gives no signal, so the test allows some time before it checks that nothing
        // has happened.
        QTest::qWait(100);
        QVERIFY(rig.finished->isEmpty());
        QVERIFY(running.isEmpty());
        QVERIFY(rig.calls().isEmpty());
        QVERIFY(rig.files.fullLocker->unlock(2, lockId));

        // A record gone while its lock is awaited: the task ends without running anything.
        rig.addDownload(3, d, {{"c.webm"}});
        // The live object makes the lock wait, which leaves a moment to remove the record between
        // the request and the start of the work.
        const auto live = rig.files.runningDownload(3);
        rig.mp3->convert(3, {}, d, 128, 128);
        QVERIFY(rig.files.fullLocker->isLocked(3));
        rig.files.infos->remove({3});
        // This task had already begun, so it still has to report its end, with empty results, and
        // give its lock back.
        QVERIFY(rig.waitFinished(1));
        QVERIFY(rig.result(0).results.isEmpty());
        QVERIFY(rig.calls().isEmpty());
        QVERIFY(!rig.files.fullLocker->isLocked(3));
    }

    void collisionsAreSettled()
    {
        ConversionRig rig("conversion-collisions");
        const QString d = rig.files.path("dl");
        // song.mp3 would be converted onto itself. The source must not be overwritten, so its
        // output is moved to song (1).mp3.
        rig.addDownload(1, d, {{"song.mp3"}, {"skip.webm"}, {"over.webm"}, {"ren.webm"}, {"rest.webm"}});
        for (const char* name : {"skip.mp3", "over.mp3", "ren.mp3", "rest.mp3"})
            ConversionRig::writeText(d + "/" + name, QByteArray("user:") + name);
        rig.mp3->convert(1, {}, d, 128, 128);
        QTRY_COMPARE(rig.asked->size(), 1);
        // One question carries the four taken destinations in file order. The reactions are
        // matched to this list by position.
        QCOMPARE(rig.asked->at(0).at(1).toStringList(),
                 (QStringList{d + "/skip.mp3", d + "/over.mp3", d + "/ren.mp3", d + "/rest.mp3"}));
        // The same-source destination was numbered without asking and is held meanwhile.
        QVERIFY(QFile::exists(d + "/song (1).mp3"));
        QVERIFY(rig.files.fullLocker->isLocked(1));
        rig.converter->sumbitFilesExistsReaction(77, {}, true); // not waiting: nothing
        // Three reactions answer four files: skip.mp3 is skipped, over.mp3 overwritten, ren.mp3
        // renamed, and rest.mp3 has no reaction of its own.
        rig.converter->sumbitFilesExistsReaction(
            rig.asked->at(0).at(0).toInt(),
            Reactions{Converter::ExistingFileSkip, Converter::ExistingFileOverwrite, Converter::ExistingFileRename}, false);
        QVERIFY(rig.waitFinished(1));
        QCOMPARE(ConversionRig::readBytes(d + "/skip.mp3"), QByteArray("user:skip.mp3"));
        QCOMPARE(ConversionRig::readBytes(d + "/over.mp3").left(10), QByteArray("converted:"));
        QCOMPARE(ConversionRig::readBytes(d + "/ren.mp3"), QByteArray("user:ren.mp3"));
        // Renaming leaves the user's file alone and takes the next free numbered name.
        QCOMPARE(ConversionRig::readBytes(d + "/ren (1).mp3").left(10), QByteArray("converted:"));
        QCOMPARE(ConversionRig::readBytes(d + "/rest.mp3").left(10), QByteArray("converted:")); // no reaction: overwrite
        QCOMPARE(ConversionRig::readBytes(d + "/song (1).mp3").left(10), QByteArray("converted:"));
        // The skipped file has no entry, so five sources give four results. The names are sorted
        // because programs running side by side may finish in any order.
        QStringList destinations;
        for (const auto& r : rig.result(0).results.value(1))
            destinations << QFileInfo(r.destinationPath).fileName();
        destinations.sort();
        QCOMPARE(destinations, (QStringList{"over.mp3", "ren (1).mp3", "rest.mp3", "song (1).mp3"}));
    }

    void surplusReactionsAndAbortWhileAsking()
    {
        ConversionRig rig("conversion-abortasking");
        const QString d = rig.files.path("dl");
        // The first file gets the numbered name song (1).mp3, which is held on disk while the user
        // is asked about a.mp3.
        rig.addDownload(1, d, {{"song.mp3"}, {"a.webm"}});
        ConversionRig::writeText(d + "/a.mp3", "user");
        rig.mp3->convert(1, {}, d, 128, 128);
        QTRY_COMPARE(rig.asked->size(), 1);
        rig.converter->abortAll();
        QVERIFY(rig.waitFinished(1));
        // Aborted before any ffmpeg run, so there is nothing to report for either file.
        QVERIFY(rig.result(0).results.isEmpty());
        QVERIFY(rig.calls().isEmpty());
        QCOMPARE(ConversionRig::readBytes(d + "/a.mp3"), QByteArray("user"));
        QVERIFY(!QFile::exists(d + "/song (1).mp3")); // the held name is given back
        QVERIFY(!rig.files.fullLocker->isLocked(1));

        // Index 1 selects a.webm alone, so the question covers one file. The first reaction skips
        // it, and the two surplus ones must be passed over without effect.
        rig.mp3->convert(1, {1}, d, 128, 128);
        QTRY_COMPARE(rig.asked->size(), 2);
        rig.converter->sumbitFilesExistsReaction(
            rig.asked->at(1).at(0).toInt(),
            Reactions{Converter::ExistingFileSkip, Converter::ExistingFileRename, Converter::ExistingFileRename}, false);
        QVERIFY(rig.waitFinished(2));
        // With its single file skipped, the task still finishes and leaves no new file behind.
        QCOMPARE(ConversionRig::listing(d), (QStringList{"a.mp3", "a.webm", "song.mp3"}));
    }

    void abortWhileAskingKeepsEarlierResults()
    {
        ConversionRig rig("conversion-earlier");
        const QString p = rig.files.path("P");
        const QString out = rig.files.path("out");
        rig.addDownload(10, p, {}, 0, {11, 12, 13});
        rig.addDownload(11, p + "/one", {{"x/song.webm"}});
        rig.addDownload(12, p + "/two", {{"x/song.webm"}});
        rig.addDownload(13, p, {{"y.webm"}});
        // The songs of 11 and 12 both aim at x/song.mp3. The second needs a numbered name in that
        // folder, but a plain file called x stands in the way.
        ConversionRig::writeText(out + "/x", "a file where a folder would go");
        ConversionRig::writeText(out + "/y.mp3", "user");
        rig.mp3->convert(10, {}, out, 128, 128);
        QTRY_COMPARE(rig.asked->size(), 1);
        QCOMPARE(rig.asked->at(0).at(1).toStringList(), QStringList{out + "/y.mp3"});
        rig.converter->abortAll();
        QVERIFY(rig.waitFinished(1));
        // The second song could get no name of its own: its failure stays in the results.
        const Result r = rig.result(0);
        // This failure was settled before the question was asked, so the abort must not drop it.
        QCOMPARE(r.results.value(12).size(), 1);
        QVERIFY(r.results.value(12).at(0).error.isError());
        QVERIFY(r.results.value(12).at(0).destinationPath.isEmpty());
        QCOMPARE(r.failedFiles, QStringList{p + "/two/x/song.webm"});
        // Neither song 11 nor y.webm had been converted or had failed when the abort came, so they
        // have no entry.
        QVERIFY(!r.results.contains(11) && !r.results.contains(13));
        QCOMPARE(ConversionRig::readBytes(out + "/y.mp3"), QByteArray("user"));
        QVERIFY(rig.calls().isEmpty());
    }

    void usersFileSurvivesFailedOverwrite_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("ffmpeg missing") << "missing";
        QTest::newRow("ffmpeg exits 1") << "fail";
        QTest::newRow("aborted while running and queued") << "abort";
    }

    void usersFileSurvivesFailedOverwrite()
    {
        QFETCH(QString, how);
        ConversionRig rig("conversion-overwrite-" + how, how == "missing" ? "no-such-ffmpeg" : "ffmpeg");
        const QString d = rig.files.path("dl");
        QList<SourceFile> sources;
        // One file more than the number of programs run at once. With room for 4 there are 5
        // files: 4 are running and 1 is queued, so the abort meets both states.
        const int count = how == "abort" ? QtFfmpegManager::idealFfmpegCount() + 1 : 1;
        for (int i = 0; i < count; ++i) {
            sources << SourceFile{QString("f%1.webm").arg(i)};
            ConversionRig::writeText(d + QString("/f%1.mp4").arg(i), "user's own bytes");
        }
        rig.addDownload(1, d, sources);
        // The gate is never opened here, so waiting runs can end only through the abort. For
        // "missing" the mode has no effect, because the script is not started.
        rig.setMode(how == "abort" ? "wait" : "fail");
        rig.mp4->convert(1, {}, d);
        QTRY_COMPARE(rig.asked->size(), 1);
        // With no reactions given, each existing file is to be overwritten, which is the case that
        // could cost the user the old bytes.
        rig.converter->sumbitFilesExistsReaction(rig.asked->at(0).at(0).toInt(), {}, false);
        if (how == "abort") {
            // One program per processor starts: on a busy machine that takes a while.
            QTRY_COMPARE_WITH_TIMEOUT(rig.calls().size(), count - 1, 60000);
            rig.converter->abortForDownload(1);
        }
        QVERIFY(rig.waitFinished(1));
        // The old content survives because the destination is replaced only after a successful
        // run; partial output went to a work file.
        for (int i = 0; i < count; ++i)
            QCOMPARE(ConversionRig::readBytes(d + QString("/f%1.mp4").arg(i)), QByteArray("user's own bytes"));
        // For each index the source and the user's mp4 remain, so one leftover work file would
        // change the count.
        QCOMPARE(ConversionRig::listing(d).size(), 2 * count); // no work file left
        const Result r = rig.result(0);
        // The queued file, which was never started, gets a result with an error as well.
        QCOMPARE(r.results.value(1).size(), count);
        for (const auto& file : r.results.value(1))
            QVERIFY(file.error.isError());
        if (how == "abort") {
            // Aborted files carry an error in their results but are not listed as failed; that
            // list is kept for conversions that really went wrong.
            QVERIFY(r.failedFiles.isEmpty());
            QCOMPARE(r.results.value(1).at(0).error.code, 4);
        } else {
            QCOMPARE(r.failedFiles, QStringList{d + "/f0.webm"});
        }
    }

    void realFfmpegConverts()
    {
        TEST_REQUIRE(testMissing(!TestMediaSamples::toolsFound(), "ffmpeg and ffprobe are not installed"));
        ConversionRig rig("conversion-real", "real");
        TEST_REQUIRE(testMissing(!rig.ffmpeg->isMp3LamePresent(true), "this ffmpeg has no mp3 encoder"));
        const QString d = rig.files.path("dl");
        QDir().mkpath(d);
        QVERIFY(TestMediaSamples::makeTestAudio(d + "/tone.wav", 1));
        QVERIFY(TestMediaSamples::makeTestVideoWithAudio(d + "/clip.mkv", 1));
        // onDisk is false because the media were made just above, and writing the placeholder text
        // would destroy them.
        rig.addDownload(1, d, {{"tone.wav", AudioFile, 10, true, false}, {"clip.mkv", VideoFile, 10, true, false}});
        rig.mp3->convert(1, {0}, rig.files.path("out"), 128, 128);
        QVERIFY(rig.waitFinished(1));
        rig.mp4->convert(1, {1}, rig.files.path("out"));
        QVERIFY(rig.waitFinished(2));
        QCOMPARE(TestMediaSamples::formatName(rig.files.path("out/tone.mp3")), QString("mp3"));
        // ffprobe names a whole family of formats for such a file, so the test looks for mp4
        // within the text.
        QVERIFY(TestMediaSamples::formatName(rig.files.path("out/clip.mp4")).contains("mp4"));
        QCOMPARE(TestMediaSamples::streamTypes(rig.files.path("out/clip.mp4")), (QStringList{"audio", "video"}));
        QCOMPARE(ConversionRig::listing(rig.files.path("out")), (QStringList{"clip.mp4", "tone.mp3"}));

        // An aborted run leaves no partial file.
        QVERIFY(TestMediaSamples::makeTestAudio(d + "/long.wav", 120));
        rig.addDownload(2, d, {{"long.wav", AudioFile, 10, true, false}});
        rig.mp3->convert(2, {}, rig.files.path("out2"), 45, 85);
        // The first file in the folder is the work file, which shows that ffmpeg has started to
        // write. Aborting sooner would not test the cleanup.
        QTRY_VERIFY(!ConversionRig::listing(rig.files.path("out2")).isEmpty());
        rig.converter->abortAll();
        QVERIFY(rig.waitFinished(3));
        QCOMPARE(rig.result(2).results.value(2).at(0).error.code, 4);
        QVERIFY(ConversionRig::listing(rig.files.path("out2")).isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestMediaConversion)
#include "tst_mediaconversion.moc"
