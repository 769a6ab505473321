/*
 * Checks the path from a video or image file to PNG bytes through two stacked extractors: the
 * first runs ffmpeg on the shared manager and writes a file, the second picks that file's name,
 * reads it back and reports id, bytes and error. A video is first probed for its duration and then
 * gets a picture run; an image gets the picture run alone. Most tests use a fake ffmpeg steered by
 * small files beside it, which init() resets before each test, and read back the calls it
 * recorded. The last test uses a real ffmpeg and checks pixel sizes.
 */
#include "qt/media/ffmpeg/qtffmpegmanager.h"
#include "qt/media/ffmpeg/qtffmpegvideofilethumbnailextractor.h"
#include "qt/media/ffmpeg/qtffmpegvideofilethumbnailextractor2.h"

#include "../process/testscripts.h"
#include "testmediasamples.h"
#include "testrequiredtools.h"

#include <QtEndian>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

namespace {

// Records each call (working folder, then the arguments, in one write so that
// parallel runs do not interleave) and answers a probe
// with the duration in duration.txt; a picture run writes picture.bin into the
// output and exits with the code in exit.txt.
const char* thumbnailsFakeFfmpeg = R"sh(dir=$(dirname "$0")
printf '%s\n' "$(pwd)" "$@" -- >> "$dir/calls.txt"
if [ "$#" -eq 2 ]; then
  [ -f "$dir/duration.txt" ] && echo "  Duration: $(cat "$dir/duration.txt"), start: 0.000000, bitrate: 1 kb/s"
  exit 1
fi
[ -f "$dir/slow" ] && sleep 30
for last; do :; done
[ -f "$dir/picture.bin" ] && cat "$dir/picture.bin" > "$last"
exit "$(cat "$dir/exit.txt" 2>/dev/null || echo 0)")sh";

// The two extractors over one ffmpeg manager, as the program makes them.
struct ThumbnailExtractors
{
    // Members are initialised in the order they are declared, not as listed here: each one needs
    // the one before it, and the spy comes last because it connects to second.
    explicit ThumbnailExtractors(const QString& ffmpegFolder)
        : manager(QSharedPointer<QtFfmpegManager>::create(ffmpegFolder, "ffmpeg", nullptr)),
          first(QSharedPointer<QtFfmpegVideoFileThumbnailExtractor>::create(manager)), second(first),
          finished(&second, &QtFfmpegVideoFileThumbnailExtractor2::finished)
    {
    }

    QSharedPointer<QtFfmpegManager> manager;
    QSharedPointer<QtFfmpegVideoFileThumbnailExtractor> first;
    QtFfmpegVideoFileThumbnailExtractor2 second;
    // Each entry holds the id, the picture's bytes and the error, in that order.
    QSignalSpy finished;
};

// The pixel size in a PNG's header; this test stays without Qt Gui.
QSize pngPixelSize(const QByteArray& png)
{
    // A PNG has an 8-byte signature, a 4-byte chunk length and the name IHDR at offset 12,
    // followed by width at 16 and height at 20, each four bytes. Reading both therefore needs 24
    // bytes. Anything else gives an invalid size, which matches no expected one.
    if (png.size() < 24 || !png.startsWith("\x89PNG\r\n\x1a\n") || png.mid(12, 4) != "IHDR")
        return QSize();
    // PNG stores its numbers big-endian, so they are converted to the machine's order.
    return QSize(qFromBigEndian<qint32>(png.constData() + 16), qFromBigEndian<qint32>(png.constData() + 20));
}

// The entry must exist, so callers first wait until the spy has that many signals.
AbstractError thumbnailErrorAt(const QSignalSpy& spy, int i)
{
    return spy.at(i).at(2).value<AbstractError>();
}

} // namespace

class TestVideoThumbnails : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void pictureArguments_data();
    void pictureArguments();
    void failedRunsGiveNoData_data();
    void failedRunsGiveNoData();
    void missingFfmpegGivesTheLaunchError();
    void outputsAreNumberedInAPrivateFolder();
    void runningTaskIdIsIgnoredAndOtherThreadsArePosted();
    void destroyingTheExtractorAbortsItsRuns();
    void realFfmpegMakesThePicture();

private:
    // One list for each finished record: the working folder first, then the arguments.
    QList<QStringList> calls() const;
    void setFakeFile(const QString& name, const QByteArray& content);

    QTemporaryDir m_dir;
    QString m_fake;
    QString m_input;
};

void TestVideoThumbnails::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_fake = m_dir.filePath("fake");
    QDir().mkpath(m_fake);
    // The script is written once for all tests; only the files that steer it change between them.
    QVERIFY(!writeScript(m_fake, "ffmpeg", thumbnailsFakeFfmpeg).isEmpty());
    QDir().mkpath(m_dir.filePath("media"));
    // The space in the name would show an argument that was split by mistake. The file itself is
    // never made, as the fake does not open its input.
    m_input = m_dir.filePath("media/clip one.mp4");
}

// Qt Test calls this before every test function and every data row, so no row sees the calls or
// settings of another.
void TestVideoThumbnails::init()
{
    for (const char* name : {"calls.txt", "duration.txt", "exit.txt", "slow"})
        QFile::remove(m_fake + "/" + name);
    // By default a picture run succeeds, with these bytes as its picture. A test that wants an
    // empty output has to remove the file again.
    setFakeFile("picture.bin", "PNG bytes");
}

// The file is closed on return, so a run started afterwards reads the full content. A failed check
// leaves only this helper: the test is marked as failed but goes on.
void TestVideoThumbnails::setFakeFile(const QString& name, const QByteArray& content)
{
    QFile f(m_fake + "/" + name);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(content);
}

QList<QStringList> TestVideoThumbnails::calls() const
{
    // Starts with one open list. Each -- line closes the current call and opens the next, so an
    // empty list is left at the end and is dropped. The lines /m, -i, x, -- give one call of three
    // entries, and no text gives no calls.
    QList<QStringList> result{{}};
    for (const QString& line : readAllText(m_fake + "/calls.txt").split('\n', Qt::SkipEmptyParts)) {
        if (line == "--")
            result.append(QStringList());
        else
            result.last().append(line);
    }
    result.removeLast();
    return result;
}

void TestVideoThumbnails::pictureArguments_data()
{
    QTest::addColumn<bool>("isImage");
    QTest::addColumn<QString>("duration");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QStringList>("picture");

    // The quotes keep the comma inside min() from being read as the start of another filter. min()
    // prevents enlarging a narrow source, and -1 lets ffmpeg derive the height from the aspect
    // ratio.
    const QString scale336 = "scale='min(336,iw)':-1";
    // Half of 3725 s in whole seconds is 1862, which is 31 * 60 + 2, hence 00:31:02.
    QTest::newRow("3725 s: the middle")
        << false << "01:02:05.00" << QSize(336, -1)
        << QStringList{"-y", "-ss", "00:31:02.00", "-i", "IN", "-vf", scale336, "-vframes", "1", "OUT"};
    // 1 / 2 in whole seconds is 0, so the picture comes from the very start and the seek stays
    // inside the video.
    QTest::newRow("1 s: the start") << false << "00:00:01.00" << QSize(336, -1)
                                    << QStringList{"-y", "-ss", "00:00:00.00", "-i", "IN", "-vf", scale336,
                                                   "-vframes", "1", "OUT"};
    // The probe prints no duration, so there is no middle to seek to. The thumbnail filter chooses
    // a frame from a batch of 300 instead.
    QTest::newRow("no duration: thumbnail filter")
        << false << "" << QSize(336, -1)
        << QStringList{"-y", "-i", "IN", "-vf", "thumbnail=300," + scale336, "-frames:v", "1", "OUT"};
    // Each side is bounded on its own, so this form does not keep the aspect ratio. The seek goes
    // to 10 / 2 = 5 s.
    QTest::newRow("both dimensions bounded")
        << false << "00:00:10.00" << QSize(32, 20)
        << QStringList{"-y", "-ss", "00:00:05.00", "-i", "IN", "-vf", "scale='min(32,iw)':'min(20,ih)'", "-vframes",
                       "1", "OUT"};
    // A duration is on offer here, but an image is never probed, so no -ss may appear.
    QTest::newRow("image: no probe, no thumbnail filter")
        << true << "00:00:10.00" << QSize(336, -1)
        << QStringList{"-y", "-i", "IN", "-vf", scale336, "-frames:v", "1", "OUT"};
    QTest::newRow("size left to ffmpeg") << true << "" << QSize(-1, -1)
                                         << QStringList{"-y", "-i", "IN", "-vf", "scale=-1:-1", "-frames:v", "1", "OUT"};
}

void TestVideoThumbnails::pictureArguments()
{
    QFETCH(bool, isImage);
    QFETCH(QString, duration);
    QFETCH(QSize, size);
    QFETCH(QStringList, picture);
    if (!duration.isEmpty())
        setFakeFile("duration.txt", duration.toUtf8());

    ThumbnailExtractors x(m_fake);
    const qint64 id = x.second.nextId();
    x.second.extract(id, m_input, isImage, size);
    QTRY_COMPARE(x.finished.size(), 1);
    QCOMPARE(x.finished.at(0).at(0).toLongLong(), id);
    QCOMPARE(thumbnailErrorAt(x.finished, 0).code, 0);
    QCOMPARE(x.finished.at(0).at(1).toByteArray(), QByteArray("PNG bytes"));

    const QList<QStringList> made = calls();
    // One call for the picture, plus the probe for a video. The fake's probe exits with 1, as
    // ffmpeg does when it is given no output, and that must not count as a failure.
    QCOMPARE(made.size(), isImage ? 1 : 2);
    const QString mediaFolder = m_dir.filePath("media");
    if (!isImage)
        QCOMPARE(made.first(), (QStringList{mediaFolder, "-i", m_input}));
    // The extractor picks the output name, so the test learns it from the last recorded argument
    // and then puts it in place of OUT.
    const QString output = made.last().last();
    picture.replace(picture.indexOf("IN"), m_input);
    picture.replace(picture.indexOf("OUT"), output);
    QCOMPARE(made.last(), QStringList{mediaFolder} + picture);
    QCOMPARE(output, x.second.privateFolder() + "/thumbnail.png");
    // The extractor still exists at this point, so the file was removed after it was read and not
    // by a clean-up at the end.
    QVERIFY(!QFileInfo::exists(output));
}

void TestVideoThumbnails::failedRunsGiveNoData_data()
{
    // sourceFile tells which extractor must raise the error: the first for a bad exit code, the
    // second for a file without content. The comma after .cpp belongs to the text searched for in
    // the error's source.
    QTest::addColumn<QByteArray>("exitCode");
    QTest::addColumn<bool>("writesPicture");
    QTest::addColumn<QString>("sourceFile");
    // The picture is written in spite of the exit code, so the bytes must be held back although a
    // file is there.
    QTest::newRow("exit code 1") << QByteArray("1") << true << "qtffmpegvideofilethumbnailextractor.cpp,";
    QTest::newRow("empty output") << QByteArray("0") << false << "qtffmpegvideofilethumbnailextractor2.cpp,";
}

void TestVideoThumbnails::failedRunsGiveNoData()
{
    QFETCH(QByteArray, exitCode);
    QFETCH(bool, writesPicture);
    QFETCH(QString, sourceFile);
    setFakeFile("exit.txt", exitCode);
    // init() has just written picture.bin, so it has to go for the output to stay empty.
    if (!writesPicture)
        QFile::remove(m_fake + "/picture.bin");

    ThumbnailExtractors x(m_fake);
    x.second.extract(x.second.nextId(), m_input, false, QSize(336, -1));
    QTRY_COMPARE(x.finished.size(), 1);
    const AbstractError error = thumbnailErrorAt(x.finished, 0);
    QCOMPARE(error.code, 1);
    QCOMPARE(error.category, std::string("GenericError"));
    QVERIFY2(QString::fromStdString(error.source).contains(sourceFile), error.source.c_str());
    QVERIFY(x.finished.at(0).at(1).toByteArray().isEmpty());
    // A failed run must not leave its output behind either.
    QVERIFY(!QFileInfo::exists(calls().last().last()));
}

void TestVideoThumbnails::missingFfmpegGivesTheLaunchError()
{
    ThumbnailExtractors x(m_dir.filePath("nowhere"));
    QVERIFY(!x.second.isSupported(false));
    // For a video the first launch would be the probe. Its failure to start must still end in a
    // single finished signal with code 1 and no data.
    x.second.extract(x.second.nextId(), m_input, false, QSize(336, -1));
    QTRY_COMPARE(x.finished.size(), 1);
    QCOMPARE(thumbnailErrorAt(x.finished, 0).code, 1);
    QVERIFY(x.finished.at(0).at(1).toByteArray().isEmpty());
    // No output file may be left, even though no picture was made.
    QCOMPARE(QDir(x.second.privateFolder()).entryList(QDir::Files), QStringList());
}

// Another user can plant files and links in the shared temporary folder; the
// extractor never writes there.
void TestVideoThumbnails::outputsAreNumberedInAPrivateFolder()
{
    const QString shared = m_dir.filePath("shared");
    QDir().mkpath(shared);
    // Takes the first name the extractor uses, in the folder where its private folder will be
    // made.
    const QString planted = shared + "/thumbnail.png";
    const QString victim = m_dir.filePath("victim.txt");
    QFile f(planted);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("planted");
    f.close();
    QFile v(victim);
    QVERIFY(v.open(QIODevice::WriteOnly));
    v.write("victim");
    v.close();
    // Takes the second name with a link, so a write through it would change victim.txt.
    QVERIFY(QFile::link(victim, shared + "/thumbnail (1).png"));

    const QByteArray oldTmp = qgetenv("TMPDIR");
    // Qt takes its temporary folder from TMPDIR on Unix. The change covers the construction and
    // both extract calls, wherever the private folder is made, and is then undone for the other
    // tests.
    qputenv("TMPDIR", shared.toLocal8Bit());
    ThumbnailExtractors x(m_fake);
    x.second.extract(x.second.nextId(), m_input, true, QSize(336, -1));
    // The first run has not been finished yet, so its name is still taken and this one must get
    // the next number.
    x.second.extract(x.second.nextId(), m_input, true, QSize(336, -1));
    qputenv("TMPDIR", oldTmp);
    QTRY_COMPARE(x.finished.size(), 2);

    const QString folder = x.second.privateFolder();
    QCOMPARE(QFileInfo(folder).absolutePath(), shared);
    const QFile::Permissions others = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther
                                      | QFile::WriteOther | QFile::ExeOther;
    // The mask keeps only the group and other bits. All of them must be clear, so that just the
    // owner can enter the folder.
    QCOMPARE(QFileInfo(folder).permissions() & others, QFile::Permissions());
    QStringList outputs;
    for (const QStringList& call : calls())
        outputs << call.last();
    // The two runs may record their calls in either order. A space sorts before a dot, so the
    // numbered name comes first.
    outputs.sort();
    QCOMPARE(outputs, (QStringList{folder + "/thumbnail (1).png", folder + "/thumbnail.png"}));
    for (const QString& output : outputs)
        QVERIFY(!QFileInfo::exists(output));
    QCOMPARE(readAllText(planted), QString("planted"));
    QCOMPARE(readAllText(victim), QString("victim"));
    // The link must still be a link to the same file: neither replaced nor removed along with the
    // outputs.
    QCOMPARE(QFileInfo(shared + "/thumbnail (1).png").symLinkTarget(), victim);
}

void TestVideoThumbnails::runningTaskIdIsIgnoredAndOtherThreadsArePosted()
{
    ThumbnailExtractors x(m_fake);
    const qint64 id = x.second.nextId();
    x.second.extract(id, m_input, true, QSize(336, -1));
    // The first run with this id is still going. The other width makes it a different request, and
    // even so it must be dropped, not queued.
    x.second.extract(id, m_input, true, QSize(100, -1));
    QTRY_COMPARE(x.finished.size(), 1);
    // Gives a second finished signal time to show up; the count above could be reached before it.
    QTest::qWait(100);
    QCOMPARE(x.finished.size(), 1);
    QCOMPARE(calls().size(), 1);

    const qint64 other = x.second.nextId();
    QScopedPointer<QThread> caller(QThread::create([&] { x.second.extract(other, m_input, true, QSize(336, -1)); }));
    caller->start();
    // This blocks the main thread without running its event loop, so extract must hand the work
    // over and return. If it waited for the main thread, the caller would not end within the 5 s.
    QVERIFY(caller->wait(5000));
    QTRY_COMPARE(x.finished.size(), 2);
    QCOMPARE(x.finished.at(1).at(0).toLongLong(), other);
    QCOMPARE(thumbnailErrorAt(x.finished, 1).code, 0);
}

void TestVideoThumbnails::destroyingTheExtractorAbortsItsRuns()
{
    // Makes the picture run sleep for 30 s after recording its call, so it is still running when
    // the extractor goes away.
    setFakeFile("slow", "");
    auto manager = QSharedPointer<QtFfmpegManager>::create(m_fake, "ffmpeg", nullptr);
    QSignalSpy launchEnded(manager.data(), &QtProcessLaunchManager::finished);
    auto extractor = QSharedPointer<QtFfmpegVideoFileThumbnailExtractor>::create(manager);
    extractor->extract(extractor->nextId(), m_input, true, m_dir.filePath("out.png"), QSize(336, -1));
    // A recorded call proves that the process has started. The input is passed as an image because
    // a probe would end at once and never reach the sleep.
    QTRY_VERIFY(!calls().isEmpty());
    // Drops the test's reference to the extractor while the manager lives on to report the end of
    // the launch.
    extractor.reset();
    // 5 s is well below the 30 s sleep, so only an abort can end the launch in time, and code 4
    // confirms it.
    QTRY_COMPARE_WITH_TIMEOUT(launchEnded.size(), 1, 5000);
    QCOMPARE(launchEnded.at(0).at(1).value<AbstractError>().code, 4);
}

void TestVideoThumbnails::realFfmpegMakesThePicture()
{
    TEST_REQUIRE(testMissing(!TestMediaSamples::toolsFound(), "ffmpeg is not installed"));
    const QString video = m_dir.filePath("media/testsrc.mp4");
    const QString image = m_dir.filePath("media/testsrc.png");
    QVERIFY(TestMediaSamples::makeTestVideo(video, "640x360", 3));
    QVERIFY(TestMediaSamples::makeTestImage(image, "640x360"));

    ThumbnailExtractors x({});
    // Counts the launches to tell a probed video from an image that is not probed.
    QSignalSpy launches(x.manager.data(), &QtProcessLaunchManager::launching);
    QVERIFY(x.second.isSupported(false));
    x.second.extract(x.second.nextId(), video, false, QSize(336, -1));
    QTRY_COMPARE_WITH_TIMEOUT(x.finished.size(), 1, 20000);
    QCOMPARE(thumbnailErrorAt(x.finished, 0).code, 0);
    const QByteArray png = x.finished.at(0).at(1).toByteArray();
    // 640x360 scaled to a width of 336 gives a height of 336 * 360 / 640 = 189.
    QCOMPARE(pngPixelSize(png), QSize(336, 189));
    // The probe and the picture run. The isSupported call above comes after the spy was attached,
    // yet adds no launch.
    QCOMPARE(launches.size(), 2);

    x.second.extract(x.second.nextId(), image, true, QSize(336, -1));
    QTRY_COMPARE_WITH_TIMEOUT(x.finished.size(), 2, 20000);
    QCOMPARE(thumbnailErrorAt(x.finished, 1).code, 0);
    QCOMPARE(pngPixelSize(x.finished.at(1).at(1).toByteArray()), QSize(336, 189));
    // The image adds one launch only, its picture run.
    QCOMPARE(launches.size(), 3);
}

QTEST_GUILESS_MAIN(TestVideoThumbnails)
#include "tst_videothumbnails.moc"
