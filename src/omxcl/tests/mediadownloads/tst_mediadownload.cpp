/*
 * Drives the media download through query, parse, child downloads, merge, stop and restart, and
 * checks its persistent record, its children and the files on disk after each step. A test fills a
 * rig, gives the download a parser that returns canned versions, sends commands, and lets the
 * event loop run until the download stops. The child downloads come from the test factory and live
 * in the test manager, and a shell script plays ffmpeg in most tests. The temporary folder, the
 * HTTP server with its request counts, and the script's mode files are shared by the whole case,
 * so one test's leftovers are visible to the next.
 */
#include "inet/qt/download/abstractdownloadoption.h"
#include "inet/qt/download/abstractdownloadpersistentinfokeyvalue.h"
#include "inet/qt/download/abstractdownloadresourceversionselector.h"
#include "inet/qt/download/media/abstractmediadownload.h"
#include "qt/media/ffmpeg/qtffmpegavmerger.h"
#include "qt/media/ffmpeg/qtffmpegmanager.h"

#include "../process/testscripts.h"
#include "testdownloads.h"
#include "testmediadownload.h"
#include "testfiles.h"
#include "testlogcapture.h"
#include "testmediasamples.h"
#include "testrequiredtools.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <functional>

namespace {

using Option = AbstractDownloadOption;
using Version = AbstractDownloadResourceVersionSelector::Version;
using CompositeVersion = AbstractDownloadResourceVersionSelector::CompositeVersion;

// Builds one version entry for a parser to offer. A size of -1 leaves the size to the query: the
// real-ffmpeg test passes -1 for both parts and still expects the sum of the two file sizes.
Version part(int type, const QString& format, const QString& path, const QUrl& url, qint64 size)
{
    Version v;
    v.source.url = url;
    v.file.details.edit().type = type;
    v.file.details.edit().format = format;
    // Video parts get height 48 and other types 0. The versions that have to compete in the
    // selector get their height overwritten in parserFor, with 480 or 360.
    v.file.details.edit().height = type == VideoFile ? 48 : 0;
    v.file.path = path;
    v.file.size = size;
    return v;
}

} // namespace

class TestMediaDownloadCase : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    // Its request counts add up over all tests. The expired-links test can expect exactly 1 for a
    // path only because no other test fetches /v, /v2 or /a2.
    TestHttpServer m_server;
    // Holds the ffmpeg script and also the marker files that switch its behaviour, so every merger
    // made by fakeMerger follows the same mode.
    QString m_fakeFfmpegFolder;

    // One media download with the engine's services around it.
    struct Rig
    {
        QSharedPointer<TestDownloadsFactory> factory = QSharedPointer<TestDownloadsFactory>::create();
        // The parent id 1 has to match the id given to the download in create, and the
        // parentDownloadId of children that a test builds by hand.
        QSharedPointer<TestChildDownloadsManager> manager = QSharedPointer<TestChildDownloadsManager>::create(1);
        QSharedPointer<QtFfmpegAvMerger> merger;
        // Declared last, so it is destroyed first, while the manager, the factory and the merger
        // still exist.
        std::unique_ptr<TestMediaDownload> download;

        // Set merger before calling this, because the constructor receives it here. The adjust
        // callback runs after the default source, folder and options are in the record and before
        // the download sees it, so it can override any of them.
        void create(const QString& folder, const std::function<void(AbstractDownloadPersistentInfo&)>& adjust = {})
        {
            download = std::make_unique<TestMediaDownload>(1, QStringLiteral("testmedia"), factory, merger);
            AbstractDownloadPersistentInfo info;
            info.source.url = QUrl("https://video.example/watch?v=1");
            info.destination = {DdtFolder, folder, {}};
            AbstractDownload::setAllOptions(
                info, optionsToVariantList({{Option::PreferredTitle, "Clip"}, {Option::AddDateToFileName, true}}));
            if (adjust)
                adjust(info);
            download->setInfo(info);
            AbstractDownloadSettings settings;
            settings.partialDownloadFileSuffix = QStringLiteral("part");
            download->setSettings(settings);
            // The manager arrives after the record, so a record that already names children meets
            // them here; such children must have been added to the manager before create is
            // called.
            download->setChildDownloadsManager(manager);
        }
        // Sends the command and spins the event loop until the download is idle, or returns false
        // on a timeout. True means only that it stopped running, at once or later, so callers
        // still check lastError. Tests that look at a state in between call doCommand directly.
        bool run(AbstractDownloadCommand cmd, int timeout = 20000)
        {
            download->doCommand(cmd);
            return QTest::qWaitFor([&] { return !download->isRunning(); }, timeout);
        }
        // Returns a copy, so a test can keep the old ids and compare them after a restart has
        // replaced them.
        QList<qint64> children() const { return download->info().rarelySet->childrenDownloadsIds; }
    };

    // Creating a folder that exists is no error, so data rows of one test share their folder and
    // whatever the earlier row left in it.
    QString outFolder(const char* name)
    {
        const QString folder = m_dir.filePath(name);
        QDir().mkpath(folder);
        return folder;
    }

    // A composite of a video and an audio part that sorts before a single smaller file.
    TestMediaDownload::Parser parserFor(const QUrl& video, const QUrl& audio, qint64 videoSize, qint64 audioSize)
    {
        // Captures by value: the parser runs an event-loop turn after the start, when the
        // arguments of parserFor are long gone.
        return [=](MediaTestSelector& s) {
            // The composite itself has no address and no size; those sit in its two parts, each of
            // which becomes one child download.
            CompositeVersion composite(part(VideoFile, "mp4", "video.mp4", QUrl(), -1));
            composite.file.details.edit().height = 480;
            composite.parts = {part(VideoFile, "mp4", "v.mp4", video, videoSize),
                               part(AudioFile, "m4a", "a.m4a", audio, audioSize)};
            CompositeVersion single(part(VideoFile, "mp4", "single.mp4", QUrl("https://cdn.example/s.mp4"), 1000));
            single.file.details.edit().height = 360;
            // The single version is put first although the composite is the expected default. That
            // way the choice of height 480 comes from the selector's ordering and not from the
            // list, and mergerAbsence can drop the single one with removeFirst.
            s.versions() = {single, composite};
            // This date gives the prefix of "[2024-01-31] Clip.mp4" when the option that adds the
            // date is on.
            s.setDate(QDateTime(QDate(2024, 1, 31), QTime(12, 0)));
            return AbstractError();
        };
    }

    // Needs the script from initTestCase. Each call makes a new merger, whose only strong
    // reference on the test's side is the returned pointer.
    QSharedPointer<QtFfmpegAvMerger> fakeMerger()
    {
        return QSharedPointer<QtFfmpegAvMerger>::create(
            QSharedPointer<QtFfmpegManager>::create(m_fakeFfmpegFolder, "ffmpeg", nullptr));
    }

    // Chooses what the script does by creating a marker file: "fail", "hang", or an empty mode for
    // a merge that succeeds. The script looks for the markers on each run, so a change takes
    // effect at the next merge without a new merger or rig.
    void setFakeFfmpegMode(const QString& mode)
    {
        // Both markers go first, so that at most one exists; with both present the script would
        // fail before it could hang.
        for (const char* m : {"fail", "hang"})
            QFile::remove(m_fakeFfmpegFolder + "/" + m);
        if (!mode.isEmpty())
            writeFile(m_fakeFfmpegFolder + "/" + mode, "x");
    }

    // Children fetched from fixture files, merged by the fake ffmpeg.
    void prepareFakeRig(Rig& rig, const char* folder)
    {
        // The merger must be in the rig before create hands it to the download. The script's mode
        // is left alone, so the caller sets it.
        rig.merger = fakeMerger();
        rig.create(outFolder(folder));
        rig.download->parser = parserFor(QUrl::fromLocalFile(m_dir.filePath("v.bin")),
                                         QUrl::fromLocalFile(m_dir.filePath("a.bin")), -1, -1);
    }

private slots:
    // Qt Test runs this once before the tests, and skips them all if a check in here fails.
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        QVERIFY(m_server.isListening());
        m_fakeFfmpegFolder = m_dir.filePath("fakeffmpeg");
        QDir().mkpath(m_fakeFfmpegFolder);
        // The version probe is answered before the markers are looked at, so it works in every
        // mode. In hang mode exec replaces the shell with sleep, so killing the process leaves no
        // child behind. Otherwise the empty loop leaves the last argument, the output path, in
        // "last", and the six bytes "merged" are written there.
        writeScript(m_fakeFfmpegFolder, "ffmpeg",
                    QString("if [ \"$1\" = -version ]; then echo 'ffmpeg version 5.1.6 Copyright'; exit 0; fi\n"
                            "[ -e '%1/fail' ] && { echo 'Invalid data found when processing input'; exit 1; }\n"
                            "[ -e '%1/hang' ] && exec sleep 30\n"
                            "for last; do :; done; printf merged > \"$last\"")
                        .arg(m_fakeFfmpegFolder));
        writeFile(m_dir.filePath("v.bin"), QByteArray(64, 'v'));
        writeFile(m_dir.filePath("a.bin"), QByteArray(32, 'a'));
        // Both the first and the second pair of addresses answer 403, so parsing again cannot help
        // and the download has to give up.
        m_server.setReply("/v", 403, "expired");
        m_server.setReply("/a", 403, "expired");
        m_server.setReply("/v2", 403, "expired");
        m_server.setReply("/a2", 403, "expired");
        m_server.setReply("/single.mp4", 200, QByteArray(40, 's'));
        m_server.setReply("/en.vtt", 200, "WEBVTT");
    }

    void compositeVersionIsPlannedThenMergedWithRealFfmpeg()
    {
        TEST_REQUIRE(testMissing(!TestMediaSamples::toolsFound(), "ffmpeg is not installed"));
        const QString video = m_dir.filePath("real-v.mp4");
        const QString audio = m_dir.filePath("real-a.m4a");
        QVERIFY(TestMediaSamples::makeVideoAndAudio(video, audio));

        Rig rig;
        rig.merger = QSharedPointer<QtFfmpegAvMerger>::create(QSharedPointer<QtFfmpegManager>::create(QString(), "ffmpeg", nullptr));
        const QString folder = outFolder("real");
        rig.create(folder);
        rig.download->parser = parserFor(QUrl::fromLocalFile(video), QUrl::fromLocalFile(audio), -1, -1);

        // The query: versions, sizes, the default version, the output name and the plan.
        QVERIFY(rig.run(AdcQueryInfo));
        // A reference to the download's own record, not a copy: the checks after the start and
        // after the merge read its current state through it.
        const auto& info = rig.download->info();
        QCOMPARE(info.lastError->code, 0);
        QCOMPARE(info.files.size(), 1);
        QCOMPARE(info.files.first().path, QString("[2024-01-31] Clip.mp4"));
        // The parts were offered with size -1, so this sum shows that the query measured both
        // files.
        QCOMPARE(info.files.first().size, QFileInfo(video).size() + QFileInfo(audio).size());
        const QVariantList plan = info.resumeData.value("childDownloadsInit").toList();
        QCOMPARE(plan.size(), 2);
        // In the plan both parts carry the output name and differ only in extension. The "(video
        // part)" and "(audio part)" names appear when the children are made, which keeps the video
        // part from colliding with the merged .mp4.
        QCOMPARE(plan.at(0).toHash().value("file").toHash().value("path").toString(), QString("[2024-01-31] Clip.mp4"));
        QCOMPARE(plan.at(1).toHash().value("file").toHash().value("path").toString(), QString("[2024-01-31] Clip.m4a"));
        QCOMPARE(plan.at(0).toHash().value("protocol").toInt(), 0);
        QCOMPARE(rig.download->option(Option::PreferredVideoHeight).toInt(), 480);

        // The start uses the plan: no new parse, one child per part.
        QSignalSpy changed(rig.download.get(), &AbstractDownload::changed);
        // Not run(): the checks that follow need the state before the event loop turns, with the
        // children already made and nothing finished.
        rig.download->doCommand(AdcStart);
        QCOMPARE(rig.download->parses, 1);
        QCOMPARE(rig.children().size(), 2);
        QStringList childPaths;
        for (const auto& d : rig.manager->downloads()->downloads())
            childPaths << d->info().files.first().path;
        QCOMPARE(childPaths, QStringList({"[2024-01-31] Clip (video part).mp4", "[2024-01-31] Clip (audio part).m4a"}));
        // While children exist the options are withdrawn and kept under "optionsBackup"; the
        // restart test checks that they come back.
        QCOMPARE(info.supportedOptions, 0u);
        QVERIFY(!info.resumeData.contains("options"));
        QVERIFY(info.resumeData.contains("optionsBackup"));

        QVERIFY(QTest::qWaitFor([&] { return !rig.download->isRunning(); }, 20000));
        QCOMPARE(info.lastError->code, 0);
        QVERIFY(info.isFinished());
        QVERIFY(rig.children().isEmpty());
        QVERIFY(!info.resumeData.contains("avDownloadsUuids"));
        QVERIFY(rig.manager->downloads()->downloads().isEmpty());
        // One removal call covers both children, and it deletes their files, since the merged file
        // replaces them.
        QCOMPARE(rig.manager->removals.size(), 1);
        QVERIFY(rig.manager->removals.first().removeFiles);
        QVERIFY(!QFile::exists(folder + "/[2024-01-31] Clip (video part).mp4"));
        QVERIFY(!QFile::exists(folder + "/[2024-01-31] Clip (audio part).m4a"));

        const QString result = folder + "/[2024-01-31] Clip.mp4";
        QVERIFY(QFile::exists(result));
        QVERIFY(!QFile::exists(result + ".part"));
        QCOMPARE(info.files.size(), 1);
        const qint64 size = QFileInfo(result).size();
        QCOMPARE(info.files.first().size, size);
        // The result is recorded as one section covering the whole file, so the record counts as
        // complete.
        QCOMPARE(info.files.first().sections, (QList<AbstractDownloadFileSection>{{0, size, size}}));
        QCOMPARE(TestMediaSamples::streamTypes(result), QStringList({"audio", "video"}));
    }

    // One child carries the version: its files and the subtitles become the parent's, without a merge.
    void singleVersionChildFilesAreTakenOver()
    {
        Rig rig;
        // Any merge would fail in this mode, so an error code of 0 at the end shows that none was
        // run.
        setFakeFfmpegMode("fail");
        rig.merger = fakeMerger();
        const QString folder = outFolder("takeover");
        rig.create(folder, [&](AbstractDownloadPersistentInfo& info) {
            info.rarelySet.edit().subtitles = {{0, m_server.url("/en.vtt"), "vtt", "en", "English"}};
            AbstractDownload::setAllOptions(
                info, optionsToVariantList({{Option::PreferredTitle, "Clip"},
                                            {Option::DownloadSubtitles, true},
                                            {Option::PreferredSubtitlesLanguagesCodes, QStringList{"en"}}}));
        });
        rig.download->parser = [&](MediaTestSelector& s) {
            s.versions() = {CompositeVersion(part(VideoFile, "mp4", "single.mp4", m_server.url("/single.mp4"), 40))};
            return AbstractError();
        };
        QVERIFY(rig.run(AdcStart));
        const auto& info = rig.download->info();
        QCOMPARE(info.lastError->code, 0);
        QVERIFY(info.isFinished());
        // The media file comes first and the subtitles second, and the launchable index 0 points
        // at the media file.
        QCOMPARE(info.files.size(), 2);
        QCOMPARE(info.files.at(0).path, QString("Clip.mp4"));
        QCOMPARE(info.files.at(1).path, QString("Clip.en.vtt"));
        QCOMPARE(info.title, QString("Clip"));
        QCOMPARE(info.launchableFileIndex, 0);
        QVERIFY(rig.children().isEmpty());
        QCOMPARE(rig.manager->removals.size(), 1);
        // The opposite of the merge case: the children's files now belong to the parent, so the
        // children go but their files must stay.
        QVERIFY(!rig.manager->removals.first().removeFiles);
        QCOMPARE(readFile(folder + "/Clip.mp4"), QByteArray(40, 's'));
        QCOMPARE(readFile(folder + "/Clip.en.vtt"), QByteArray("WEBVTT"));
    }

    void mergerAbsence_data()
    {
        QTest::addColumn<QString>("when");
        QTest::addColumn<int>("code");
        QTest::newRow("no merger at the parse: separate streams are dropped") << "parse" << 6;
        QTest::newRow("merger gone before the merge: children stay") << "merge" << 2;
    }

    // The rig drops its merger at two different moments. Both rows rely on the rig holding the
    // last strong reference, so that reset really makes the merger disappear for the download.
    void mergerAbsence()
    {
        QFETCH(QString, when);
        QFETCH(int, code);
        Rig rig;
        setFakeFfmpegMode({});
        prepareFakeRig(rig, "nomerger");
        // The original parser is copied into the lambda, because this assignment replaces the
        // member it came from.
        rig.download->parser = [inner = rig.download->parser](MediaTestSelector& s) {
            inner(s);
            s.versions().removeFirst(); // only the separate streams are offered
            return AbstractError();
        };
        if (when == "parse") {
            rig.merger.reset();
            QVERIFY(rig.run(AdcStart));
            QVERIFY(rig.children().isEmpty());
        } else {
            // The query plans the children while the merger still exists. The start then follows
            // that plan without parsing, so the missing merger is noticed only once both parts are
            // there, and they are kept for a later try.
            QVERIFY(rig.run(AdcQueryInfo));
            rig.merger.reset();
            QVERIFY(rig.run(AdcStart));
            QCOMPARE(rig.children().size(), 2);
            QVERIFY(rig.download->info().resumeData.contains("avDownloadsUuids"));
        }
        QCOMPARE(rig.download->lastError().category, std::string("GenericError"));
        QCOMPARE(rig.download->lastError().code, code);
        QVERIFY(!rig.download->info().isFinished());
    }

    void expiredLinksAreParsedAgainOnceThenFail()
    {
        Rig rig;
        setFakeFfmpegMode({});
        rig.merger = fakeMerger();
        rig.create(outFolder("expired"));
        // startParse raises parses before it calls the parser, so the first call sees 1 and the
        // second sees 2.
        rig.download->parser = [&](MediaTestSelector& s) {
            // The second parse hands out new addresses for the same streams.
            const bool again = rig.download->parses > 1;
            parserFor(m_server.url(again ? "/v2" : "/v"), m_server.url(again ? "/a2" : "/a"), 10, 5)(s);
            return AbstractError();
        };
        QVERIFY(rig.run(AdcStart));
        // The first 403 leads to one more parse, and the second 403 is final: two parses, one
        // request for /v and one for /v2.
        QCOMPARE(rig.download->parses, 2);
        QCOMPARE(rig.download->lastError().category, std::string("HttpError"));
        QCOMPARE(rig.download->lastError().code, 403);
        QCOMPARE(m_server.requests.value("/v"), 1);
        QCOMPARE(m_server.requests.value("/v2"), 1);
        QCOMPARE(m_server.requests.value("/a2"), 1);
        // The children were kept and given the new addresses.
        QCOMPARE(rig.factory->created.size(), 2);
        QCOMPARE(rig.manager->downloads()->downloads().first()->info().source.url, m_server.url("/v2"));
    }

    void failedMergeKeepsChildrenAndNextStartMergesAgain()
    {
        Rig rig;
        setFakeFfmpegMode("fail");
        prepareFakeRig(rig, "failedmerge");
        QVERIFY(rig.run(AdcStart));
        const auto& info = rig.download->info();
        QCOMPARE(info.lastError->category, std::string("GenericError"));
        QCOMPARE(info.lastError->code, 1);
        QVERIFY(!info.isFinished());
        QCOMPARE(rig.children().size(), 2);
        QVERIFY(info.resumeData.contains("avDownloadsUuids"));
        // Saved as a string now, because the child that knows this path is gone after the second
        // start.
        const QString videoPart = rig.manager->downloads()->downloads().first()->info().filePath(0, false);
        QVERIFY(QFile::exists(videoPart));
        const int created = rig.factory->created.size();

        setFakeFfmpegMode({});
        QVERIFY(rig.run(AdcStart));
        QCOMPARE(info.lastError->code, 0);
        QVERIFY(info.isFinished());
        // The same number of children made and still one parse: the second start goes straight to
        // the merge with the parts already on disk.
        QCOMPARE(rig.factory->created.size(), created);
        QCOMPARE(rig.download->parses, 1);
        QVERIFY(rig.children().isEmpty());
        QVERIFY(!QFile::exists(videoPart));
        QCOMPARE(readFile(info.filePath(0, true)), QByteArray("merged"));
        // The six bytes of "merged" give the section 0, 6, 6.
        QCOMPARE(info.files.first().sections.last(), (AbstractDownloadFileSection{0, 6, 6}));
    }

    // The script sleeps for 30 seconds, longer than either wait here, so the download can become
    // idle in time only through the stop.
    void stopDuringMerge()
    {
        Rig rig;
        setFakeFfmpegMode("hang");
        prepareFakeRig(rig, "stopmerge");
        QSignalSpy stopping(rig.download.get(), &AbstractDownload::stopping);
        rig.download->doCommand(AdcStart);
        // The output file exists once the merge has been started.
        QVERIFY(QTest::qWaitFor(
            [&] {
                const auto& files = rig.download->info().files;
                return rig.download->runStage() == AbstractMediaDownload::Finishing && !files.isEmpty()
                    && files.first().isCreated();
            },
            10000));
        QCOMPARE(rig.download->currentTasks(), quint64(AdtProduceOutputFile));
        rig.download->doCommand(AdcStop);
        // The stop is not complete when doCommand returns. A second stop in that interval must not
        // emit the signal again, hence the single entry in the spy.
        QVERIFY(rig.download->isStopping());
        rig.download->doCommand(AdcStop);
        QCOMPARE(stopping.size(), 1);
        QVERIFY(QTest::qWaitFor([&] { return !rig.download->isRunning(); }, 10000));
        QCOMPARE(rig.download->lastError().code, 4);
        QVERIFY(!rig.download->isStopping());
        // Stopping a merge keeps the downloaded parts, as a failed merge does.
        QCOMPARE(rig.children().size(), 2);
        setFakeFfmpegMode({});
    }

    // Names and addresses from the parser stay inside the folder and out of the log.
    void subtitleChildrenAndLoggedAddresses()
    {
        TestLogCapture log;
        Rig rig;
        setFakeFfmpegMode({});
        rig.merger = fakeMerger();
        // The children are made and recorded but not started, so the parent stays with its
        // children running and the example addresses serve only as data.
        rig.manager->startsChildren = false;
        rig.create(outFolder("subtitles"), [](AbstractDownloadPersistentInfo& info) {
            info.rarelySet.edit().subtitles = {{0, QUrl("https://subs.example/de.vtt"), "vtt", "de", "Deutsch"},
                              {0, QUrl("https://bob:pw@subs.example/en.vtt?sig=secret"), "../../evil", "en", "English"},
                              {1, QUrl("ftp://subs.example/fr.srt"), "srt", "fr", "French"}};
            AbstractDownload::setAllOptions(
                info, optionsToVariantList({{Option::PreferredTitle, "Clip"},
                                            {Option::DownloadSubtitles, true},
                                            {Option::PreferredSubtitlesLanguagesCodes, QStringList{"en-US", "fr", "xx"}}}));
        });
        rig.download->parser = parserFor(QUrl("https://cdn.example/v.mp4?sig=secret"),
                                         QUrl("https://cdn.example/a.m4a"), 10, 5);
        rig.download->doCommand(AdcStart);
        // Two media parts and one subtitle. "de" was not asked for, "fr" was but has an ftp
        // address, and "xx" matches nothing, which leaves the "en" entry as the match for "en-US".
        QVERIFY(QTest::qWaitFor([&] { return rig.children().size() == 3; }, 10000));

        const auto subtitle = rig.manager->downloads()->download(rig.children().last());
        QVERIFY(subtitle);
        const auto& file = subtitle->info().files.first();
        QCOMPARE(file.details->type, 5);
        // The file carries the language code that was asked for, "en-US", not the "en" that the
        // source offered.
        QCOMPARE(file.details->language, QString("en-US"));
        // The format text ends up in the file name, so its slashes must not survive: the name
        // keeps "evil" at the end and has no path separator.
        QVERIFY2(file.path.startsWith("Clip.en-US.") && file.path.endsWith("evil") && !file.path.contains('/'),
                 qPrintable(file.path));
        QCOMPARE(subtitle->info().source.referer, QString("https://video.example/watch?v=1"));
        // Only the audio and video parts are recorded as such.
        QCOMPARE(rig.download->info().resumeData.value("avDownloadsUuids").toList().size(), 2);

        // Ids start at 100, so the subtitle as third child is #102. The logged address has lost
        // its user name, password and query.
        QTRY_VERIFY(log.text().contains("Added a child download #102, moduleUid: downloadsweb, URL: https://subs.example/en.vtt"));
        const QString text = log.text();
        QVERIFY(!text.contains("secret"));
        QVERIFY(!text.contains("bob:pw"));
    }

    // Records of earlier versions name the audio/video children by count or by id.
    void olderRecordsOfChildrenAreUpgraded_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<int>("uuids");
        QTest::addColumn<int>("code");
        // The count says 2 but one child is live, so the upgraded list has 2 entries, the live
        // child last, and the start fails with code 2. In the other row id 100 becomes that
        // child's uuid, and the start goes on until the test stops it, which gives code 4.
        QTest::newRow("a count above the children: a child is missing") << "childDownloadsCount" << QVariant(2) << 2 << 2;
        QTest::newRow("ids of live children") << "avDownloadsIds" << QVariant(QVariantList{100}) << 1 << 4;
    }

    void olderRecordsOfChildrenAreUpgraded()
    {
        QFETCH(QString, key);
        QFETCH(QVariant, value);
        QFETCH(int, uuids);
        QFETCH(int, code);
        Rig rig;
        rig.merger = fakeMerger();
        rig.manager->startsChildren = false;
        const QString folder = outFolder("upgrade");
        AbstractDownloadPersistentInfo child;
        child.uuid = QUuid::createUuid();
        child.parentDownloadId = 1;
        child.creationTime = QDateTime::currentDateTime();
        child.destination = {DdtFolder, folder, {}};
        AbstractError error;
        // The child must be in the manager before the parent is created, since the parent's record
        // refers to it by id 100.
        QVERIFY(rig.manager->addDownload(rig.factory->createDownload(false, child, &error, "downloadsweb", 100, nullptr)));
        rig.create(folder, [&](AbstractDownloadPersistentInfo& info) {
            info.rarelySet.edit().childrenDownloadsIds = {100};
            info.resumeData.insert(key, value);
        });
        rig.download->doCommand(AdcStart);
        // Only the row whose children are all present is still running here. Stopping
        // unconditionally could hide the error that the other row expects.
        if (rig.download->isRunning())
            QVERIFY(rig.run(AdcStop));
        const auto& resume = rig.download->info().resumeData;
        QVERIFY(!resume.contains(key));
        const QVariantList list = resume.value("avDownloadsUuids").toList();
        QCOMPARE(list.size(), uuids);
        QCOMPARE(list.last().toUuid(), child.uuid);
        QCOMPARE(rig.download->lastError().code, code);
    }

    void restartRemovesChildrenAndRestoresOptions()
    {
        Rig rig;
        setFakeFfmpegMode({});
        prepareFakeRig(rig, "restart");
        rig.manager->startsChildren = false;
        // Runs the query at once and keeps a copy of the options it produced, before the start
        // moves them to the backup.
        const QVariant optionsBefore = [&] {
            rig.download->doCommand(AdcQueryInfo);
            QTest::qWaitFor([&] { return !rig.download->isRunning(); }, 10000);
            return rig.download->info().resumeData.value("options");
        }();
        rig.download->doCommand(AdcStart);
        QCOMPARE(rig.download->runStage(), AbstractMediaDownload::ChildDownloadsRunning);
        const QList<qint64> children = rig.children();
        QCOMPARE(children.size(), 2);
        QVERIFY(rig.run(AdcStop));

        // Checked without waiting: the new parse comes an event-loop turn later, so the old
        // children, files and plan state are seen already cleared while nothing new has been made.
        rig.download->doCommand(AdcRestart);
        const auto& info = rig.download->info();
        QCOMPARE(rig.manager->removals.size(), 1);
        QCOMPARE(rig.manager->removals.first().ids, children);
        QVERIFY(rig.manager->removals.first().removeFiles);
        QCOMPARE(rig.manager->removals.first().reason, QString("restart"));
        QVERIFY(rig.manager->downloads()->downloads().isEmpty());
        QCOMPARE(info.resumeData.value("options"), optionsBefore);
        QVERIFY(!info.resumeData.contains("optionsBackup"));
        QVERIFY(!info.resumeData.contains("avDownloadsUuids"));
        QVERIFY(info.files.isEmpty());
        // It parses again and plans new children.
        QVERIFY(QTest::qWaitFor([&] { return rig.children().size() == 2; }, 10000));
        // One parse for the query and one for the restart; the start between them used the plan.
        QCOMPARE(rig.download->parses, 2);
        // New children get higher ids than the old ones, so an id is not used again for a
        // different child.
        QVERIFY(rig.children().first() > children.last());
    }
};

// Runs without a GUI application but still with an event loop, which the timers, the local server
// and the waits need. The moc include after it is required because the test class is declared in
// this source file.
QTEST_GUILESS_MAIN(TestMediaDownloadCase)
#include "tst_mediadownload.moc"
