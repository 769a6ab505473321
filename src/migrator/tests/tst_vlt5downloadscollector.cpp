/*
 * Checks how Vlt5DownloadsCollector turns old download, request, video, batch and torrent records
 * into new download records. Before each test, init() prepares a temporary home, an empty
 * Vlt5Data, an id counter, an empty set of known torrents and a clear error. A test then fills
 * m_source, runs collect(), and looks at the returned collection together with m_error, which the
 * collector sets when it has to drop something. The section arithmetic is tested apart from this,
 * through a static method that needs no source.
 */
#include <QtTest>

#include <QCryptographicHash>

#include "vlt5data.h"
#include "vlt5downloadscollector.h"

namespace {

// Builds the plain web download that the tests start from; other kinds are made by changing type
// afterwards. The URL ends in the file name, so records with different names also get different
// URLs, which the batch test relies on. A size of -1 means the length is unknown.
DownloadInfo vlt5Web(int state, const QString& path, qint64 size = 3000)
{
    DownloadInfo info;
    info.type = 0;
    info.state = state;
    info.url = QUrl(QStringLiteral("http://127.0.0.1/") + QFileInfo(path).fileName());
    info.filePath = path;
    info.contentLength = ContentLength(size);
    return info;
}

// Searches by new id, not by the old one. The pointer refers into the collection passed in, so
// that collection must outlive it. Null means the id is absent, and callers check for it before
// they read through the pointer.
const AbstractDownloadPersistentInfo* vlt6ById(const Vlt6DownloadsCollection& c, qint64 id)
{
    for (const auto& d : c.downloads)
        if (d.first == id)
            return &d.second;
    return nullptr;
}

} // namespace

// Old records in a Vlt5Data filled by the test become new download records.
class TstVlt5DownloadsCollector : public QObject
{
    Q_OBJECT
private:
    std::unique_ptr<QTemporaryDir> m_home;
    std::unique_ptr<Vlt5Data> m_source;
    // Source of the new ids, shared with the collector. Records take their id from here and do not
    // keep the old one.
    QSharedPointer<std::atomic<qint64>> m_next;
    // Guids of torrents that count as already present, in lower case.
    QSet<QString> m_torrents;
    // Handed to the collector and read after collect(); code 0 means nothing went wrong.
    AbstractError m_error;

    // Builds a new collector for each call from the current fixture state, so a test must finish
    // filling m_source and m_torrents first.
    Vlt6DownloadsCollection collect()
    {
        Vlt5DownloadsCollector collector(*m_source, m_next, m_torrents, m_error);
        return collector.collect();
    }

private slots:
    void init()
    {
        m_home = std::make_unique<QTemporaryDir>();
        // Must come before Vlt5Data is created: the check below expects it to find no old
        // database, and that depends on looking in the empty temporary home.
        qputenv("XDG_DATA_HOME", QFile::encodeName(m_home->path()));
        m_source = std::make_unique<Vlt5Data>();
        QVERIFY(m_source->databaseMissing);
        // The video test needs this table: its records carry only format codes such as 137, yet it
        // expects a height of 1080 in the result.
        m_source->streamFormatInfos =
                QSharedPointer<QHash<QString, StreamFormatInfo>>::create(streamFormatInfoByCode());
        // Starting at 100 keeps new ids apart from the small old ids used in the tests, so a
        // mix-up of the two shows.
        m_next = QSharedPointer<std::atomic<qint64>>::create(100);
        m_torrents.clear();
        m_error = AbstractError();
    }

    // The first column is a flat list of pairs, old offset then old length. Each expected section
    // holds its start, its full length and the bytes already present, which is the old length. A
    // section reaches to the next offset and the last one to the file size.
    void sections_data()
    {
        using S = QList<AbstractDownloadFileSection>;
        QTest::addColumn<QList<qint64>>("offsetsAndLengths");
        QTest::addColumn<qint64>("size");
        QTest::addColumn<S>("expected");
        // Sorted by offset this gives 0, 1000 and 2000. The lengths are 1000 - 0, 2000 - 1000 and
        // 3000 - 2000, while 20, 30 and 10 stay with their own offsets.
        QTest::newRow("three unsorted") << QList<qint64>{2000, 10, 0, 20, 1000, 30} << qint64(3000)
                                        << S{{0, 1000, 20}, {1000, 1000, 30}, {2000, 1000, 10}};
        // Unknown size: the last section stays unknown, never negative.
        QTest::newRow("two, size unknown") << QList<qint64>{0, 5, 500, 7} << qint64(-1) << S{{0, 500, 5}, {500, -1, 7}};
        QTest::newRow("one") << QList<qint64>{0, 40} << qint64(3000) << S{{0, 3000, 40}};
        QTest::newRow("one, size unknown") << QList<qint64>{0, 40} << qint64(-1) << S{{0, -1, 40}};
        // With no old sections, a known size still gives one section over the whole file with
        // nothing downloaded; without a size the list stays empty.
        QTest::newRow("none") << QList<qint64>{} << qint64(3000) << S{{0, 3000, 0}};
        QTest::newRow("none, size unknown") << QList<qint64>{} << qint64(-1) << S{};
    }

    void sections()
    {
        QFETCH(QList<qint64>, offsetsAndLengths);
        QFETCH(qint64, size);
        QFETCH(QList<AbstractDownloadFileSection>, expected);
        QList<HttpSection> old;
        // Takes two numbers at a time; the i + 1 bound keeps the second read inside the list.
        for (qsizetype i = 0; i + 1 < offsetsAndLengths.size(); i += 2) {
            HttpSection s;
            s.offset = offsetsAndLengths[i];
            s.length = offsetsAndLengths[i + 1];
            old.append(s);
        }
        QCOMPARE(Vlt5DownloadsCollector::sections(old, size), expected);
    }

    // In these rows the old state alone decides the low flag bits: 0 gives 0xF, 1 gives 0x9 and 2
    // gives 0xD, with 0xC00 added each time. Priority depends on the state too: an old 3 becomes
    // 20 in the row with state 2, but 10 in the finished row.
    void commonFieldsAndPaths_data()
    {
        QTest::addColumn<int>("state");
        QTest::addColumn<int>("priority");
        QTest::addColumn<QString>("path");
        QTest::addColumn<quint64>("flags");
        QTest::addColumn<int>("newPriority");
        QTest::addColumn<int>("destinationType");
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("fileName");
        QTest::newRow("finished") << 0 << 3 << "/dl/file.zip" << quint64(0xF | 0xC00) << 10 << 1 << "/dl" << "file.zip";
        QTest::newRow("running, low") << 1 << 1 << "/dl/sub/a.bin" << quint64(0x9 | 0xC00) << 9 << 1 << "/dl/sub"
                                      << "a.bin";
        // The folder of a file directly under the root must stay "/" and not become empty.
        QTest::newRow("high, at root") << 2 << 3 << "/file.zip" << quint64(0xD | 0xC00) << 20 << 1 << "/" << "file.zip";
        // An old priority outside the expected values, here 7, falls back to 10.
        QTest::newRow("other priority") << 2 << 7 << "/x/y" << quint64(0xD | 0xC00) << 10 << 1 << "/x" << "y";
        // No absolute folder: the destination keeps its default.
        QTest::newRow("bare name") << 2 << 2 << "file.zip" << quint64(0xD | 0xC00) << 10 << 0 << "" << "file.zip";
        // Without a forward slash this is not an absolute path here, so the whole text is treated
        // as a name. The colon and the backslash after it together leave one underscore.
        QTest::newRow("windows path") << 2 << 2 << "C:\\dl\\f.zip" << quint64(0xD | 0xC00) << 10 << 0 << ""
                                      << "C_dl_f.zip";
        // Kept as it is, the name ".." would point out of /dl, so it is replaced by "_".
        QTest::newRow("dot-dot name") << 2 << 2 << "/dl/.." << quint64(0xD | 0xC00) << 10 << 1 << "/dl" << "_";
    }

    void commonFieldsAndPaths()
    {
        QFETCH(int, state);
        QFETCH(int, priority);
        QFETCH(QString, path);
        QFETCH(quint64, flags);
        QFETCH(int, newPriority);
        QFETCH(int, destinationType);
        QFETCH(QString, folder);
        QFETCH(QString, fileName);
        DownloadInfo old = vlt5Web(state, path);
        old.priority = priority;
        old.hadFilesEver = true;
        m_source->downloadInfos.insert(1, old);
        const auto c = collect();
        QCOMPARE(c.downloads.size(), 1);
        const auto& info = c.downloads.first().second;
        // The only record gets the first value of the counter, and its order equals its id.
        QCOMPARE(c.downloads.first().first, 100);
        QCOMPARE(info.order, 100);
        QCOMPARE(info.moduleUid, QStringLiteral("downloadsweb"));
        QCOMPARE(info.flags, flags);
        QCOMPARE(info.priority, newPriority);
        QCOMPARE(info.destination.type, destinationType);
        QCOMPARE(info.destination.path, folder);
        QCOMPARE(info.files.size(), 1);
        QCOMPARE(info.files.first().path, fileName);
        QCOMPARE(info.files.first().size, 3000);
        // The path was just found equal to fileName, so this also proves that the stored name
        // cannot lead into another folder.
        QVERIFY(!fileName.contains(QLatin1Char('/')));
        QCOMPARE(m_error.code, 0);
    }

    // Downloads and info requests number their rows separately, so old id 1 can exist in both. The
    // result therefore keeps one map from old to new ids per table, and neither record may replace
    // the other.
    void idInBothTablesImportsBoth()
    {
        m_source->downloadInfos.insert(1, vlt5Web(0, "/dl/file.zip"));
        DownloadInfo request = vlt5Web(0, QString());
        request.url = QUrl(QStringLiteral("http://127.0.0.1/request"));
        m_source->infoRequests.insert(1, request);
        const auto c = collect();
        QCOMPARE(c.downloads.size(), 2);
        const auto* download = vlt6ById(c, c.downloadIds.value(1));
        const auto* info = vlt6ById(c, c.infoRequestIds.value(1));
        // Guards the reads below: an old id without a mapping yields a default 0, which no record
        // has, and the lookup then returns null.
        QVERIFY(download && info && download != info);
        QCOMPARE(download->moduleUid, QStringLiteral("downloadsweb"));
        QCOMPARE(download->flags, quint64(0xF | 0xC00));
        // An info request gets no module uid, and its flags lack the 0xC00 that a download has.
        QVERIFY(info->moduleUid.isEmpty());
        QCOMPARE(info->flags, quint64(0xC));
        QCOMPARE(info->source.url, request.url);
    }

    // A video is spread over several old rows: the visible download, one hidden download per
    // stream, and a request that ties them together by id. They become a parent record followed by
    // two child records.
    void videoWithTwoStreams()
    {
        DownloadInfo video = vlt5Web(2, "/dl/clip.mp4", -1);
        video.type = 3;
        video.tags = {4};
        m_source->downloadInfos.insert(1, video);
        DownloadInfo v = vlt5Web(2, "/dl/clip.video.mp4", 1000);
        v.hidden = true;
        v.hadFilesEver = true;
        DownloadInfo a = vlt5Web(2, "/dl/clip.audio.m4a", 300);
        a.hidden = true;
        a.hadFilesEver = true;
        m_source->downloadInfos.insert(2, v);
        m_source->downloadInfos.insert(3, a);
        VideoInfoRequest request;
        request.type = 0;
        // These ids are keys of downloadInfos, where the two hidden streams were stored; the
        // request itself is stored under the id of the visible download.
        request.videoId = 2;
        request.audioId = 3;
        request.videoFormat = QStringLiteral("137");
        request.audioFormat = QStringLiteral("140");
        m_source->videoInfoRequests.insert(1, request);
        const auto c = collect();
        QCOMPARE(c.downloads.size(), 3);
        const auto& parent = c.downloads.first().second;
        QCOMPARE(parent.moduleUid, QStringLiteral("downloadsvideo"));
        QCOMPARE(parent.rarelySet->childrenDownloadsIds.size(), 2);
        QCOMPARE(parent.resumeData.value("childDownloadsCount").toInt(), 2);
        // The batch's expected 0xC08F contains the same bit, and the flags expected for plain
        // downloads do not.
        QVERIFY(parent.flags & 0x8000);
        QCOMPARE(parent.files.size(), 1);
        QCOMPARE(parent.files.first().originType, 2);
        // The video's own length is unknown, so the size is the sum of its streams: 1000 + 300.
        QCOMPARE(parent.files.first().size, 1300);
        QCOMPARE(parent.files.first().flags, 0);
        QVERIFY(parent.files.first().sections.isEmpty());
        QCOMPARE(parent.files.first().details->type, 2);
        QCOMPARE(parent.files.first().details->format, QStringLiteral("mp4"));
        QCOMPARE(parent.files.first().details->height, 1080);
        // Children must point to the parent's new id, not to the old id 1.
        for (int i = 1; i < 3; ++i)
            QCOMPARE(c.downloads[i].second.parentDownloadId, c.downloads.first().first);
        // Only the visible video carries a tag, so the hidden streams must not add entries.
        QCOMPARE(c.oldTags.size(), 1);
    }

    // The request names stream 42, which no download has. The video is then left out as a whole,
    // parent included, and this is not reported as an error, unlike the missing child of a batch.
    void videoWithAMissingStreamAddsNothing()
    {
        DownloadInfo video = vlt5Web(2, "/dl/clip.mp4");
        video.type = 3;
        m_source->downloadInfos.insert(1, video);
        VideoInfoRequest request;
        request.type = 0;
        request.videoId = 42;
        m_source->videoInfoRequests.insert(1, request);
        QVERIFY(collect().downloads.isEmpty());
        QCOMPARE(m_error.code, 0);
    }

    // A batch becomes a parent record whose guid is computed from its children, so both the set of
    // children and their order matter. The name contains ".." and slashes to show that it cannot
    // move the folder away from /dl.
    void batchGuidIsTheMd5OfItsChildrensUrls()
    {
        for (qint64 id : {1, 2}) {
            DownloadInfo d = vlt5Web(0, QStringLiteral("/dl/f%1.bin").arg(id));
            d.batchDownloadId = 9;
            // The children get tags 3 and 4, which must come out together in a single entry.
            d.tags = {int(id) + 2};
            m_source->downloadInfos.insert(id, d);
        }
        m_source->batchDownloadInfos.insert(9, {QStringLiteral("../My/Batch"), QStringLiteral("/dl"), QString(),
                                                QStringLiteral("https://127.0.0.1/page"), QDateTime(), 0});
        m_source->batchChildren.insert(9, {{Vlt5BatchChild::Downloads, 1}, {Vlt5BatchChild::Downloads, 2}});
        const auto c = collect();
        QCOMPARE(c.downloads.size(), 3);
        const auto& batch = c.downloads.first().second;
        QCOMPARE(batch.moduleUid, QStringLiteral("downloadsgroup"));
        QCOMPARE(batch.flags, quint64(0xC08F));
        // The expected name comes from the sanitizer itself, so this comparison alone would not
        // show that the folder stays below /dl; the next two checks do.
        QCOMPARE(batch.destination.path, QStringLiteral("/dl/") + sanitizeBatchName());
        // One component below the batch's folder, nothing that climbs out.
        QCOMPARE(QDir::cleanPath(batch.destination.path), batch.destination.path);
        QCOMPARE(QFileInfo(batch.destination.path).path(), QStringLiteral("/dl"));
        QCOMPARE(batch.source.webPageUrl, QUrl(QStringLiteral("https://127.0.0.1/page")));
        // The hash runs over the encoded URLs one after another with nothing between them: first
        // the one ending in f1.bin, then the one ending in f2.bin.
        QCryptographicHash md5(QCryptographicHash::Md5);
        for (int i = 1; i < 3; ++i) {
            QCOMPARE(c.downloads[i].second.parentDownloadId, c.downloads.first().first);
            md5.addData(c.downloads[i].second.source.url.toEncoded());
        }
        QCOMPARE(batch.rarelySet->guid.guid, QString::fromLatin1(md5.result().toHex()));
        QCOMPARE(batch.rarelySet->guid.guidType, 2);
        QCOMPARE(c.oldTags.first().second, (QList<qint32>{3, 4}));
    }

    // All three cases share the same error code and category, so the source text is what tells
    // which check reported the problem.
    void errorsLeaveTheirItemOut_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("source");
        QTest::newRow("unknown type") << "type" << "dataimportmanagerfromvlt5tovlt6,181";
        QTest::newRow("empty batch") << "batch" << "dataimportmanagerfromvlt5tovlt6,530";
        QTest::newRow("missing child") << "child" << "dataimportmanagerfromvlt5tovlt6,166";
    }

    // Each case puts one bad item next to a good download. The error must be reported, but
    // collecting has to go on, so old id 1 is still imported.
    void errorsLeaveTheirItemOut()
    {
        QFETCH(QString, kind);
        QFETCH(QString, source);
        m_source->downloadInfos.insert(1, vlt5Web(0, "/dl/ok.bin"));
        if (kind == "type") {
            DownloadInfo bad = vlt5Web(0, "/dl/bad.bin");
            bad.type = 2;
            m_source->downloadInfos.insert(2, bad);
        } else {
            m_source->batchDownloadInfos.insert(9, {QStringLiteral("b"), QStringLiteral("/dl")});
            // The batch does have a child here, but it refers to info request 77, which was never
            // added. In the "batch" case there is no child list at all.
            if (kind == "child")
                m_source->batchChildren.insert(9, {{Vlt5BatchChild::InfoRequests, 77}});
        }
        const auto c = collect();
        QCOMPARE(m_error.code, 2);
        QCOMPARE(QString::fromStdString(m_error.category), QStringLiteral("GenericError"));
        QCOMPARE(QString::fromStdString(m_error.source), source);
        QVERIFY(c.downloadIds.contains(1));
    }

    // Four old torrents take four paths: 1 is complete, 2 has priorities that do not fit its
    // files, 3 has data that cannot be parsed, and 4 is already known.
    void torrents()
    {
        // d4:info{length 3, name a.bin, piece length 16384, pieces 20 bytes}
        const QByteArray torrent = "d4:infod6:lengthi3e4:name5:a.bin12:piece lengthi16384e6:pieces20:"
                                   + QByteArray(20, 'x') + "ee";
        for (qint64 id : {1, 2, 3, 4}) {
            DownloadInfo d = vlt5Web(2, "/dl/t");
            d.type = 1;
            d.torrentInfo.hash = QStringLiteral("HASH%1").arg(id);
            m_source->downloadInfos.insert(id, d);
        }
        TorrentRecord good;
        good.torrent = torrent;
        good.filePriorities = {3};
        m_source->torrents.insert("HASH1", good);
        TorrentRecord mismatch = good;
        // Two priorities for a torrent with a single file cannot be matched up, so this item is
        // left out.
        mismatch.filePriorities = {1, 3};
        m_source->torrents.insert("HASH2", mismatch);
        TorrentRecord garbage;
        garbage.torrent = "d4:info";
        garbage.resumeData = "not bencoded";
        m_source->torrents.insert("HASH3", garbage);
        // The old record says HASH4, so the match must not depend on letter case.
        m_torrents.insert("hash4");
        const auto c = collect();
        QCOMPARE(QString::fromStdString(m_error.source), QStringLiteral("dataimportmanagerfromvlt5tovlt6,341"));
        QVERIFY(!c.downloadIds.contains(2));
        QVERIFY(!c.downloadIds.contains(4));
        const auto* filled = vlt6ById(c, c.downloadIds.value(1));
        QVERIFY(filled);
        QCOMPARE(filled->moduleUid, QStringLiteral("downloadstorrent"));
        QCOMPARE(filled->files.size(), 1);
        // File priorities are converted as well: the old 3 becomes 20.
        QCOMPARE(filled->files.first().priority, 20);
        QCOMPARE(filled->files.first().size, 3);
        // Unreadable torrent data does not cost the user the download: the record is still made,
        // only without a file list.
        const auto* unparsed = vlt6ById(c, c.downloadIds.value(3));
        QVERIFY(unparsed);
        QVERIFY(unparsed->files.isEmpty());
    }

private:
    static QString sanitizeBatchName();
};

#include "qt/misc/sanitizefilename.h"
// The literal must stay the same as the name given to the batch in the batch test, or the expected
// folder no longer matches.
QString TstVlt5DownloadsCollector::sanitizeBatchName() { return sanitizeFileName(QStringLiteral("../My/Batch"), false); }

QTEST_MAIN(TstVlt5DownloadsCollector)
#include "tst_vlt5downloadscollector.moc"
