/*
 * Runs the preview generators for web addresses and for video and image files, directly and
 * through the loadable library, and checks the images, sizes and errors they end with. The web
 * tests get their answers from a fake downloads factory that looks replies up by URL and records
 * each request, so no network is needed. The file tests run ffmpeg over samples made once in
 * initTestCase(), or a script put in its place. The tests attach a QSignalSpy to finished() before
 * calling generate(), because some failures are emitted before generate() returns.
 */
#include "inet/qt/download/abstractdownloadssimplefactory.h"
#include "qt/media/ffmpeg/qtffmpegmanager.h"
#include "qt/media/ffmpeg/qtffmpegvideofilethumbnailextractor.h"
#include "qt/media/ffmpeg/qtffmpegvideofilethumbnailextractor2.h"
#include "qt/preview/images/abstractitempreviewsfromwwwgenerator.h"
#include "qt/preview/images/abstractitempreviewsofvideofilegenerator.h"
#include "qt/preview/qtitempreviewsgeneratorslibrary.h"

#include "downloadobjects/fakedownload.h"
#include "process/testscripts.h"
#include "testmediasamples.h"
#include "testrequiredtools.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <memory>

namespace {

// Equal sizes give equal bytes, so a test can call this again to build the expected data and
// compare it with what a generator kept.
QByteArray pngOfSize(const QSize& size)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return data;
}

// What the fake web module answers for one address.
struct PreviewFetchReply
{
    QByteArray body;
    AbstractError error;
};

// A hidden download of the fake web module: on start it runs, puts its body
// into the record's in-memory content and stops, as the web module does.
class PreviewFetchDownload : public FakeDownload
{
    Q_OBJECT
public:
    PreviewFetchDownload(qint64 id, PreviewFetchReply reply) : FakeDownload(id), m_reply(std::move(reply)) {}

    void doCommand(AbstractDownloadCommand cmd) override
    {
        // The base class sees every command; only a start goes on to produce an answer.
        FakeDownload::doCommand(cmd);
        if (cmd != AdcStart)
            return;
        setRunning(true);
        // The answer comes from the event loop, after the start command has returned, as with a
        // real fetch. With this object as the timer's context, nothing runs if the download is
        // deleted first.
        QTimer::singleShot(0, this, [this] {
            // Body, content type and error are all in the record before setRunning(false), so
            // whoever reacts to the stop finds the complete result.
            record.destination.data = m_reply.body;
            record.files = {AbstractDownloadFileInfo()};
            record.files[0].details.edit().contentType = QStringLiteral("image/png");
            record.lastError = m_reply.error;
            setRunning(false);
        });
    }

private:
    PreviewFetchReply m_reply;
};

class PreviewFetchFactory : public AbstractDownloadsSimpleFactory
{
    Q_OBJECT
public:
    std::unique_ptr<AbstractDownload> createDownload(bool preferWebModule, const AbstractDownloadPersistentInfo& info,
                                                     AbstractError* error, const QString& moduleUid, qint64 id,
                                                     QObject* parent) override
    {
        // Recorded before the refusal below, so refused requests are listed too.
        created.append(info);
        // The parent is stored as a plain pointer value, which lets a whole call be compared with
        // an expected QVariantList.
        calls.append(QVariantList{preferWebModule, moduleUid, id, QVariant::fromValue<void*>(parent)});
        // A refusal follows the factory's contract as used here: the reason goes into *error and
        // the result is null.
        if (refuse) {
            *error = genericError(6, "downloadssimplefactory.cpp,1");
            return nullptr;
        }
        // The record is already in the list, so the first download gets id 101. An address without
        // a prepared reply gets a default one, with an empty body.
        auto download = std::make_unique<PreviewFetchDownload>(100 + created.size(), replies.value(info.source.url));
        download->setInfo(info);
        return download;
    }
    bool isModuleAvailable(const QString&) override { return true; }

    QHash<QUrl, PreviewFetchReply> replies;
    QList<AbstractDownloadPersistentInfo> created;
    QList<QVariantList> calls;
    bool refuse = false;
};

AbstractItemPreviewSource previewSourceOf(const QString& url, const QSize& size)
{
    return {QUrl(url), size};
}

// The error is the first argument of finished(); i selects the emission, counted from 0, and must
// be below spy.size().
AbstractError generatorErrorAt(const QSignalSpy& spy, int i)
{
    return spy.at(i).at(0).value<AbstractError>();
}

// The extractor the program shares, over the ffmpeg in the folder (PATH when empty).
QSharedPointer<QtFfmpegVideoFileThumbnailExtractor2> thumbnailExtractorOver(const QString& ffmpegFolder)
{
    // The manager finds ffmpeg, the inner extractor runs it, and the outer one is what generators
    // take; each layer is held by the next through a shared pointer, so the result keeps the whole
    // chain alive.
    auto manager = QSharedPointer<QtFfmpegManager>::create(ffmpegFolder, "ffmpeg", nullptr);
    return QSharedPointer<QtFfmpegVideoFileThumbnailExtractor2>::create(
        QSharedPointer<QtFfmpegVideoFileThumbnailExtractor>::create(manager));
}

// ffmpeg that writes bytes which are no image.
const char* notAnImageFfmpeg = R"sh(for last; do :; done
[ "$#" -eq 2 ] && exit 1
printf 'not an image' > "$last")sh";

} // namespace

class TestPreviewGenerators : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void webChoosesTheClosestSourcePerSize();
    void webOneSourceServesBothSizes();
    void webSourcesAreCleaned();
    void webFailures_data();
    void webFailures();
    void webKeepsTheImageThatArrived();
    void videoMakesLargeAndScaledSmall();
    void videoGeneratorsTakeOnlyTheirOwnAnswer();
    void videoBytesThatAreNoImage();
    void libraryMakesRealPreviews();
    void libraryMissingOrBroken_data();
    void libraryMissingOrBroken();

private:
    // The folder and all that the tests write into it are removed with the test object.
    QTemporaryDir m_dir;
    QString m_video;
    QString m_image;
};

void TestPreviewGenerators::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // Both paths are set even when the tools are not found. Then no file is behind them, which is
    // enough for the tests that use a script or no extractor at all.
    m_video = m_dir.filePath("clip.mp4");
    m_image = m_dir.filePath("still.png");
    if (TestMediaSamples::toolsFound()) {
        QVERIFY(TestMediaSamples::makeTestVideo(m_video, "640x360", 3));
        QVERIFY(TestMediaSamples::makeTestImage(m_image, "200x100"));
    }
}

// Of 40, 100 and 400 wide sources, the 32 × 32 target takes 40 × 40 and the 336 × 198 target takes
// 400 × 250. The middle one fits neither best and must not be fetched at all.
void TestPreviewGenerators::webChoosesTheClosestSourcePerSize()
{
    auto factory = QSharedPointer<PreviewFetchFactory>::create();
    const QList<AbstractItemPreviewSource> sources{previewSourceOf("https://img.test/100", QSize(100, 100)),
                                                   previewSourceOf("https://img.test/40", QSize(40, 40)),
                                                   previewSourceOf("https://img.test/400", QSize(400, 250))};
    // Each address answers with an image of exactly the size announced for it, so the size of a
    // preview tells which source it came from.
    for (const auto& s : sources)
        factory->replies.insert(s.url, {pngOfSize(s.size), {}});
    AbstractItemPreviewsFromWwwGenerator generator(QSize(32, 32), QSize(336, 198), sources, factory);
    QSignalSpy finished(&generator, &AbstractItemPreviewsGenerator::finished);

    // Called twice on purpose: the second call must not start the work again, or more than two
    // downloads would be recorded below.
    generator.generate();
    generator.generate();
    QTRY_COMPARE(finished.size(), 1);
    QCOMPARE(generatorErrorAt(finished, 0).code, 0);
    QCOMPARE(factory->created.size(), 2);
    QVERIFY(!generator.previewsAreSame());
    // The fetched bytes are kept as they came: the small preview is the 40 × 40 image itself, not
    // one scaled to 32 × 32.
    QCOMPARE(generator.smallPreview(),
             (AbstractItemPreview{pngOfSize(QSize(40, 40)), QStringLiteral("image/png"), QSize(40, 40)}));
    QCOMPARE(generator.largePreview().size, QSize(400, 250));
    QCOMPARE(generator.largePreview().data, pngOfSize(QSize(400, 250)));

    // Hidden service downloads that keep the bytes in memory, web module preferred;
    // the two fetches start in no particular order.
    QStringList fetched;
    for (int i = 0; i < factory->created.size(); ++i) {
        const AbstractDownloadPersistentInfo& record = factory->created.at(i);
        fetched << record.source.url.toString();
        QCOMPARE(record.destination.type, int(DdtMemory));
        QVERIFY(record.flags & 0x40000);
        // The arguments in order: web module preferred, no particular module, id -1 and no parent.
        // Without a parent, the returned unique_ptr is the download's only owner.
        QCOMPARE(factory->calls.at(i),
                 (QVariantList{true, QString(), qint64(-1), QVariant::fromValue<void*>(nullptr)}));
    }
    fetched.sort();
    QCOMPARE(fetched, (QStringList{"https://img.test/40", "https://img.test/400"}));
}

void TestPreviewGenerators::webOneSourceServesBothSizes()
{
    auto factory = QSharedPointer<PreviewFetchFactory>::create();
    const auto source = previewSourceOf("http://img.test/only.png", QSize(120, 90));
    factory->replies.insert(source.url, {pngOfSize(QSize(120, 90)), {}});
    AbstractItemPreviewsFromWwwGenerator generator(QSize(32, 32), QSize(336, 198), {source}, factory);
    QSignalSpy finished(&generator, &AbstractItemPreviewsGenerator::finished);
    generator.generate();
    QTRY_COMPARE(finished.size(), 1);
    QCOMPARE(generatorErrorAt(finished, 0).code, 0);
    // A single source is the closest for both targets, and it must be fetched once, not once per
    // size.
    QCOMPARE(factory->created.size(), 1);
    QVERIFY(generator.previewsAreSame());
    QCOMPARE(generator.smallPreview().size, QSize(120, 90));
    QCOMPARE(generator.smallPreview(), generator.largePreview());
}

// Sources that are no web address are dropped, and an address given twice is kept once. For the
// first address 120 × 90 wins over the earlier 50 × 50; for the second, 9 × 9 and 3 × 27 both
// cover 81 pixels and the earlier one stays.
void TestPreviewGenerators::webSourcesAreCleaned()
{
    auto factory = QSharedPointer<PreviewFetchFactory>::create();
    AbstractItemPreviewsFromWwwGenerator generator(
        QSize(32, 32), QSize(336, 198),
        {previewSourceOf("https://img.test/a", QSize(50, 50)), previewSourceOf("file:///etc/passwd", QSize(40, 40)),
         previewSourceOf("https://img.test/a", QSize(120, 90)), previewSourceOf("https://img.test/b", QSize(9, 9)),
         previewSourceOf("https://img.test/b", QSize(3, 27))},
        factory);
    QCOMPARE(generator.sources(), (QList<AbstractItemPreviewSource>{previewSourceOf("https://img.test/a", QSize(120, 90)),
                                                                     previewSourceOf("https://img.test/b", QSize(9, 9))}));

    // Only addresses that are no web address: code 2 before generate() returns.
    AbstractItemPreviewsFromWwwGenerator none(
        QSize(32, 32), QSize(336, 198),
        {previewSourceOf("file:///tmp/a.png", QSize(40, 40)), previewSourceOf("javascript:alert(1)", QSize(1, 1)),
         previewSourceOf("not a url", QSize(1, 1))},
        factory);
    QSignalSpy finished(&none, &AbstractItemPreviewsGenerator::finished);
    none.generate();
    // Compared without waiting, because no event loop has run since generate(): the signal has to
    // come from inside that call.
    QCOMPARE(finished.size(), 1);
    QCOMPARE(generatorErrorAt(finished, 0).code, 2);
    QCOMPARE(generatorErrorAt(finished, 0).category, std::string("GenericError"));
    QVERIFY(QString::fromStdString(generatorErrorAt(finished, 0).source)
                .contains("abstractitempreviewsfromwwwgenerator.cpp,"));
    // Neither generator asked for a download: the first was never started, and the second had no
    // address left to fetch.
    QVERIFY(factory->created.isEmpty());
}

// Each row gives what the fake module answers and the error that must come out. The first row's
// error is raised on decoding, while the other two must pass on the code, category and source of
// the download or the factory unchanged.
void TestPreviewGenerators::webFailures_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("downloadErrorCode");
    QTest::addColumn<bool>("refuse");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("category");
    QTest::addColumn<QString>("source");
    // The expected file name has "preview" in the singular, unlike the one in
    // webSourcesAreCleaned(): the error is raised where one image is fetched, not where the
    // sources are sorted out.
    QTest::newRow("bytes that are no image") << QByteArray("<html>not found</html>") << 0 << false << 1
                                             << "GenericError" << "abstractitempreviewfromwwwgenerator.cpp,";
    QTest::newRow("the download ends with an error")
        << QByteArray() << 404 << false << 404 << "HttpError" << "wwwdownload.cpp,1";
    QTest::newRow("the factory makes no download")
        << QByteArray() << 0 << true << 6 << "GenericError" << "downloadssimplefactory.cpp,1";
}

void TestPreviewGenerators::webFailures()
{
    QFETCH(QByteArray, body);
    QFETCH(int, downloadErrorCode);
    QFETCH(bool, refuse);
    QFETCH(int, code);
    QFETCH(QString, category);
    QFETCH(QString, source);
    PreviewFetchReply reply{body, {}};
    // With code 0 the reply keeps its default error, which stands for a download that ended well.
    if (downloadErrorCode != 0)
        reply.error = AbstractError(downloadErrorCode, "HttpError", "wwwdownload.cpp,1");
    auto factory = QSharedPointer<PreviewFetchFactory>::create();
    factory->refuse = refuse;
    const auto picture = previewSourceOf("https://img.test/p", QSize(40, 40));
    factory->replies.insert(picture.url, reply);
    AbstractItemPreviewsFromWwwGenerator generator(QSize(32, 32), QSize(336, 198), {picture}, factory);
    QSignalSpy finished(&generator, &AbstractItemPreviewsGenerator::finished);
    generator.generate();
    QTRY_COMPARE(finished.size(), 1);
    const AbstractError error = generatorErrorAt(finished, 0);
    QCOMPARE(error.code, code);
    QCOMPARE(QString::fromStdString(error.category), category);
    // The real source is printed on failure, as a plain true or false would not show where the
    // error came from.
    QVERIFY2(QString::fromStdString(error.source).contains(source), error.source.c_str());
    QVERIFY(generator.smallPreview().isEmpty());
    QVERIFY(generator.largePreview().isEmpty());
}

// One fetch succeeds and the other ends with 503. finished() still comes once and carries the
// error, yet the image that arrived is kept, so a nonzero code does not mean that both previews
// are empty.
void TestPreviewGenerators::webKeepsTheImageThatArrived()
{
    auto factory = QSharedPointer<PreviewFetchFactory>::create();
    const auto small = previewSourceOf("https://img.test/s", QSize(32, 32));
    const auto large = previewSourceOf("https://img.test/l", QSize(336, 198));
    factory->replies.insert(small.url, {pngOfSize(QSize(32, 32)), {}});
    factory->replies.insert(large.url, {{}, AbstractError(503, "HttpError", "wwwdownload.cpp,2")});
    AbstractItemPreviewsFromWwwGenerator generator(QSize(32, 32), QSize(336, 198), {small, large}, factory);
    QSignalSpy finished(&generator, &AbstractItemPreviewsGenerator::finished);
    generator.generate();
    QTRY_COMPARE(finished.size(), 1);
    QCOMPARE(generatorErrorAt(finished, 0).code, 503);
    QCOMPARE(generator.smallPreview().size, QSize(32, 32));
    QVERIFY(generator.largePreview().isEmpty());
}

void TestPreviewGenerators::videoMakesLargeAndScaledSmall()
{
    TEST_REQUIRE(testMissing(!TestMediaSamples::toolsFound(), "ffmpeg is not installed"));
    const auto extractor = thumbnailExtractorOver(QString());

    // A height of -1 leaves it to the aspect ratio: 640 × 360 at width 336 gives 336 × 360 / 640 =
    // 189, and at width 32 it gives 18.
    AbstractItemPreviewsOfVideoFileGenerator generator(m_video, false, extractor, QSize(32, -1), QSize(336, -1));
    QSignalSpy finished(&generator, &AbstractItemPreviewsGenerator::finished);
    generator.generate();
    // ffmpeg runs as a process of its own, so the wait is longer than the default of five seconds.
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 20000);
    QCOMPARE(generatorErrorAt(finished, 0).code, 0);
    QVERIFY(!generator.previewsAreSame());
    QCOMPARE(generator.largePreview().size, QSize(336, 189));
    QCOMPARE(generator.largePreview().mimeType, QStringLiteral("image/png"));
    QCOMPARE(QImage::fromData(generator.largePreview().data).size(), QSize(336, 189));
    QCOMPARE(generator.smallPreview().size, QSize(32, 18));
    QCOMPARE(QImage::fromData(generator.smallPreview().data).size(), QSize(32, 18));

    // The same target twice: one image serves both.
    AbstractItemPreviewsOfVideoFileGenerator same(m_video, false, extractor, QSize(336, -1), QSize(336, -1));
    QSignalSpy sameFinished(&same, &AbstractItemPreviewsGenerator::finished);
    same.generate();
    QTRY_COMPARE_WITH_TIMEOUT(sameFinished.size(), 1, 20000);
    QVERIFY(same.previewsAreSame());
    QCOMPARE(same.smallPreview(), same.largePreview());
}

// Two generators share one extractor and run at the same time, so each has to recognise its own
// result and leave the other's alone.
void TestPreviewGenerators::videoGeneratorsTakeOnlyTheirOwnAnswer()
{
    TEST_REQUIRE(testMissing(!TestMediaSamples::toolsFound(), "ffmpeg is not installed"));
    const auto extractor = thumbnailExtractorOver(QString());
    AbstractItemPreviewsOfVideoFileGenerator video(m_video, false, extractor, QSize(32, -1), QSize(336, -1));
    AbstractItemPreviewsOfVideoFileGenerator image(m_image, true, extractor, QSize(32, 32), QSize(336, -1));
    QSignalSpy videoFinished(&video, &AbstractItemPreviewsGenerator::finished);
    QSignalSpy imageFinished(&image, &AbstractItemPreviewsGenerator::finished);
    video.generate();
    image.generate();
    // Waits for two signals in total and only then looks at each spy: a generator that took both
    // answers would show as 2 and 0 rather than 1 and 1.
    QTRY_COMPARE_WITH_TIMEOUT(videoFinished.size() + imageFinished.size(), 2, 20000);
    QCOMPARE(videoFinished.size(), 1);
    QCOMPARE(imageFinished.size(), 1);
    QCOMPARE(video.largePreview().size, QSize(336, 189));
    // Never enlarged; a small size of its own, aspect ignored.
    QCOMPARE(image.largePreview().size, QSize(200, 100));
    QCOMPARE(image.smallPreview().size, QSize(32, 32));
}

void TestPreviewGenerators::videoBytesThatAreNoImage()
{
    const QString folder = m_dir.filePath("fakeffmpeg");
    QDir().mkpath(folder);
    // The script fails when called with exactly two arguments. Otherwise it writes plain text to
    // the path in its last argument and ends well, so the run looks like a success until the bytes
    // are decoded.
    QVERIFY(!writeScript(folder, "ffmpeg", notAnImageFfmpeg).isEmpty());
    const auto extractor = thumbnailExtractorOver(folder);
    AbstractItemPreviewsOfVideoFileGenerator generator(m_video, false, extractor, QSize(32, -1), QSize(336, -1));
    QSignalSpy finished(&generator, &AbstractItemPreviewsGenerator::finished);
    generator.generate();
    QTRY_COMPARE(finished.size(), 1);
    const AbstractError error = generatorErrorAt(finished, 0);
    QCOMPARE(error.code, 1);
    // The source names the generator's own file: the extractor delivered the bytes, and the
    // generator found that they are no image.
    QVERIFY(QString::fromStdString(error.source).contains("abstractitempreviewsofvideofilegenerator.cpp,"));
    QVERIFY(generator.largePreview().isEmpty());
    QVERIFY(generator.smallPreview().isEmpty());
}

// The same kind of work as in the tests above, but with the generator created by the loaded
// library, which shows that its objects work across that boundary.
void TestPreviewGenerators::libraryMakesRealPreviews()
{
    TEST_REQUIRE(testMissing(!TestMediaSamples::toolsFound(), "ffmpeg is not installed"));
    QVERIFY(QFileInfo::exists(QtItemPreviewsGeneratorsLibrary::defaultLibraryPath()));
    QtItemPreviewsGeneratorsLibrary library;
    std::unique_ptr<AbstractItemPreviewsGenerator> generator(
        library.createOfFile(m_image, true, thumbnailExtractorOver(QString()), QSize(32, 32), QSize(336, -1), nullptr));
    QVERIFY(generator->readsFile());
    QSignalSpy finished(generator.get(), &AbstractItemPreviewsGenerator::finished);
    generator->generate();
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 20000);
    QCOMPARE(generatorErrorAt(finished, 0).code, 0);
    QCOMPARE(QImage::fromData(generator->largePreview().data).size(), QSize(200, 100));
    QCOMPARE(QImage::fromData(generator->smallPreview().data).size(), QSize(32, 32));

    // No sources and no factory are needed, because this generator is never started; only its
    // answer to readsFile() matters.
    std::unique_ptr<AbstractItemPreviewsGenerator> web(
        library.createFromWww(QSize(32, 32), QSize(336, 198), {}, nullptr, nullptr));
    QVERIFY(!web->readsFile());
}

void TestPreviewGenerators::libraryMissingOrBroken_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("reason");
    // The last row needs a library that does load, so it takes one from the folder of the default
    // library.
    const QString folder = QFileInfo(QtItemPreviewsGeneratorsLibrary::defaultLibraryPath()).absolutePath();
    QTest::newRow("missing") << m_dir.filePath("libnone.so") << "libnone.so";
    QTest::newRow("no library") << m_dir.filePath("libtext.so") << "libtext.so";
    // A real library without the entry.
    QTest::newRow("no entry") << folder + "/libomxshared.so" << "itemPreviewsGeneratorsEntry";
}

// Every preview fails with the reason, the file's as a tried one; nothing crashes.
void TestPreviewGenerators::libraryMissingOrBroken()
{
    // The rows only name paths. The text file of the "no library" row is written here, before the
    // library object is made; the other rows do not use it.
    QFETCH(QString, path);
    QFETCH(QString, reason);
    QFile text(m_dir.filePath("libtext.so"));
    QVERIFY(text.open(QIODevice::WriteOnly));
    text.write("not a library\n");
    text.close();

    QtItemPreviewsGeneratorsLibrary library(path);
    // Files and web alternate so that the first round meets the load attempt and the later ones
    // the remembered failure, which must give the same reason to both kinds.
    for (const bool ofFile : {true, false, true}) {
        std::unique_ptr<AbstractItemPreviewsGenerator> generator(
            ofFile ? library.createOfFile(m_image, true, nullptr, QSize(32, 32), QSize(336, -1), nullptr)
                   : library.createFromWww(QSize(32, 32), QSize(336, 198), {}, nullptr, nullptr));
        QCOMPARE(generator->readsFile(), ofFile);
        QSignalSpy finished(generator.get(), &AbstractItemPreviewsGenerator::finished);
        generator->generate();
        // The failing generator reports from inside generate(), so the signal is already there
        // without any waiting.
        QCOMPARE(finished.size(), 1);
        const AbstractError error = generatorErrorAt(finished, 0);
        QCOMPARE(error.code, 1);
        QVERIFY2(QString::fromStdString(error.description).contains(reason), error.description.c_str());
        QVERIFY(generator->largePreview().isEmpty());
    }
}

QTEST_MAIN(TestPreviewGenerators)
#include "tst_previewgenerators.moc"
