/*
 * Checks how QtFfmpegManager turns ffmpeg's text output into duration and progress signals, how it
 * reads the version reply, and how QtFfmpegAvMerger runs merges on top of it. The parsing test
 * emits the manager's own signals by hand in the order launching, dataFromProcess, finished, so it
 * needs no process. Other tests write a small shell script named ffmpeg into a folder of their own
 * and point a manager at it. The last test merges generated samples with a real ffmpeg. Scripts,
 * samples and results share one temporary folder, and a shared counter keeps the generated names
 * apart.
 */
#include "qt/media/ffmpeg/qtffmpegavmerger.h"
#include "qt/media/ffmpeg/qtffmpegmanager.h"

#include "../process/testscripts.h"
#include "testmediasamples.h"
#include "testrequiredtools.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {

// duration and progress signals of a manager as text, in order.
struct ProgressLog
{
    // One list for both signals, so a test can also check that a duration comes before the
    // positions measured against it.
    QStringList events;
    // The lambdas hold this and the connections have no context object, so the log must stay at
    // its address for as long as the manager can emit.
    explicit ProgressLog(QtFfmpegManager& m)
    {
        QObject::connect(&m, &QtFfmpegManager::duration, [this](int id, int s) { events << QString("d%1:%2").arg(id).arg(s); });
        QObject::connect(&m, &QtProcessLaunchManager::progress, [this](int id, qlonglong t, qlonglong d) {
            events << QString("p%1:%2/%3").arg(id).arg(t).arg(d);
        });
    }
};

// Skipping empty parts drops the entry after the final newline. An empty argument in a recorded
// call would vanish the same way.
QStringList lines(const QString& text)
{
    return text.split('\n', Qt::SkipEmptyParts);
}

} // namespace

class TestFfmpeg : public QObject
{
    Q_OBJECT
private slots:
    // When this check fails, Qt Test runs none of the test functions, which all rely on the folder
    // or its siblings being usable.
    void initTestCase() { QVERIFY(m_dir.isValid()); }

    void progressFromOutputPieces_data()
    {
        QTest::addColumn<QStringList>("pieces");
        QTest::addColumn<QStringList>("events");
        // A two-digit fraction is dropped: 00:01:02.50 gives 62 and 00:00:30.12 gives 30. The CR
        // counts as a line end, as ffmpeg rewrites its status line in place.
        QTest::newRow("duration, then position ending in CR")
            << QStringList{"Input #0\n  Duration: 00:01:02.50, start\n", "frame=1 time=00:00:30.12 bitrate=1\r"}
            << QStringList{"d1:62", "p1:30/62"};
        // With three digits the fraction is rounded instead, so 62.500 becomes 63, while 62.50 in
        // the row above stays 62.
        QTest::newRow("three-digit fraction rounds up") << QStringList{"Duration: 00:01:02.500\n"}
                                                        << QStringList{"d1:63"};
        // Only one signal is expected for the piece, and it carries the last value, 12.
        QTest::newRow("two durations in one piece") << QStringList{"Duration: 00:00:10.00\nDuration: 00:00:12.00\n"}
                                                    << QStringList{"d1:12"};
        // A position of 11 s against a duration of 10 s first raises the duration to 11, so
        // progress never exceeds its total.
        QTest::newRow("position beyond duration")
            << QStringList{"Duration: 00:00:10.00\n", "time=00:00:11.00\r"} << QStringList{"d1:10", "d1:11", "p1:11/11"};
        // The cuts fall inside the word Duration and inside the time, so text must be kept until
        // its line is complete: 00:0 and 0:05.00 join to 5 s.
        QTest::newRow("split lines are joined")
            << QStringList{"Dura", "tion: 00:00:20.00\nframe=3 time=00:0", "0:05.00 bitrate\r"}
            << QStringList{"d1:20", "p1:5/20"};
        // Without a known duration there is no total to report against, so the position is
        // swallowed as well.
        QTest::newRow("no duration, no positions")
            << QStringList{"Duration: N/A, start\n", "time=00:00:01.00\r"} << QStringList{};
        // The last piece has neither CR nor LF. Its position can be reported at the latest when
        // finished is emitted, which the test does before it compares.
        QTest::newRow("last unbroken line examined at the end")
            << QStringList{"Duration: 00:00:20.00\n", "time=00:00:07.00"} << QStringList{"d1:20", "p1:7/20"};
    }

    void progressFromOutputPieces()
    {
        QFETCH(QStringList, pieces);
        QFETCH(QStringList, events);
        // No process is started on this manager. It reacts to its own signals, which the test
        // emits in its place.
        QtFfmpegManager m({}, "ffmpeg", nullptr);
        ProgressLog log(m);
        emit m.launching(1);
        for (const QString& p : pieces)
            emit m.dataFromProcess(1, p.toLocal8Bit());
        // Must come before the comparison, because it makes the manager look at a last line that
        // has no line end.
        emit m.finished(1, AbstractError(), 0);
        QCOMPARE(log.events, events);
        // Data of a launch that never started is ignored.
        emit m.dataFromProcess(2, "Duration: 00:00:01.00\n");
        QCOMPARE(log.events, events);
    }

    void timeTexts()
    {
        QCOMPARE(QtFfmpegManager::secondsToFfmpegString(0), QString("00:00:00.00"));
        QCOMPARE(QtFfmpegManager::secondsToFfmpegString(3725), QString("01:02:05.00"));
        // 1 * 3600 + 2 * 60 + 5 = 3725, with the .99 cut off rather than rounded. A text without
        // all three parts gives -1, which no real time can give.
        QCOMPARE(QtFfmpegManager::secondsFromFfmpegTimeString("01:02:05.99"), 3725);
        QCOMPARE(QtFfmpegManager::secondsFromFfmpegTimeString("1:2"), -1);
    }

    void versionCheck_data()
    {
        QTest::addColumn<QString>("reply");
        QTest::addColumn<bool>("found");
        QTest::addColumn<QString>("version");
        QTest::addColumn<bool>("mp3");
        // The version stops before the build suffix, so 6.1.1-essentials_build gives 6.1.1. Lame
        // support is read from --enable-libmp3lame on the configuration line.
        QTest::newRow("build with lame")
            << "ffmpeg version 6.1.1-essentials_build Copyright\nconfiguration: --enable-gpl --enable-libmp3lame"
            << true << "6.1.1" << true;
        QTest::newRow("no lame") << "ffmpeg version 5.1.6-0+deb12u1 Copyright" << true << "5.1.6" << false;
        // The version line need not be the first one, and the letter in n7.0.2 is left out of the
        // result.
        QTest::newRow("warning first, letter before version")
            << "warning: something\nffmpeg version n7.0.2 Copyright" << true << "7.0.2" << false;
        QTest::newRow("upper-case name") << "FFMPEG VERSION 4.4" << true << "4.4" << false;
        // The word ffmpeg alone is not enough; without a version after it the program counts as
        // not installed.
        QTest::newRow("another program") << "bash: not ffmpeg" << false << "" << false;
    }

    void versionCheck()
    {
        QFETCH(QString, reply);
        QFETCH(bool, found);
        QFETCH(QString, version);
        QFETCH(bool, mp3);
        // A folder for each row (v0, v1 and so on) keeps one row's script from replacing
        // another's.
        const QString folder = m_dir.filePath(QString("v%1").arg(m_counter++));
        QDir().mkpath(folder);
        // The script answers only when its first argument is -version and otherwise exits with 9.
        // The quoted EOF makes the shell print the reply without expanding anything in it.
        writeScript(folder, "ffmpeg", QString("[ \"$1\" = -version ] || exit 9\ncat <<'EOF'\n%1\nEOF").arg(reply));
        QtFfmpegManager m(folder, "ffmpeg", nullptr);
        QCOMPARE(m.ffmpegPath(), folder + "/ffmpeg");
        // Asked before isFfmpegInstalled, so the answer about lame must not depend on an earlier
        // call having run the check.
        QCOMPARE(m.isMp3LamePresent(false), mp3);
        QCOMPARE(m.isFfmpegInstalled(false), found);
        QCOMPARE(m.ffmpegVersion(), version);
    }

    void missingFfmpeg()
    {
        // The folder none is never created, so there is no program to start.
        QtFfmpegManager m(m_dir.filePath("none"), "ffmpeg", nullptr);
        QVERIFY(!m.isFfmpegInstalled(true));
        QtFfmpegAvMerger merger(QSharedPointer<QtFfmpegManager>(new QtFfmpegManager(m_dir.filePath("none"), "ffmpeg", nullptr)));
        QVERIFY(!merger.isSupported(false));
        QSignalSpy finished(&merger, &QtFfmpegAvMerger::finished);
        // Even a merge that cannot start has to end with a finished signal, here with code 1 and
        // size 0, or a caller would wait forever. The spy is connected first, so it catches the
        // signal whenever it comes.
        merger.merge(merger.nextId(), "/x/v.mp4", "/x/a.m4a", m_dir.filePath("r.mp4"), {});
        QTRY_COMPARE(finished.size(), 1);
        QCOMPARE(finished.at(0).at(1).value<AbstractError>().code, 1);
        QCOMPARE(finished.at(0).at(2).toLongLong(), 0);
    }

    // A fake ffmpeg records how it was called, reports progress in pieces and
    // writes the result file.
    void mergerRunsFfmpegWithItsArguments()
    {
        const QString folder = m_dir.filePath("fake");
        QDir().mkpath(folder + "/media");
        const QString record = m_dir.filePath("called.txt");
        // The first > empties the record, so it holds only the latest run: the working folder,
        // then one argument a line. The pauses split the duration and the position in mid-number,
        // to be joined to 4 s and 2 s. The loop leaves the last argument, the output path, in
        // $last, and printf without a newline writes exactly five bytes there.
        writeScript(folder, "ffmpeg", QString(
            "pwd > '%1'; for a in \"$@\"; do echo \"$a\" >> '%1'; done\n"
            "printf '  Duration: 00:00:0'; sleep 0.05; printf '4.00, start\\n'\n"
            "printf 'frame=1 time=00:00:0'; sleep 0.05; printf '2.00 x\\r'\n"
            "for last; do :; done; printf 12345 > \"$last\"").arg(record));
        // The test keeps its own reference to the manager so that it can watch the signals beneath
        // the merger and launch something that is not a merge.
        auto manager = QSharedPointer<QtFfmpegManager>::create(folder, "ffmpeg", nullptr);
        QtFfmpegAvMerger merger(manager);
        ProgressLog log(*manager);
        QSignalSpy progress(&merger, &QtFfmpegAvMerger::progress);
        QSignalSpy finished(&merger, &QtFfmpegAvMerger::finished);

        const QString video = folder + "/media/v.mp4";
        const QString result = folder + "/media/out.mkv";
        const int id = merger.nextId();
        merger.merge(id, video, folder + "/a.m4a", result, "matroska");
        QTRY_COMPARE(finished.size(), 1);
        QCOMPARE(finished.at(0).at(0).toInt(), id);
        QCOMPARE(finished.at(0).at(1).value<AbstractError>().code, 0);
        // The third argument of finished is the size of the result file: the five bytes of 12345.
        QCOMPARE(finished.at(0).at(2).toLongLong(), 5);
        // The first line is the working folder. It is the video's folder, not the audio's, which
        // lies one level up.
        QCOMPARE(lines(readAllText(record)),
                 QStringList({folder + "/media", "-y", "-i", video, "-i", folder + "/a.m4a", "-vcodec", "copy",
                              "-acodec", "copy", "-f", "matroska", result}));
        // The manager reports under the id given to merge, so one id follows a merge through both
        // classes.
        QCOMPARE(log.events, QStringList({QString("d%1:4").arg(id), QString("p%1:2/4").arg(id)}));
        QCOMPARE(progress.size(), 1);
        QCOMPARE(progress.at(0), QVariantList({id, 2, 4}));

        // An audio container named by its extension gets ffmpeg's muxer name.
        QCOMPARE(QtFfmpegAvMerger::mergeArguments({}, "a.m4a.part", "a.m4a", "m4a"),
                 QStringList({"-y", "-i", "a.m4a.part", "-vcodec", "copy", "-acodec", "copy", "-f", "ipod", "a.m4a"}));

        // Only a video and no format: one input, in the video's folder.
        merger.merge(merger.nextId(), video, {}, result, {});
        // The spy keeps earlier signals, so the second merge is awaited as a count of two.
        QTRY_COMPARE(finished.size(), 2);
        QCOMPARE(lines(readAllText(record)),
                 QStringList({folder + "/media", "-y", "-i", video, "-vcodec", "copy", "-acodec", "copy", result}));

        // Endings of launches that are not merges are left alone; a duration
        // query runs on the file alone, in its folder.
        QSignalSpy ended(manager.data(), &QtProcessLaunchManager::finished);
        // The id comes from the manager, so the merger has no merge under it. The last argument is
        // now the video itself, so the fake writes its five bytes there.
        manager->launchFfmpeg(manager->nextId(), video, true);
        QTRY_COMPARE(ended.size(), 1);
        QCOMPARE(lines(readAllText(record)), QStringList({folder + "/media", "-i", video}));
        QCOMPARE(finished.size(), 2);
    }

    void nonZeroExitIsMergeError()
    {
        const QString folder = m_dir.filePath("failing");
        QDir().mkpath(folder);
        // The program starts and then fails by itself, unlike the missing program above. The error
        // text has to carry the exit code, 1 here.
        writeScript(folder, "ffmpeg", "echo 'Invalid data found when processing input'; exit 1");
        QtFfmpegAvMerger merger(QSharedPointer<QtFfmpegManager>::create(folder, "ffmpeg", nullptr));
        QSignalSpy finished(&merger, &QtFfmpegAvMerger::finished);
        merger.merge(merger.nextId(), folder + "/v.mp4", folder + "/a.m4a", folder + "/r.mp4", {});
        QTRY_COMPARE(finished.size(), 1);
        const auto error = finished.at(0).at(1).value<AbstractError>();
        QCOMPARE(error.code, 1);
        QCOMPARE(error.category, std::string("GenericError"));
        QCOMPARE(error.description, std::string("FFmpeg returned non-zero (1) exit status"));
        QCOMPARE(finished.at(0).at(2).toLongLong(), 0);
    }

    void abortedMergeKeepsAbortError()
    {
        const QString folder = m_dir.filePath("slow");
        QDir().mkpath(folder);
        // With exec the sleep takes the place of the shell, so ending the process ends the sleep
        // too and leaves no child running for 30 seconds.
        writeScript(folder, "ffmpeg", "exec sleep 30");
        QtFfmpegAvMerger merger(QSharedPointer<QtFfmpegManager>::create(folder, "ffmpeg", nullptr));
        QSignalSpy finished(&merger, &QtFfmpegAvMerger::finished);
        const int id = merger.nextId();
        merger.merge(id, folder + "/v.mp4", {}, folder + "/r.mp4", {});
        // Follows merge directly, with no event loop run in between. The result must be the abort
        // code 4, not the code 1 that a failed exit gives.
        merger.abort(id);
        QTRY_COMPARE(finished.size(), 1);
        QCOMPARE(finished.at(0).at(1).value<AbstractError>().code, 4);
    }

    // The format is what a record names its container by: its extension or ffmpeg's muxer name.
    void realFfmpegMergesVideoAndAudio_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<bool>("withVideo");
        QTest::addColumn<QStringList>("streams");
        QTest::newRow("mp4") << "mp4" << true << QStringList({"audio", "video"});
        QTest::newRow("mkv") << "mkv" << true << QStringList({"audio", "video"});
        QTest::newRow("ts") << "ts" << true << QStringList({"audio", "video"});
        // The same container as mkv, but named as ffmpeg's muxer, so both forms have to be
        // accepted.
        QTest::newRow("matroska") << "matroska" << true << QStringList({"audio", "video"});
        QTest::newRow("m4a alone") << "m4a" << false << QStringList({"audio"});
    }
    void realFfmpegMergesVideoAndAudio()
    {
        QFETCH(QString, format);
        QFETCH(bool, withVideo);
        QFETCH(QStringList, streams);
        TEST_REQUIRE(testMissing(!TestMediaSamples::toolsFound(), "ffmpeg is not installed"));
        const QString video = m_dir.filePath("real/v.mp4");
        const QString audio = m_dir.filePath("real/a.m4a");
        // Each row writes to a new file, so a result left by an earlier row cannot make a later
        // one pass.
        const QString result = m_dir.filePath("real/merged" + QString::number(++m_counter) + "." + format);
        QDir().mkpath(m_dir.filePath("real"));
        // The first row makes the samples and the later rows reuse them, since m_dir lasts for the
        // whole run.
        if (!QFileInfo::exists(video))
            QVERIFY(TestMediaSamples::makeVideoAndAudio(video, audio));

        // The shared pointer inside the merger owns the manager. The raw pointer is kept only to
        // attach a spy and is valid only while the merger holds it.
        QtFfmpegManager* manager = new QtFfmpegManager({}, "ffmpeg", nullptr);
        QtFfmpegAvMerger merger{QSharedPointer<QtFfmpegManager>(manager)};
        QVERIFY(merger.isSupported(false));
        QSignalSpy finished(&merger, &QtFfmpegAvMerger::finished);
        QSignalSpy duration(manager, &QtFfmpegManager::duration);
        if (withVideo)
            merger.merge(merger.nextId(), video, audio, result, format);
        else
            merger.merge(merger.nextId(), audio, {}, result, format);
        // wait returns true only for a signal that arrives during the call, so the merge must end
        // later than merge returns.
        QVERIFY(finished.wait(20000));
        QCOMPARE(finished.at(0).at(1).value<AbstractError>().code, 0);
        QCOMPARE(finished.at(0).at(2).toLongLong(), QFileInfo(result).size());
        QVERIFY(!duration.isEmpty());
        // The first duration reported is 1 s, which the samples must therefore last after the
        // fraction is cut.
        QCOMPARE(duration.at(0).at(1).toInt(), 1);

        // ffprobe lists a transport stream's streams again under its program.
        QStringList types = TestMediaSamples::streamTypes(result);
        // Without this a ts result would list audio and video twice and fail against the two
        // expected entries.
        types.removeDuplicates();
        QCOMPARE(types, streams);
    }

private:
    QTemporaryDir m_dir;
    // Shared by the version rows and the real merges, so its value depends on which tests ran
    // before. Use it only to make names differ.
    int m_counter = 0;
};

// Runs on QCoreApplication, so no display is needed. The class is defined in a .cpp file, so its
// moc output has to be included below it.
QTEST_GUILESS_MAIN(TestFfmpeg)
#include "tst_ffmpeg.moc"
