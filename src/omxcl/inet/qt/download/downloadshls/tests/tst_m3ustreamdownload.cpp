/*
 * Drives the plain HLS stream download from playlist to finished file, covering resume after a
 * kill, bad input, live streams, naming and hand-over from a web download. The servers know the
 * bytes they offer, and a shell script standing in for ffmpeg copies its input, so the output can
 * be compared byte by byte with whole(). record() describes a download, make() builds it, and
 * runToEnd() sends a command and waits. Restart tests copy info() inside the `changed` signal,
 * destroy the download with kill() and build another from the copy. Requests are counted in the
 * server's log and child downloads in m_factory->created; init() renews the factory and empties
 * the folder before each test.
 */
#include "m3ustreamdownload.h"

#include "m3umediaplaylistreloader.h"

#include "app/qt/abstracterror.h"
#include "app/qt/qtqobjectstracker.h"
#include "hlsliveserver.h"
#include "hlsstreamserver.h"
#include "hlswebfactory.h"
#include "inet/qt/download/abstractdownloadmodule.h"
#include "inet/qt/download/abstractdownloadresourceversionselector.h"
#include "inet/qt/download/abstractdownloadsourcerefusal.h"
#include "inet/qt/download/abstractdownloadssimplefactory.h"
#include "inet/qt/download/moduleentry/abstractdownloadmoduleentry.h"
#include "qt/media/ffmpeg/qtffmpegavmerger.h"
#include "qt/media/ffmpeg/qtffmpegmanager.h"
#include "testfiles.h"
#include "testlogcapture.h"
#include "testmodulelibrary.h"

#include <QDir>
#include <QFile>
#include <QNetworkCookie>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <climits>
#include <limits>

namespace {

QByteArray copyingFfmpeg()
{
    // The closing remux as a byte copy, so the file can be compared with what was served.
    return "if [ \"$1\" = -version ]; then echo 'ffmpeg version 5.1.6'; exit 0; fi\n"
           "in=; prev=; for a; do [ \"$prev\" = -i ] && in=$a; prev=$a; done\n"
           "[ -n \"$HLS_TEST_REMUX_DELAY\" ] && sleep \"$HLS_TEST_REMUX_DELAY\"\ncp \"$in\" \"$a\"";
}

// Yields 0 when either level is missing. A 0 can therefore mean that nothing was counted yet or
// that the entry was removed at the end, and callers that care have to tell the two apart.
qint64 segmentsTotal(const AbstractDownloadPersistentInfo& info)
{
    return info.resumeData.value("segmentDownloadResumeData").toHash().value("downloadedSegmentsTotalBytes").toLongLong();
}

} // namespace

class TestM3UStreamDownload : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    // Kept apart from m_dir, because init() deletes the files there and several tests compare that
    // folder's full listing.
    QTemporaryDir m_tools;
    // Replaced before each test, so the list of created children starts empty and its order and
    // size can be checked.
    QSharedPointer<WebModuleFactory> m_factory;
    QSharedPointer<QtFfmpegAvMerger> m_merger;

    AbstractDownloadPersistentInfo record(const QUrl& url) const
    {
        AbstractDownloadPersistentInfo info;
        info.source.url = url;
        info.destination.type = DdtFolder;
        info.destination.path = m_dir.path();
        AbstractDownloadFileInfo file;
        // A fixed name lets output() and the checks on the partial file know where to look. Tests
        // about automatic naming clear this list first.
        file.path = QStringLiteral("stream.mp4");
        info.files = {file};
        return info;
    }

    std::unique_ptr<M3UStreamDownload> make(const AbstractDownloadPersistentInfo& info)
    {
        auto d = std::make_unique<M3UStreamDownload>(7, m_factory, m_merger);
        AbstractDownloadSettings settings;
        // With this suffix the unfinished file is stream.mp4.part, the path the resume tests
        // measure and cut.
        settings.partialDownloadFileSuffix = QStringLiteral("part");
        d->setSettings(settings);
        d->setInfo(info);
        return d;
    }

    static bool runToEnd(M3UStreamDownload& d, AbstractDownloadCommand cmd = AdcStart)
    {
        d.doCommand(cmd);
        // False only means the 20 seconds ran out. A run that ended in an error returns true as
        // well, so callers check the error or the finished state themselves.
        return QTest::qWaitFor([&] { return !d.isRunning(); }, 20000);
    }

    QByteArray output() const { return readFile(m_dir.filePath("stream.mp4")); }

    // A kill ends the whole run at once. A destroyed download's children go
    // with the next deferred deletes and could write into its file until then.
    static void kill(std::unique_ptr<M3UStreamDownload>& d)
    {
        d.reset();
        // Runs the pending deleteLater() calls here and now. Left to a later turn of the event
        // loop, the children could still append to the partial file while the test measures it or
        // a restarted download opens it.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid() && m_tools.isValid());
        QFile script(m_tools.filePath("ffmpeg"));
        QVERIFY(script.open(QIODevice::WriteOnly));
        script.write("#!/bin/sh\n" + copyingFfmpeg() + "\n");
        // Closed before its first use: Linux refuses to execute a file that is still open for
        // writing.
        script.close();
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        m_merger = QSharedPointer<QtFfmpegAvMerger>::create(
            QSharedPointer<QtFfmpegManager>::create(m_tools.path(), "ffmpeg", nullptr));
    }

    void init()
    {
        m_factory = QSharedPointer<WebModuleFactory>::create();
        QVERIFY(m_factory->ready());
        // The folder is shared by all tests. A stream.mp4 left by an earlier one could be taken
        // for this test's result or push the new file to another name.
        for (const QString& name : QDir(m_dir.path()).entryList(QDir::Files))
            QFile::remove(m_dir.filePath(name));
    }

    void entryAndModule()
    {
        const HlsEntryFunction entry = libraryEntry("downloadshls");
        QVERIFY(entry);
        // The entry point answers to exactly one interface number: the neighbours on both sides
        // get null, so a mismatched host finds out before it calls anything.
        QVERIFY(!entry(52) && !entry(54));
        AbstractDownloadModuleEntry* provider = entry(53);
        // A second call returns the same pointer, so the provider is shared and a caller must not
        // treat it as a new object of its own.
        QVERIFY(provider && provider == entry(53));
        QCOMPARE(provider->uniqueIds(), (QList<QString>{"downloadshlsstm", "downloadshlscstm"}));
        // Has to outlive the module: declared first, it is destroyed last, and by then the module
        // has removed itself from the parent's children.
        QObject parent;
        auto module = provider->createModule("downloadshlsstm", "any state", &parent);
        QVERIFY(module);
        QCOMPARE(module->uniqueId(), QString("downloadshlsstm"));
        QCOMPARE(module->parent(), &parent);
        // Ids are matched with their exact case; an unknown id gives null and no default module.
        QVERIFY(!provider->createModule("DOWNLOADSHLSSTM", {}, nullptr));
        QCOMPARE(module->supportedSourceCheckPriority(), INT_MAX);
        QCOMPARE(module->dependsByModules(), QStringList{"downloadsweb"});
        // An address that looks like a playlist is still not claimed from its URL alone. The
        // decision is left to isPossiblySupportedSource(), which looks at a download.
        for (const char* url : {"http://h/a.m3u8", "https://h/a.m3u", "file:///tmp/a.m3u8", "ftp://h/x"})
            QVERIFY2(!module->supportedSource(QUrl(url)), url);
        QVERIFY(!module->isPossiblySupportedSource(nullptr));
        auto download = module->createDownload(3, nullptr);
        QCOMPARE(download->info().moduleUid, QString("downloadshlsstm"));
        // The record comes without a module id. Setting it must not blank the id the download got
        // from its module, or a stored record could not be assigned to a module again.
        QVERIFY(download->setInfo(record(QUrl("http://h/a.m3u8"))));
        QCOMPARE(download->info().moduleUid, QString("downloadshlsstm"));
        QVERIFY(module->isPossiblySupportedSource(download.get()));
    }

    void possiblySupportedSource_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("contentType");
        QTest::addColumn<qint64>("size");
        QTest::addColumn<bool>("accepted");
        // -1 is an unknown size and must not count against the source; the query after the path
        // must not hide the extension either.
        QTest::newRow("m3u8 path") << "http://h/live/a.m3u8?x=1" << "" << qint64(-1) << true;
        QTest::newRow("m3u path") << "http://h/a.m3u" << "text/plain" << qint64(10) << true;
        // The extension is compared with its case, so .M3U8 does not count. The next row shows
        // that the content type is then enough.
        QTest::newRow("capitals") << "http://h/a.M3U8" << "" << qint64(10) << false;
        QTest::newRow("capitals, playlist type") << "http://h/a.M3U8" << "application/vnd.apple.mpegurl"
                                                 << qint64(10) << true;
        QTest::newRow("audio type") << "http://h/p" << "audio/x-mpegurl" << qint64(10) << true;
        // The type has to match as a whole: with a charset parameter appended it is no longer
        // recognised, and this path has no extension to help.
        QTest::newRow("type with charset") << "http://h/p" << "audio/x-mpegurl; charset=utf-8" << qint64(10)
                                           << false;
        // The limit of 10 MiB, 10 * 1024 * 1024 = 10485760 bytes, is itself allowed; one byte more
        // is refused despite the extension.
        QTest::newRow("at the limit") << "http://h/a.m3u8" << "" << qint64(10485760) << true;
        QTest::newRow("over the limit") << "http://h/a.m3u8" << "" << qint64(10485761) << false;
    }

    void possiblySupportedSource()
    {
        QFETCH(QString, url);
        QFETCH(QString, contentType);
        QFETCH(qint64, size);
        AbstractDownloadPersistentInfo info;
        info.source.url = QUrl(url);
        AbstractDownloadFileInfo file;
        file.details.edit().contentType = contentType;
        file.size = size;
        info.files = {file};
        QTEST(M3UStreamDownload::isPossiblySupportedSource(info), "accepted");
    }

    // Credentials stay with our host and its subdomains; other headers reach every host a playlist names.
    void childSourcesAndComparison()
    {
        auto info = record(QUrl("https://cdn.example.org/a.m3u8"));
        info.source.referer = "https://page.example.org/";
        info.source.rarelySet.edit().cookies = QNetworkCookie::parseCookies("sid=1");
        // Three of the headers carry credentials and one does not, and one name is in lower case.
        // The foreign hosts below must receive X-Client and nothing else.
        info.source.rarelySet.edit().customData = {{"headers", QVariantHash{{"Authorization", "Bearer t"}, {"cookie", "c=1"},
                                                            {"Proxy-Authorization", "p"}, {"X-Client", "vlt"}}}};
        auto d = make(info);
        for (const char* host : {"https://cdn.example.org/s.ts", "https://a.cdn.example.org/s.ts"}) {
            const auto s = d->downloadSourceFromUrl(QUrl(host));
            QCOMPARE(s.rarelySet->cookies.size(), 1);
            QCOMPARE(s.rarelySet->customData, info.source.rarelySet->customData);
            QCOMPARE(s.referer, info.source.referer);
        }
        // The first host ends in the text "cdn.example.org" but has no dot in front of it, so it
        // is no subdomain. A plain comparison of endings would send it the cookies.
        for (const char* host : {"https://evilcdn.example.org/s.ts", "https://other.net/s.ts"}) {
            const auto s = d->downloadSourceFromUrl(QUrl(host));
            QVERIFY(s.rarelySet->cookies.isEmpty());
            QCOMPARE(s.rarelySet->customData.value("headers").toHash(), (QVariantHash{{"X-Client", "vlt"}}));
            QCOMPARE(s.referer, info.source.referer);
        }

        AbstractDownloadPersistentInfo other;
        other.source.url = info.source.url;
        // Both the web module's record and the HLS module's own one count as the same download at
        // an equal URL, while the local module's record does not.
        for (const char* uid : {"downloadsweb", "downloadshlsstm"}) {
            other.moduleUid = uid;
            QCOMPARE(d->compareDownloads(other), CdrSameByGuid);
        }
        other.moduleUid = "downloadslocal";
        QCOMPARE(d->compareDownloads(other), CdrDifferent);
        other.moduleUid = "downloadsweb";
        other.source.url = QUrl("https://cdn.example.org/b.m3u8");
        QCOMPARE(d->compareDownloads(other), CdrDifferent);
    }

    // The engine may delete a service playlist when done, never a local one the user named.
    void serviceFileFlag()
    {
        auto web = make(record(QUrl("http://h/a.m3u8")));
        QVERIFY(web->info().flags & M3UStreamDownload::FlagServiceSourceFile);
        auto local = make(record(QUrl::fromLocalFile("/home/u/stream.m3u8")));
        QVERIFY(!(local->info().flags & M3UStreamDownload::FlagServiceSourceFile));
        auto marked = record(QUrl::fromLocalFile("/tmp/service.m3u8"));
        // The mark comes from outside, in the record. setInfo() has to keep it, since the address
        // alone would class this file as one the user named.
        marked.flags |= M3UStreamDownload::FlagServiceSourceFile;
        QVERIFY(make(marked)->info().flags & M3UStreamDownload::FlagServiceSourceFile);
    }

    // A master of two variants: the clear one lands whole, every piece fetched once.
    void recordedStreamLandsInOneFile()
    {
        // Ten segments numbered from 40, so the last one has the number 40 + 10 - 1 = 49.
        HlsStreamServer server(10, 0, 40);
        auto d = make(record(server.url("/master.m3u8")));
        QVERIFY(runToEnd(*d));
        QVERIFY2(!d->info().hasError(), qPrintable(errorToText(d->lastError())));
        QVERIFY(d->info().isFinished());
        QCOMPARE(output(), server.whole());
        QVERIFY(!QFile::exists(m_dir.filePath("stream.mp4.part")));
        const QVariantHash& resume = d->info().resumeData;
        QCOMPARE(resume.value("lastMediaSequenceDownloaded").toLongLong(), 49);
        QCOMPARE(resume.value("masterPlaylistUrl").toUrl(), server.url("/master.m3u8"));
        QCOMPARE(resume.value("mediaPlaylistUrl").toUrl(), server.url("/v1/media.m3u8"));
        // The markers of unfinished work must be gone: a leftover "finalizing" would make a later
        // start take up the closing step again.
        QVERIFY(!resume.contains("finalizing") && !resume.contains("segmentDownloadResumeData"));
        QCOMPARE(d->info().resumeSupport, 1);
        QVERIFY(!(d->info().flags & AbstractDownloadPersistentInfo::FlagEndlessStream));
        QCOMPARE(server.fullFetches("/v1/init.mp4"), 1);
        // Counting fetches per segment shows what the comparison of bytes cannot: a segment loaded
        // twice would still give the right file.
        for (int i = 0; i < 10; ++i)
            QCOMPARE(server.fullFetches("/v1/seg" + QByteArray::number(i) + ".m4s"), 1);
        QCOMPARE(server.fullFetches("/v2/media.m3u8"), 0);
        QCOMPARE(m_factory->created.first().rarelySet->originatorsNamesChain.last(), QString("Manifest"));
        QCOMPARE(m_factory->created.at(1).rarelySet->originatorsNamesChain.last(), QString("Playlist"));
        // A finished record never starts again.
        const qsizetype children = m_factory->created.size();
        // The master, the variant's playlist, the init section and ten segments make 13. The
        // number has to stay the same after the second start.
        QCOMPARE(children, 13);
        QVERIFY(runToEnd(*d));
        QCOMPARE(m_factory->created.size(), children);
    }

    // Killed right after each save of a 10-segment stream with a map, a new
    // process resumes from the record: the file is byte-exact and no finished
    // piece is fetched from its start again.
    void resumesAfterAKillAtEachPoint_data()
    {
        QTest::addColumn<int>("piecesDone");
        // Piece 1 is the init section and pieces 2 to 11 are the ten segments, so each boundary in
        // the file gets a row.
        for (int k = 1; k <= 11; ++k)
            QTest::newRow(qPrintable(QString("after %1 pieces").arg(k))) << k;
    }

    void resumesAfterAKillAtEachPoint()
    {
        QFETCH(int, piecesDone);
        HlsStreamServer server(10, 20, 7);
        auto d = make(record(server.url("/v1/media.m3u8")));
        // Bytes in the file after `piecesDone` pieces: for 3 they are the init section, segment 0
        // and segment 1.
        qint64 target = server.init.size();
        for (int i = 0; i < piecesDone - 1; ++i)
            target += server.segments.at(i).size();
        AbstractDownloadPersistentInfo saved;
        bool killed = false;
        connect(d.get(), &AbstractDownload::changed, this, [&] {
            const QVariantHash& resume = d->info().resumeData;
            // The init section has no sequence number, so the first point is recognised by its
            // byte count. Later ones use the number: numbering starts at 7, so 3 pieces end with
            // segment 1 and the number 7 + 3 - 2 = 8.
            const bool reached = piecesDone == 1
                ? segmentsTotal(d->info()) == target
                : resume.value("lastMediaSequenceDownloaded", -1).toLongLong() == 7 + piecesDone - 2;
            if (!killed && reached) {
                // Only the record is taken inside the signal. The download is destroyed after the
                // wait returns, because deleting the sender in the middle of its own signal would
                // pull it away under its running code.
                killed = true;
                saved = d->info();
            }
        });
        d->doCommand(AdcStart);
        QVERIFY(QTest::qWaitFor([&] { return killed || !d->isRunning(); }, 20000));
        QVERIFY(killed);
        kill(d);
        const int before = server.www.requests().size();
        // The number saved and the bytes saved belong together (after the last piece the file counts them).
        QCOMPARE(segmentsTotal(saved) > 0 ? segmentsTotal(saved) : saved.files.value(0).doneBytes(), target);
        // After the init section alone there is no number yet. A restart must read the missing key
        // as "no segment so far" and not as number 0.
        QCOMPARE(saved.resumeData.contains("lastMediaSequenceDownloaded"), piecesDone > 1);
        if (piecesDone > 1)
            QCOMPARE(saved.resumeData.value("lastMediaSequenceDownloaded").toLongLong(), 7 + piecesDone - 2);

        auto restarted = make(saved);
        QVERIFY(runToEnd(*restarted));
        QVERIFY2(!restarted->info().hasError(), qPrintable(errorToText(restarted->lastError())));
        // A kill during the closing remux may leave its half-made output: the restart then writes beside it.
        QCOMPARE(readFile(m_dir.filePath(restarted->info().files.first().path)), server.whole());
        // Looks only at requests after the kill, so the fetches of the first run do not count as
        // repeats.
        const auto requests = server.www.requests().mid(before);
        for (const auto& r : requests) {
            // "/v1/seg" has 7 characters and ".m4s" has 4, so "/v1/seg3.m4s" gives 3. With 5
            // pieces done, segments 0 to 3 are complete and must not appear again.
            const bool done = r.path == "/v1/init.mp4"
                || (r.path.startsWith("/v1/seg") && r.path.mid(7).chopped(4).toInt() < piecesDone - 1);
            QVERIFY2(!done, r.path.constData());
        }
    }

    // A kill lands while the record is behind the file: pieces written after the last save
    // are taken from the file (a request without a body each), the cut one resumes where the
    // file ends, and none is fetched from its start again.
    void recordBehindTheFile_data()
    {
        // Pieces counted in the record at the kill, against pieces completely written to the file.
        // The init section counts as the first in both columns.
        QTest::addColumn<int>("piecesSaved");
        QTest::addColumn<int>("piecesWritten");
        QTest::newRow("the cut piece only") << 3 << 3;
        QTest::newRow("one piece past the record") << 3 << 4;
        // With 0 pieces saved the record knows the name of the partial file and nothing more, so
        // all that was written has to be recovered from the file's length.
        QTest::newRow("init and four pieces past a record of nothing") << 0 << 5;
        QTest::newRow("all but the last piece past the init") << 1 << 10;
    }

    void recordBehindTheFile()
    {
        QFETCH(int, piecesSaved);
        QFETCH(int, piecesWritten);
        HlsStreamServer server(10, 20, 7);
        auto d = make(record(server.url("/v1/media.m3u8")));
        // ends[k] is the offset in the file right after piece k, with the init section as piece 0.
        // The difference of two neighbours is the size of a piece.
        QList<qint64> ends{server.init.size()};
        for (const QByteArray& s : server.segments)
            ends << ends.last() + s.size();
        auto done = [&](int pieces) {
            // Nothing counted yet: the first record that names the partial file.
            if (pieces == 0)
                return !d->info().files.isEmpty() && !d->info().files.first().tmpPath.isEmpty();
            // The same two ways to recognise a point as in the test above: bytes for the init
            // section, the sequence number for later pieces.
            return (pieces == 1 ? segmentsTotal(d->info()) == ends.first()
                                               : d->info().resumeData.value("lastMediaSequenceDownloaded", -1)
                                                         .toLongLong() == 7 + pieces - 2);
        };
        AbstractDownloadPersistentInfo saved;
        bool taken = false;
        connect(d.get(), &AbstractDownload::changed, this, [&] {
            // Only the first match is kept. Later signals bring newer records, and the test needs
            // the one that lags behind the file.
            if (!taken && done(piecesSaved)) {
                taken = true;
                saved = d->info();
            }
        });
        d->doCommand(AdcStart);
        QVERIFY(QTest::qWaitFor([&] { return taken; }, 20000));
        // Some bytes of the next piece are in the file too.
        const QString partial = m_dir.filePath("stream.mp4.part");
        // Seven bytes past the last complete piece prove that the next one has begun. For 4
        // written pieces this is ends[3] + 7.
        const qint64 cut = ends.at(piecesWritten - 1) + 7;
        QVERIFY(QTest::qWaitFor([&] { return QFileInfo(partial).size() >= cut; }, 20000));
        kill(d);
        // Guards the row's premise: had the next piece been finished before the kill, the expected
        // offsets below would be wrong.
        QVERIFY(QFileInfo(partial).size() < ends.at(piecesWritten));
        const int before = server.www.requests().size();

        auto restarted = make(saved);
        QVERIFY(runToEnd(*restarted));
        QVERIFY2(!restarted->info().hasError(), qPrintable(errorToText(restarted->lastError())));
        QCOMPARE(output(), server.whole());
        const auto requests = server.www.requests().mid(before);
        for (int piece = 0; piece <= 10; ++piece) {
            const QByteArray path = piece == 0 ? "/v1/init.mp4" : "/v1/seg" + QByteArray::number(piece - 1) + ".m4s";
            const qint64 size = ends.at(piece) - (piece == 0 ? 0 : ends.at(piece - 1));
            // Bytes in the file before the kill are never asked for again.
            const qint64 inFile = piece < piecesWritten ? size : piece == piecesWritten ? 7 : 0;
            for (const auto& r : requests)
                if (r.path == path)
                    QVERIFY2(std::max<qint64>(r.rangeFirst, 0) >= inFile,
                             qPrintable(QString("%1 from %2").arg(path.constData()).arg(r.rangeFirst)));
        }
    }

    // A file shorter than the bytes its record counts lost data: no segment is written after a gap.
    void fileShorterThanItsRecord()
    {
        HlsStreamServer server(6, 20);
        auto d = make(record(server.url("/v1/media.m3u8")));
        AbstractDownloadPersistentInfo saved;
        connect(d.get(), &AbstractDownload::changed, this, [&] {
            // The empty record serves as the "not taken yet" flag, so the copy is made once, when
            // the number reaches 2.
            if (saved.resumeData.isEmpty()
                && d->info().resumeData.value("lastMediaSequenceDownloaded", -1).toLongLong() == 2)
                saved = d->info();
        });
        d->doCommand(AdcStart);
        QVERIFY(QTest::qWaitFor([&] { return !saved.resumeData.isEmpty(); }, 20000));
        kill(d);
        const QString partial = m_dir.filePath("stream.mp4.part");
        // Five bytes fewer than the record counts. Appending the next segment here would join it
        // to a damaged one without any sign in the file.
        QVERIFY(QFile(partial).resize(segmentsTotal(saved) - 5));
        const int before = server.www.requests().size();
        auto restarted = make(saved);
        QVERIFY(runToEnd(*restarted));
        QCOMPARE(restarted->lastError().code, 2);
        QVERIFY(!restarted->info().isFinished());
        // The shortened file is neither extended nor deleted, and below no segment is even
        // requested.
        QCOMPARE(QFileInfo(partial).size(), segmentsTotal(saved) - 5);
        for (const auto& r : server.www.requests().mid(before))
            QVERIFY2(!r.path.endsWith(".m4s"), r.path.constData());
    }

    void failures_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("category");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("source");
        // The download took the body for its playlist: the engine's build then ends with this failure.
        QTest::addColumn<bool>("recognised");
        QTest::newRow("html") << QByteArray("<html><body>hi</body></html>") << 200 << "GenericError" << 7
                              << "m3ustreamdownload,703" << false;
        // The text must begin with #EXTM3U itself. Three bytes in front of it are enough for the
        // body not to count as a playlist.
        QTest::newRow("byte-order mark") << QByteArray("\xEF\xBB\xBF#EXTM3U\n#EXTINF:1,\na.ts\n") << 200
                                         << "GenericError" << 7 << "m3ustreamdownload,703" << false;
        QTest::newRow("not found") << QByteArray("gone") << 404 << "HttpError" << 404 << "" << false;
        QTest::newRow("forbidden") << QByteArray("no") << 403 << "HttpError" << 403 << "" << false;
        QTest::newRow("local segment in a web playlist")
            << QByteArray("#EXTM3U\n#EXT-X-PLAYLIST-TYPE:VOD\n#EXTINF:1,\nfile:///etc/passwd\n#EXT-X-ENDLIST\n")
            << 200 << "GenericError" << 2 << "m3ustreamdownload,1212" << true;
        // The first segment would be fine on its own, yet the whole playlist is refused before any
        // fetch, so no file holds just the part in front of the bad entry.
        QTest::newRow("data segment in a web playlist")
            << QByteArray("#EXTM3U\n#EXT-X-PLAYLIST-TYPE:VOD\n#EXTINF:1,\na.ts\n#EXTINF:1,\ndata:,x\n"
                          "#EXT-X-ENDLIST\n")
            << 200 << "GenericError" << 2 << "m3ustreamdownload,1212" << true;
        // The third segment would get 9223372036854775806 + 2, one above the largest signed 64-bit
        // number, so the numbering has to be checked before it is used.
        QTest::newRow("sequence near the 64-bit end")
            << QByteArray("#EXTM3U\n#EXT-X-PLAYLIST-TYPE:VOD\n#EXT-X-MEDIA-SEQUENCE:9223372036854775806\n"
                          "#EXTINF:1,\na.ts\n#EXTINF:1,\nb.ts\n#EXTINF:1,\nc.ts\n#EXT-X-ENDLIST\n")
            << 200 << "GenericError" << 2 << "m3ustreamdownload,1200" << true;
        // 27 bytes repeated 420000 times are 11340000, above the limit of 10485760. The body is
        // cut off before it is recognised, hence the false in the last column.
        QTest::newRow("playlist over 10 MiB")
            << "#EXTM3U\n#EXT-X-PLAYLIST-TYPE:VOD\n" + QByteArray("#EXTINF:1,\nsegment-name.ts\n").repeated(420000)
            << 200 << "GenericError" << 7 << "m3ustreamdownload,1700" << false;
        // The only variant needs a separate audio playlist. This download leaves such variants out
        // and is then left with none to choose.
        QTest::newRow("no variants") << QByteArray("#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=1,AUDIO=\"a\"\nv.m3u8\n"
                                                   "#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID=\"a\",NAME=\"x\",URI=\"a.m3u8\"\n")
                                     << 200 << "GenericError" << 7 << "m3ustreamdownload,796" << false;
        // The master itself was fine, so the error is the one of the variant's playlist and the
        // source still counts as recognised.
        QTest::newRow("master whose variant is gone")
            << QByteArray("#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=1\ngone/v.m3u8\n") << 200 << "HttpError" << 404 << ""
            << true;
        // A playlist from the web may not lead the download to the local disk, nor, as the next
        // row shows, to a scheme other than the web's.
        QTest::newRow("master naming a local file")
            << QByteArray("#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=1\nfile:///etc/hostname\n") << 200 << "GenericError"
            << 2 << "m3ustreamdownload,736" << true;
        QTest::newRow("master naming another scheme")
            << QByteArray("#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=1\nftp://127.0.0.1/v.m3u8\n") << 200 << "GenericError"
            << 2 << "m3ustreamdownload,736" << true;
    }

    // Records as the database hands them back; none may write half a file.
    void storedRecords_data()
    {
        QTest::addColumn<QVariantHash>("resume");
        QTest::addColumn<bool>("withFile");
        QTest::addColumn<QString>("source");
        // The record already holds the playlist's text, so no fetch is needed to judge it. The
        // test checks that no child download is created at all.
        const QVariantHash media{{"mediaPlaylistUrl", QUrl("http://127.0.0.1:1/m.m3u8")},
                                 {"mediaPlaylist", "#EXTM3U\n#EXT-X-PLAYLIST-TYPE:VOD\n#EXTINF:1,\na.ts\n"
                                                   "#EXTINF:1,\nb.ts\n#EXT-X-ENDLIST\n"}};
        // Starts from the valid record and replaces a single value, so each row fails, or passes,
        // because of that key alone.
        auto with = [&](const QString& key, const QVariant& value) {
            QVariantHash h = media;
            h.insert(key, value);
            return h;
        };
        QTest::newRow("sequence as text") << with("lastMediaSequenceDownloaded", "abc") << true
                                          << "m3ustreamdownload,1160";
        // 1e30 is a number but does not fit into 64 bits. Converting it without a check would give
        // an arbitrary position in the playlist.
        QTest::newRow("sequence too large") << with("lastMediaSequenceDownloaded", 1e30) << true
                                            << "m3ustreamdownload,1160";
        QTest::newRow("url as a list") << with("mediaPlaylistUrl", QVariantList{1, 2}) << true
                                       << "m3ustreamdownload,1160";
        QTest::newRow("segments data as text") << with("segmentDownloadResumeData", "x") << true
                                               << "m3ustreamdownload,1160";
        QTest::newRow("finalizing as text") << with("finalizing", "yes") << true << "m3ustreamdownload,1160";
        // Here the values have the right types and only the stored text is bad, so the error comes
        // from the parser instead of the record check.
        QTest::newRow("playlist no longer parses")
            << with("mediaPlaylist", "#EXTM3U\n#EXT-X-KEY:METHOD=AES-128,URI=\"k\"\n#EXTINF:1,\na.ts\n") << true
            << "extendedm3u,266";
        // An empty source means success: with nothing written there is nothing to remux, and the
        // download simply ends as finished.
        QTest::newRow("finalizing without a file") << with("finalizing", true) << false << "";
        QTest::newRow("sequence past the playlist") << with("lastMediaSequenceDownloaded", 1000) << true << "";
        // The next number would be this one plus 1, which overflows. It has to be treated like any
        // other number past the end of the playlist.
        QTest::newRow("sequence at the 64-bit end")
            << with("lastMediaSequenceDownloaded", std::numeric_limits<qint64>::max()) << true << "";
    }

    void storedRecords()
    {
        QFETCH(QVariantHash, resume);
        QFETCH(bool, withFile);
        QFETCH(QString, source);
        auto info = record(QUrl("http://127.0.0.1:1/m.m3u8"));
        if (!withFile)
            info.files.clear();
        info.resumeData = resume;
        auto d = make(info);
        QVERIFY(runToEnd(*d));
        QCOMPARE(QString::fromStdString(d->lastError().source), source);
        // The expected source decides both ways: a refused record must stay unfinished, and an
        // accepted one must be complete.
        QCOMPARE(d->info().isFinished(), source.isEmpty());
        QVERIFY(m_factory->created.isEmpty());
        const QStringList left = QDir(m_dir.path()).entryList(QDir::Files);
        QVERIFY2(left.isEmpty(), qPrintable(left.join(' ')));
    }

    // A query stops once the media playlist is at hand; a new init URL drops the old one;
    // command 6 on a stopped download finalizes what was written.
    void queryInitDataAndFinalize()
    {
        HlsStreamServer server(6, 5);
        auto d = make(record(server.url("/master.m3u8")));
        // No file data may be loaded by this command, which the count of 0 for the init section
        // confirms. The version list is filled nevertheless, one entry for each variant of the
        // master.
        QVERIFY(runToEnd(*d, AbstractDownloadCommand(0)));
        QVERIFY(!d->info().hasError() && !d->info().isFinished());
        QVERIFY(d->info().resumeData.contains("mediaPlaylist"));
        QVERIFY(d->resourceVersionSelector());
        QCOMPARE(d->resourceVersionSelector()->resourceVersions().size(), 2);
        QCOMPARE(server.fullFetches("/v1/init.mp4"), 0);

        auto fresh = make(record(server.url("/v1/media.m3u8")));
        const QVariantHash init{{"mediaPlaylistUrl", server.url("/v1/media.m3u8")}};
        // The return value tells whether something changed: true the first time, false for the
        // same data again, and false for an address that is not on the web.
        QVERIFY(fresh->setInitData(init));
        QVERIFY(!fresh->setInitData(init));
        QVERIFY(!fresh->setInitData(QVariantHash{{"mediaPlaylistUrl", QUrl("file:///tmp/x.m3u8")}}));
        fresh->doCommand(AdcStart);
        // While a run is active the playlist address is fixed, so the call is refused even with a
        // valid new one.
        QVERIFY(!fresh->setInitData(QVariantHash{{"mediaPlaylistUrl", server.url("/v2/media.m3u8")}}));
        // More than the init section's size means that segment bytes are counted too, so the stop
        // below leaves a file with real content.
        QVERIFY(QTest::qWaitFor([&] { return segmentsTotal(fresh->info()) > server.init.size(); }, 20000));
        QVERIFY(runToEnd(*fresh, AdcStop));
        const qint64 written = segmentsTotal(fresh->info());
        const int before = server.www.requests().size();
        QVERIFY(runToEnd(*fresh, AbstractDownloadCommand(6)));
        QVERIFY2(!fresh->info().hasError(), qPrintable(errorToText(fresh->lastError())));
        QVERIFY(fresh->info().isFinished());
        QVERIFY(!fresh->info().resumeData.contains("finalizing"));
        // The closing step works from the file alone. The server must not see one more request.
        QCOMPARE(server.www.requests().size(), before);
        // The result is the start of the stream, exactly as many bytes as were counted at the
        // stop, even if that falls inside a segment.
        QCOMPARE(output(), server.whole().left(written));
    }

    void failures()
    {
        QFETCH(QByteArray, body);
        QFETCH(int, status);
        WwwTestServer www;
        www.route("/p.m3u8", [&](const WwwTestServer::Request&) {
            WwwTestServer::Response r;
            r.status = status;
            r.body = body;
            return r;
        });
        auto d = make(record(QUrl(QString::fromLatin1(www.url("/p.m3u8")))));
        QVERIFY(runToEnd(*d));
        QFETCH(QString, category);
        QFETCH(int, code);
        QFETCH(QString, source);
        QCOMPARE(QString::fromStdString(d->lastError().category), category);
        QCOMPARE(d->lastError().code, code);
        // The rows for HTTP errors leave the source empty, since there the category and status
        // code carry the meaning.
        if (!source.isEmpty())
            QCOMPARE(QString::fromStdString(d->lastError().source), source);
        QFETCH(bool, recognised);
        // Separates a server that sent no playlist from a playlist that could not be loaded. In
        // the second case it is pointless to offer the same source to other modules.
        QCOMPARE(isSourceRecognised(d.get()), recognised);
        QVERIFY(!d->info().isFinished());
        // Nothing past the playlists was asked for and nothing was written.
        for (const auto& r : www.requests())
            QVERIFY2(r.path == "/p.m3u8" || r.path == "/gone/v.m3u8", r.path.constData());
        QVERIFY(!QFile::exists(m_dir.filePath("stream.mp4")) && !QFile::exists(m_dir.filePath("stream.mp4.part")));
    }

    // A playlist that fails to parse is logged in part: it may be megabytes long and end in signed URLs.
    void failedPlaylistLogLineIsBounded()
    {
        WwwTestServer www;
        // The key tag makes the parser refuse the text, which is the way to get the log line under
        // test.
        QByteArray body = "#EXTM3U\n#EXT-X-KEY:METHOD=AES-128,URI=\"k\"\n";
        for (int i = 0; i < 2000; ++i)
            body += "#EXTINF:1,\nseg" + QByteArray::number(i) + ".ts\n";
        // Placed last, after 2000 entries, so that it can only appear in the log if the text was
        // not cut.
        body += "last.ts?signature=SECRET\n";
        www.serveFile("/p.m3u8", body);
        TestLogCapture log;
        auto d = make(record(QUrl(QString::fromLatin1(www.url("/p.m3u8")))));
        QVERIFY(runToEnd(*d));
        QCOMPARE(d->lastError().source, std::string("extendedm3u,266"));
        const QStringList lines = log.lines();
        QString line;
        for (const QString& l : lines)
            if (l.contains("Failed to parse playlist: "))
                line = l;
        // Line breaks are written as visible marks, so the excerpt stays on one log line. Its
        // beginning has to be there, since that is what helps to find the cause.
        QVERIFY(line.contains("#EXTM3U[[\\n]]#EXT-X-KEY"));
        QVERIFY(!line.contains("SECRET"));
        QVERIFY(line.size() < 4096 * 2);
    }

    // The encrypted variant is refused at its playlist: no key, no segment, no file.
    void encryptedVariantIsRefused()
    {
        HlsStreamServer server(3);
        auto d = make(record(server.url("/v2/media.m3u8")));
        QVERIFY(runToEnd(*d));
        QCOMPARE(d->lastError().code, 7);
        QCOMPARE(d->lastError().source, std::string("extendedm3u,266"));
        // The one request is the playlist itself; neither the key nor the init section was asked
        // for.
        QCOMPARE(server.www.requests().size(), 1);
        QVERIFY(!QFile::exists(m_dir.filePath("stream.mp4")) && !QFile::exists(m_dir.filePath("stream.mp4.part")));
    }

    // A live stream grows by a segment at each playlist fetch until it ends: by an end mark
    // (then it is a recorded stream again) or by the playlist going away. Each segment is
    // fetched once and lands after the ones before it.
    void liveStreamEnds_data()
    {
        QTest::addColumn<int>("end");
        QTest::newRow("end list") << int(HlsLiveServer::EndList);
        QTest::newRow("playlist gone") << int(HlsLiveServer::Gone);
    }

    void liveStreamEnds()
    {
        QFETCH(int, end);
        HlsLiveServer server(4, HlsLiveServer::End(end));
        auto d = make(record(server.url()));
        bool endless = false;
        connect(d.get(), &AbstractDownload::changed, this, [&] {
            // Remembered once seen, because an end mark clears the flag again and the final record
            // no longer shows that the stream was live.
            endless = endless || (d->info().flags & AbstractDownloadPersistentInfo::FlagEndlessStream);
        });
        d->doCommand(AdcStart);
        QVERIFY(QTest::qWaitFor([&] { return !d->isRunning(); }, 30000));
        QVERIFY2(!d->info().hasError(), qPrintable(errorToText(d->lastError())));
        QVERIFY(d->info().isFinished());
        QVERIFY(endless);
        QCOMPARE(server.segments.size(), 4);
        // The name is taken from the record and not assumed, as the closing step may settle on
        // another one.
        QCOMPARE(readFile(m_dir.filePath(d->info().files.first().path)), server.whole());
        QCOMPARE(server.fetchesOf("/live/init.mp4"), 1);
        // The playlist is fetched again and again and lists old segments each time. One fetch each
        // shows that the sequence number filters out those already written.
        for (int i = 0; i < server.segments.size(); ++i)
            QCOMPARE(server.fetchesOf("/live/s" + QByteArray::number(i) + ".m4s"), 1);
        // Four segments numbered from 0, so 3 is the last one.
        QCOMPARE(d->info().resumeData.value("lastMediaSequenceDownloaded").toLongLong(), 3);
        QVERIFY(!d->info().resumeData.contains("finalizing"));
        if (end == HlsLiveServer::EndList) {
            QVERIFY(!(d->info().flags & AbstractDownloadPersistentInfo::FlagEndlessStream));
            QCOMPARE(d->info().resumeSupport, 1);
        }
        bool reloaderChild = false;
        // Proves that the reloads ran through a child of the reloader and not through a fresh
        // start of the download's own playlist fetch.
        for (const auto& c : m_factory->created)
            reloaderChild = reloaderChild || c.rarelySet->originatorsNamesChain.last() == "PlaylistReloader";
        QVERIFY(reloaderChild);
    }

    // Files already in the folder are the user's, whether named after the playlist or after the first
    // segment: a stream without a file name of its own is written beside them.
    void liveStreamKeepsAnExistingFile_data()
    {
        QTest::addColumn<bool>("live");
        QTest::newRow("recorded") << false;
        QTest::newRow("live") << true;
    }

    void liveStreamKeepsAnExistingFile()
    {
        QFETCH(bool, live);
        HlsLiveServer liveServer(3, HlsLiveServer::EndList);
        HlsStreamServer vodServer(3);
        const QUrl url = live ? liveServer.url() : vodServer.url("/v1/media.m3u8");
        // The names a stream could derive for itself, from the init section, from the playlist or
        // from the segment's extension. Each is taken, so a wrong choice overwrites a file and is
        // caught below.
        for (const char* name : {"init.mp4", "media.mp4", "media.m4s"}) {
            QFile existing(m_dir.filePath(name));
            QVERIFY(existing.open(QIODevice::WriteOnly));
            existing.write("the user's own");
        }
        auto info = record(url);
        // Without a file in the record the download has to find a name, which is the case under
        // test.
        info.files.clear();
        auto d = make(info);
        d->doCommand(AdcStart);
        QVERIFY(QTest::qWaitFor([&] { return !d->isRunning(); }, 30000));
        QVERIFY2(d->info().isFinished(), qPrintable(errorToText(d->lastError())));
        for (const char* name : {"init.mp4", "media.mp4", "media.m4s"})
            QCOMPARE(readFile(m_dir.filePath(name)), QByteArray("the user's own"));
        // The number before the extension, and no partial suffix in the final name.
        QCOMPARE(d->info().files.first().path, QString("media (1).mp4"));
        QCOMPARE(readFile(m_dir.filePath(d->info().files.first().path)),
                 live ? liveServer.whole() : vodServer.whole());
    }

    // Every request of the download carries the record's user agent: the master, the variant's playlist
    // it names, each live reload and the segments.
    void everyFetchSendsTheUserAgent_data()
    {
        QTest::addColumn<bool>("live");
        QTest::newRow("master and its variant") << false;
        QTest::newRow("live reloads") << true;
    }

    void everyFetchSendsTheUserAgent()
    {
        QFETCH(bool, live);
        HlsLiveServer liveServer(3, HlsLiveServer::EndList);
        HlsStreamServer vodServer(3);
        const WwwTestServer& www = live ? liveServer.www : vodServer.www;
        auto info = record(live ? liveServer.url() : vodServer.url("/master.m3u8"));
        info.rarelySet.edit().userAgent = QStringLiteral("VeltraneTest/3.1 (agent check)");
        auto d = make(info);
        QVERIFY(runToEnd(*d));
        QVERIFY2(d->info().isFinished(), qPrintable(errorToText(d->lastError())));
        int playlists = 0;
        for (const auto& r : www.requests()) {
            // Adds 1 for each path that ends in .m3u8, so the check below can tell that playlists
            // were really among the requests and not segments alone.
            playlists += r.path.endsWith(".m3u8");
            QVERIFY2(r.headers.value("user-agent") == "VeltraneTest/3.1 (agent check)",
                     (r.path + " sent " + r.headers.value("user-agent")).constData());
        }
        // The first fetch, then the variant's playlist or at least three reloads.
        QVERIFY2(playlists >= (live ? 4 : 2), QByteArray::number(playlists).constData());
    }

    // While the live playlist's reload is on the wire, the download's connections include it, and
    // the changes it announced add up to that map.
    void connectionsIncludeTheReloader()
    {
        WwwTestServer www;
        // Shared with the server's response: while it is true the last byte is withheld and the
        // reload stays open. It is cleared before the stop, so the response can end.
        auto held = std::make_shared<bool>(false);
        int fetches = 0;
        www.serveFile("/live/init.mp4", "ftypiso5moov");
        www.serveFile("/live/s0.m4s", "moof-0");
        www.route("/live/media.m3u8", [&](const WwwTestServer::Request&) {
            WwwTestServer::Response res;
            res.body = "#EXTM3U\n#EXT-X-VERSION:7\n#EXT-X-TARGETDURATION:1\n#EXT-X-MEDIA-SEQUENCE:0\n"
                       "#EXT-X-MAP:URI=\"init.mp4\"\n#EXTINF:1.0,\ns0.m4s\n";
            // The reloads answer slowly and hold their last byte while the test looks.
            if (++fetches > 1) {
                *held = true;
                res.rate = 16;
                res.holdLastByte = held;
            }
            return res;
        });
        auto d = make(record(QUrl(QString::fromLatin1(www.url("/live/media.m3u8")))));
        QtConnectionsMap announced;
        connect(d.get(), &AbstractDownload::connectionsMapChangedDelta, this,
                [&](const QtConnectionsMap& delta) { applyConnectionsDelta(announced, delta, true); });
        d->doCommand(AdcStart);
        QVERIFY(QTest::qWaitFor([&] { return fetches >= 2 || !d->isRunning(); }, 30000));
        QVERIFY2(d->isRunning(), qPrintable(errorToText(d->lastError())));
        QVERIFY(d->playlistReloader() && d->playlistReloader()->isRunning());
        // The request reaches the server before the connection shows up in the map, so the test
        // waits for a count above 0 before it compares.
        QVERIFY(QTest::qWaitFor([&] { return sumOfConnections(d->connectionsMap()) > 0; }, 10000));
        const QtConnectionsMap map = d->connectionsMap();
        // The only segment is already loaded, so the reloader is the sole source of connections
        // and both maps must be equal.
        QCOMPARE(map, d->playlistReloader()->connectionsMap());
        QCOMPARE(announced, map);
        *held = false;
        d->doCommand(AdcStop);
        QVERIFY(QTest::qWaitFor([&] { return !d->isRunning(); }, 30000));
        QCOMPARE(sumOfConnections(d->connectionsMap()), 0);
    }

    // A refused reload is an error: the download stops unfinished with what it wrote kept for a restart.
    void liveStreamForbiddenStops()
    {
        HlsLiveServer server(2, HlsLiveServer::Forbidden);
        auto d = make(record(server.url()));
        d->doCommand(AdcStart);
        QVERIFY(QTest::qWaitFor([&] { return !d->isRunning(); }, 30000));
        QCOMPARE(QString::fromStdString(d->lastError().category), QString("HttpError"));
        QCOMPARE(d->lastError().code, 403);
        QVERIFY(!d->info().isFinished());
        // Both segments, 0 and 1, were written before the refusal, and their number stays in the
        // record as the point to go on from.
        QCOMPARE(d->info().resumeData.value("lastMediaSequenceDownloaded").toLongLong(), 1);
        QCOMPARE(d->info().resumeSupport, 2);
    }

    // While the playlist stays the same the download waits on its reloader; command 6 ends the wait
    // and the record ends finished with what was written.
    void liveStreamFinalizedWhileWaiting()
    {
        HlsLiveServer server(2, HlsLiveServer::Stalls);
        auto d = make(record(server.url()));
        d->doCommand(AdcStart);
        // With two segments to offer, a fourth fetch means that a playlist without news has been
        // answered, so the download is in its waiting phase.
        QVERIFY(QTest::qWaitFor([&] { return server.fetches >= 4 || !d->isRunning(); }, 30000));
        QVERIFY(d->isRunning());
        QVERIFY(d->playlistReloader() && d->playlistReloader()->isRunning());
        const int fetches = server.fetches;
        d->doCommand(AbstractDownloadCommand(6));
        QVERIFY(QTest::qWaitFor([&] { return !d->isRunning(); }, 30000));
        QVERIFY2(!d->info().hasError(), qPrintable(errorToText(d->lastError())));
        QVERIFY(d->info().isFinished());
        // A fetch may already be on its way when the command arrives, so one more is allowed, but
        // no further round.
        QVERIFY(server.fetches <= fetches + 1);
        QCOMPARE(readFile(m_dir.filePath(d->info().files.first().path)), server.whole());
    }

    // A kill during the closing work of an ended live stream: the next start only completes it.
    void liveStreamKilledWhileFinalizing()
    {
        HlsLiveServer server(3, HlsLiveServer::Gone);
        auto d = make(record(server.url()));
        AbstractDownloadPersistentInfo saved;
        bool killed = false;
        connect(d.get(), &AbstractDownload::changed, this, [&] {
            // The first record that carries the flag is the one a restart would find if the
            // process died during the closing step.
            if (!killed && d->info().resumeData.value("finalizing").toBool()) {
                killed = true;
                saved = d->info();
            }
        });
        // Set before the start, so that the script inherits it. Two seconds keep the remux busy
        // long enough for the kill to hit it.
        qputenv("HLS_TEST_REMUX_DELAY", "2");
        d->doCommand(AdcStart);
        const bool reached = QTest::qWaitFor([&] { return killed || !d->isRunning(); }, 30000);
        kill(d);
        // The outcome of the wait is kept in a variable and checked only after this call. A
        // failing QVERIFY returns at once and would leave the delay set for the tests that follow.
        qunsetenv("HLS_TEST_REMUX_DELAY");
        QVERIFY(reached && killed);
        const int fetches = server.fetches;
        const int requests = server.www.requests().size();
        auto restarted = make(saved);
        QVERIFY(runToEnd(*restarted));
        QVERIFY2(!restarted->info().hasError(), qPrintable(errorToText(restarted->lastError())));
        QVERIFY(restarted->info().isFinished());
        QVERIFY(!restarted->info().resumeData.contains("finalizing"));
        // Neither the playlist nor a segment is fetched again; the restart finds all it needs in
        // the record and the partial file.
        QCOMPARE(server.fetches, fetches);
        QCOMPARE(server.www.requests().size(), requests);
        QCOMPARE(readFile(m_dir.filePath(restarted->info().files.first().path)), server.whole());
    }

    // Every segments downloader a download made is gone once the download is and the deferred deletes ran,
    // whether it finished, was stopped inside a segment or was destroyed inside one (a quit).
    void segmentsDownloadersGoWithTheDownload_data()
    {
        QTest::addColumn<QString>("end");
        QTest::newRow("finished") << "finished";
        QTest::newRow("stopped in a segment") << "stopped";
        QTest::newRow("destroyed in a segment") << "destroyed";
    }

    void segmentsDownloadersGoWithTheDownload()
    {
        QFETCH(QString, end);
        TestLogCapture log;
        auto tracker = QSharedPointer<QtQObjectsTracker>::create();
        // Installed before the first object is created, as objects made earlier would be missing
        // from its books.
        QtQObjectsTracker::setInstance(tracker);
        {
            // The inner block ends the life of the server and the download before the tracker is
            // asked. The runs that must be caught inside a segment use a server with 10 instead of
            // 0 as its second argument.
            HlsStreamServer server(6, end == "finished" ? 0 : 10);
            auto d = make(record(server.url("/v1/media.m3u8")));
            if (end == "finished") {
                QVERIFY(runToEnd(*d));
                QVERIFY(d->info().isFinished());
            } else {
                d->doCommand(AdcStart);
                const auto inSegment = [&] {
                    for (const auto& r : server.www.requests())
                        if (r.path == "/v1/seg2.m4s")
                            return true;
                    return false;
                };
                QVERIFY(QTest::qWaitFor([&] { return inSegment() || !d->isRunning(); }, 20000));
                QVERIFY(d->isRunning() && !d->info().isFinished());
                if (end == "stopped") {
                    d->doCommand(AdcStop);
                    QVERIFY(QTest::qWaitFor([&] { return !d->isRunning(); }, 20000));
                    QVERIFY(!d->info().isFinished());
                }
            }
            kill(d);
            // The children's own children go with the next round.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        tracker->verifyNoObjectsLeft();
        // The global tracker is removed before the log is judged, so the tests that follow run
        // without it.
        QtQObjectsTracker::setInstance({});
        tracker.reset();
        // The tracker reports leftovers in the log under its own tag. Comparing with an empty
        // string prints the offending lines when the test fails.
        QCOMPARE(log.lines().filter("[QtQObjectsTracker]").join("\n"), QString());
    }

    // Advertisement items in front of the next segment are skipped only on the configured site,
    // whatever the case of their title; one after the first segment stays in the batch.
    void adSegmentsSkip_data()
    {
        QTest::addColumn<QString>("domain");
        QTest::addColumn<QString>("prefix");
        QTest::addColumn<QString>("page");
        QTest::addColumn<QByteArray>("expected");
        // The titles "AMAZON spot" and "amazon-2" lie before the first item of the show, so s0 and
        // s1 are dropped. "Amazon later" comes after it, and s3 stays.
        QTest::newRow("site") << "ads.example" << "Amazon" << "https://ads.example/live" << QByteArray("s2s3");
        QTest::newRow("subdomain") << "ads.example" << "Amazon" << "https://www.ads.example/x" << QByteArray("s2s3");
        // "badads.example" ends like the configured domain but is a different site, so a match
        // needs equality or a dot in front.
        QTest::newRow("other site") << "ads.example" << "Amazon" << "https://badads.example/x"
                                    << QByteArray("s0s1s2s3");
        QTest::newRow("no domain set") << "" << "Amazon" << "https://ads.example/x" << QByteArray("s0s1s2s3");
        // Any title begins with an empty prefix, so an unset one has to switch the skipping off;
        // otherwise all items would count as advertisements.
        QTest::newRow("no prefix set") << "ads.example" << "" << "https://ads.example/x" << QByteArray("s0s1s2s3");
    }

    void adSegmentsSkip()
    {
        QFETCH(QString, domain);
        QFETCH(QString, prefix);
        QFETCH(QString, page);
        WwwTestServer www;
        www.serveFile("/p.m3u8", "#EXTM3U\n#EXT-X-PLAYLIST-TYPE:VOD\n#EXT-X-TARGETDURATION:1\n"
                                 "#EXTINF:1,AMAZON spot\ns0\n#EXTINF:1,amazon-2\ns1\n#EXTINF:1,show\ns2\n"
                                 "#EXTINF:1,Amazon later\ns3\n#EXT-X-ENDLIST\n");
        // Each body is the segment's own name, so the output spells out which ones were written
        // and in what order.
        for (const char* s : {"s0", "s1", "s2", "s3"})
            www.serveFile("/" + QByteArray(s), s);
        // Goes through the library entry instead of make(), because the options belong to the
        // module. They are set before createDownload(), which passes them on to the new download.
        auto module = libraryEntry("downloadshls")(kDownloadsModuleApiVersion)->createModule("downloadshlsstm", {},
                                                                                            nullptr);
        module->setDownloadsFactory(m_factory);
        module->setAvMerger(m_merger);
        module->setCustomOption("adSegmentsSiteDomain", domain);
        module->setCustomOption("adSegmentsTitlePrefix", prefix);
        std::unique_ptr<AbstractDownload> d = module->createDownload(9, nullptr);
        auto info = record(QUrl(QString::fromLatin1(www.url("/p.m3u8"))));
        info.source.webPageUrl = QUrl(page);
        AbstractDownloadSettings settings;
        settings.partialDownloadFileSuffix = QStringLiteral("part");
        d->setSettings(settings);
        d->setInfo(info);
        d->doCommand(AdcStart);
        QVERIFY(QTest::qWaitFor([&] { return !d->isRunning(); }, 20000));
        QVERIFY2(!d->info().hasError(), qPrintable(errorToText(d->lastError())));
        QTEST(output(), "expected");
        // Skipped items keep their place in the numbering: the last segment is number 3 in the
        // rows that write two segments as well.
        QCOMPARE(d->info().resumeData.value("lastMediaSequenceDownloaded").toLongLong(), 3);
    }

    // Once the file has data another version is never appended; a loop without a media playlist stops.
    void versionChosenAfterDataStays()
    {
        HlsStreamServer server(6, 5);
        auto d = make(record(server.url("/master.m3u8")));
        d->doCommand(AdcStart);
        // Past the init section's size the file holds data of the first variant, the state in
        // which a switch would mix two streams.
        QVERIFY(QTest::qWaitFor([&] { return segmentsTotal(d->info()) > server.init.size(); }, 20000));
        QVERIFY(d->resourceVersionSelector());
        // The request is accepted without an error but has no effect on this run: the playlist
        // address and the bytes below still belong to the first variant.
        d->resourceVersionSelector()->setSelectedVersion(1);
        QVERIFY(QTest::qWaitFor([&] { return !d->isRunning(); }, 20000));
        QVERIFY2(!d->info().hasError(), qPrintable(errorToText(d->lastError())));
        QCOMPARE(d->info().resumeData.value("mediaPlaylistUrl").toUrl(), server.url("/v1/media.m3u8"));
        QCOMPARE(output(), server.whole());
        QCOMPARE(server.fullFetches("/v2/media.m3u8"), 0);
    }

    // The engine hands over a web download that already wrote the playlist into the folder.
    void sourceDownloadFinishedIntoAFolder()
    {
        HlsStreamServer server(4);
        AbstractDownloadPersistentInfo web;
        web.moduleUid = "downloadsweb";
        web.source.url = server.url("/v1/media.m3u8");
        web.destination = {DdtFolder, m_dir.path(), {}};
        AbstractError error;
        QSharedPointer<AbstractDownload> source(
            m_factory->createDownload(true, web, &error, "downloadsweb", 0, nullptr).release(), &QObject::deleteLater);
        source->doCommand(AdcStart);
        // The wait looks for a result instead of a stopped download, and the next check then rules
        // out that the result was an error.
        QVERIFY(QTest::qWaitFor([&] { return source->info().isFinished() || source->info().hasError(); }, 20000));
        QVERIFY(source->info().isFinished());
        AbstractDownloadPersistentInfo info;
        info.destination = {DdtFolder, m_dir.path(), {}};
        auto d = make(info);
        // The record in `info` has a folder only; the address has to come from the source.
        QVERIFY(d->setupBySourceDownload(source));
        QVERIFY(runToEnd(*d));
        QVERIFY2(d->info().isFinished(), qPrintable(errorToText(d->lastError())));
        QCOMPARE(readFile(m_dir.filePath(d->info().files.first().path)), server.whole());
        // The web download's fetch is the only one. The playlist is taken from what it already
        // loaded, not asked for again.
        QCOMPARE(server.fullFetches("/v1/media.m3u8"), 1);
    }

    // The engine hands over its queried web download into the user's folder: the playlist is read
    // from memory, and the folder, still the record's, holds only the video.
    void queriedSourceLeavesOnlyTheVideo()
    {
        HlsStreamServer server(4);
        AbstractDownloadPersistentInfo web;
        web.moduleUid = "downloadsweb";
        web.source.url = server.url("/v1/media.m3u8");
        web.destination = {DdtFolder, m_dir.path(), {}};
        AbstractError error;
        QSharedPointer<AbstractDownload> source(
            m_factory->createDownload(true, web, &error, "downloadsweb", 0, nullptr).release(), &QObject::deleteLater);
        source->doCommand(AdcQueryInfo);
        QVERIFY(QTest::qWaitFor([&] { return !source->isRunning(); }, 20000));
        // The query has read the playlist but not completed the download, which is the state in
        // which its text is only held in memory.
        QVERIFY2(!source->info().isFinished() && !source->info().hasError(), qPrintable(errorToText(source->lastError())));
        AbstractDownloadPersistentInfo info;
        info.destination = {DdtFolder, m_dir.path(), {}};
        auto d = make(info);
        QVERIFY(d->setupBySourceDownload(source));
        QVERIFY(runToEnd(*d));
        QVERIFY2(d->info().isFinished(), qPrintable(errorToText(d->lastError())));
        QCOMPARE(d->info().destination.type, int(DdtFolder));
        QCOMPARE(d->info().destination.path, m_dir.path());
        // Hidden files are listed too, so a temporary copy of the playlist with a dot in front of
        // its name would be noticed.
        QCOMPARE(QDir(m_dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{d->info().files.first().path});
        QCOMPARE(readFile(m_dir.filePath(d->info().files.first().path)), server.whole());
    }

    void sourceAndKindMistakes()
    {
        // A local playlist is read without a child download, so the failure has to show while the
        // factory's list is still empty.
        auto local = make(record(QUrl::fromLocalFile("/tmp/a.m3u8")));
        QVERIFY(runToEnd(*local));
        QCOMPARE(local->lastError().source, std::string("m3ustreamdownload,1650"));
        QVERIFY(m_factory->created.isEmpty());

        // A master's variant that is itself a master.
        HlsStreamServer server(2);
        // The outer master's only variant is the server's own master. The download expects a media
        // playlist one level down and must not follow a second level.
        server.www.serveFile("/outer.m3u8", "#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=1\nmaster.m3u8\n");
        auto swapped = make(record(server.url("/outer.m3u8")));
        QVERIFY(runToEnd(*swapped));
        QCOMPARE(swapped->lastError().source, std::string("m3ustreamdownload,733"));

        // Command 3 ends a run with the stop error; the next start clears it and finishes.
        HlsStreamServer slow(4, 5);
        auto stopped = make(record(slow.url("/v1/media.m3u8")));
        stopped->doCommand(AdcStart);
        // Waits for counted bytes, so the stop has something to keep and the later start something
        // to resume.
        QVERIFY(QTest::qWaitFor([&] { return segmentsTotal(stopped->info()) > 0; }, 20000));
        QVERIFY(runToEnd(*stopped, AdcStop));
        QCOMPARE(stopped->lastError().code, 4);
        QCOMPARE(stopped->lastError().source, std::string("m3ustreamdownload,378"));
        // The same object is started again. The comparison with whole() shows that it went on from
        // the kept bytes without a gap or a repeat.
        QVERIFY(runToEnd(*stopped));
        QVERIFY(!stopped->info().hasError());
        QCOMPARE(output(), slow.whole());
    }
};

// Unlike the GUILESS variant this creates a GUI or widgets application when those Qt modules are
// linked, so such a build needs a usable platform plugin even without a screen.
QTEST_MAIN(TestM3UStreamDownload)
#include "tst_m3ustreamdownload.moc"
