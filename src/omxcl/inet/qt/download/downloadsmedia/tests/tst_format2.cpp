/*
 * Tests how MsFormat2 turns JSON into records and what it reports for bad input. Most cases read
 * fixture files from the folder named by VLT_MEDIA_FIXTURES, the others build their JSON in place.
 * Failures are told apart by the error's source text, such as "format2_tools,185", so a change of
 * those numbers in the reader has to be followed here and in the fixture names.
 */
#include <QDir>
#include <QJsonArray>
#include <QRegularExpression>
#include <QTest>

#include "mediafixtures.h"
#include "testlogcapture.h"

class tst_Format2 : public QObject
{
    Q_OBJECT

private slots:
    void documentFailures_data();
    void documentFailures();
    void subtitleTrackFailures_data();
    void subtitleTrackFailures();
    void coercions();
    void brokenTracksAreSkippedWithAWarning();
    void unwrap_data();
    void unwrap();
    void previewsAndProtocol();
    void hostileDocuments();
};

// One fixture per source line of a document failure; its name holds the line.
void tst_Format2::documentFailures_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("source");
    const QStringList files =
        QDir(qEnvironmentVariable("VLT_MEDIA_FIXTURES")).entryList({"f2_fail_*.json"}, QDir::Files, QDir::Name);
    // A wrong or empty folder would give no rows and test nothing, so a minimum number of fixtures
    // is required.
    QVERIFY(files.size() >= 12);
    static const QRegularExpression line(QStringLiteral("^f2_fail_(\\d+)_"));
    // A file named f2_fail_77_x.json, for instance, gives a row that expects the source
    // "format2_tools,77".
    for (const QString& f : files)
        QTest::newRow(qPrintable(f)) << f << "format2_tools," + line.match(f).captured(1);
}

void tst_Format2::documentFailures()
{
    QFETCH(QString, file);
    QFETCH(QString, source);
    AbstractError error;
    mediafixtures::parse(file, error);
    QCOMPARE(error.code, 7);
    QCOMPARE(error.category, std::string("GenericError"));
    QCOMPARE(QString::fromStdString(error.source), source);
    // Document failures are told by code and source alone.
    QVERIFY(error.description.empty());
}

void tst_Format2::subtitleTrackFailures_data()
{
    QTest::addColumn<QByteArray>("files");
    QTest::addColumn<QString>("source");
    // The number that opens a row's name is the one in its expected source. Each bad row spoils
    // one thing: no ext, no url, no files at all, or an empty name.
    QTest::newRow("161 no ext") << QByteArray(R"([{"url":"u","name":"n"}])") << "format2_tools,161";
    QTest::newRow("162 ext, no url") << QByteArray(R"([{"ext":"vtt","name":"n"}])") << "format2_tools,162";
    QTest::newRow("185 no file") << QByteArray("[]") << "format2_tools,185";
    QTest::newRow("210 no name") << QByteArray(R"([{"ext":"vtt","url":"u","name":""}])") << "format2_tools,210";
    QTest::newRow("good") << QByteArray(R"([{"ext":"vtt","url":"u","name":"n"}])") << "";
}

void tst_Format2::subtitleTrackFailures()
{
    QFETCH(QByteArray, files);
    QFETCH(QString, source);
    AbstractError error;
    const auto track = MsFormat2::subtitlesInfoFromJson("en", QJsonDocument::fromJson(files).array(), error);
    QCOMPARE(QString::fromStdString(error.source), source);
    // The good row has an empty source and so expects code 0; the others expect 7.
    QCOMPARE(error.code, source.isEmpty() ? 0 : 7);
    // The language is filled in even when the track fails.
    QCOMPARE(track.language, "en");
}

void tst_Format2::coercions()
{
    // Starts with an old error to show that a successful read clears it.
    AbstractError error(9, "X", "stale");
    const auto result = mediafixtures::parse("f2_ok_coercions.json", error);
    QCOMPARE(error.code, 0);
    QVERIFY(error.source.empty());
    QCOMPARE(result.type, MsFormat2::ParseResult::Video);
    const auto& v = result.video;
    QCOMPARE(v.duration, 0);
    QCOMPARE(v.age_limit, 18);
    QVERIFY(v.thumbnails.isEmpty());
    QCOMPARE(v.formats.size(), 5);
    // Formats and fragments are checked by position, so their order in the fixture matters.
    const auto& f = v.formats;
    QCOMPARE(f[0].format_id, 0);
    QCOMPARE(f[0].filesize, 1234);
    QCOMPARE(f[0].preference, 0);
    QCOMPARE(f[0].height, 0);
    QCOMPARE(f[0].tbr, 0.0);
    QCOMPARE(f[0].language_preference, -1);
    QCOMPARE(f[1].format_id, 137);
    QCOMPARE(f[1].filesize, -1);
    QCOMPARE(f[1].preference, -1);
    QCOMPARE(f[1].height, 0);
    QCOMPARE(f[2].filesize, 0);
    QCOMPARE(f[2].fragments.size(), 3);
    QCOMPARE(f[2].fragments[0].path, "p");
    // An empty and a null QString compare equal, so this does not tell an empty path from an
    // absent one.
    QCOMPARE(f[2].fragments[1].path, QString());
    QCOMPARE(f[2].fragments[2].url, "f");
    QCOMPARE(f[3].filesize, -1);
    QCOMPARE(f[3].http_headers.value("User-Agent").toString(), "x");
    QCOMPARE(f[3].http_headers.value("N").toInt(), 1);
    QCOMPARE(f[4].url, QString());
    // A negative size is kept, not raised to 0 or -1.
    QCOMPARE(f[4].filesize, -7);
}

void tst_Format2::brokenTracksAreSkippedWithAWarning()
{
    // Has to exist before the parse, or the warnings would be logged before anything captures
    // them.
    TestLogCapture log;
    AbstractError error;
    const auto result = mediafixtures::parse("f2_ok_subtitles.json", error);
    // Skipped tracks do not fail the document: of three languages only "de" is left, and error
    // stays at 0.
    QCOMPARE(error.code, 0);
    QCOMPARE(result.video.subtitles.size(), 1);
    const auto& de = result.video.subtitles[0];
    QCOMPARE(de.language, "de");
    QCOMPARE(de.name, "Deutsch");
    QCOMPARE(de.files.size(), 2);
    QCOMPARE(de.files[0].protocol, QString());
    QCOMPARE(de.files[1].protocol, "m3u8_native");
    // The texts must match in full and in this order. Source 185 is the failure for a track
    // without files and 162 the one for a file without a url, as in subtitleTrackFailures_data.
    const QStringList expected{
        "[MsFormat2]: [subtitlesInfosFromJson]: WARNING: error parsing subtitles node (en). Skipping it. "
        "{ERROR: |CODE|: 7, |CATEGORY|: GenericError, |SOURCE|: format2_tools,185, |DESCRIPTION|: }",
        "[MsFormat2]: [subtitlesInfosFromJson]: WARNING: error parsing subtitles node (fr). Skipping it. "
        "{ERROR: |CODE|: 7, |CATEGORY|: GenericError, |SOURCE|: format2_tools,162, |DESCRIPTION|: }",
    };
    // Tries again for a while, as the lines may reach the capture late. The filter looks for plain
    // text, so the brackets are no pattern.
    QTRY_COMPARE(log.lines().filter("[MsFormat2]"), expected);
}

void tst_Format2::unwrap_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<bool>("unwrapSingleVideo");
    QTest::addColumn<int>("type");
    // Type 1 is a video and 2 a playlist. Only a sole entry that holds the media itself can be
    // unwrapped; a link stays a playlist even when unwrapping is asked for.
    QTest::newRow("single media, unwrapped") << "f2_ok_playlist_single_media.json" << true << 1;
    QTest::newRow("single media, kept") << "f2_ok_playlist_single_media.json" << false << 2;
    QTest::newRow("single link, unwrap asked") << "f2_ok_playlist_single_link.json" << true << 2;
    QTest::newRow("single link") << "f2_ok_playlist_single_link.json" << false << 2;
}

void tst_Format2::unwrap()
{
    QFETCH(QString, file);
    QFETCH(bool, unwrapSingleVideo);
    QFETCH(int, type);
    AbstractError error;
    const auto result = mediafixtures::parse(file, error, unwrapSingleVideo);
    QCOMPARE(error.code, 0);
    QCOMPARE(int(result.type), type);
    // The playlist keeps its entry even when the video has been unwrapped from it.
    QCOMPARE(result.playlist.entries.size(), 1);
    const auto& entry = result.playlist.entries[0];
    // The file name picks the checks, so a fixture with a link entry needs "link" in its name.
    if (file.contains("link")) {
        QCOMPARE(entry.type, qint32(MsFormat2::PlaylistEntry::Url));
        QCOMPARE(entry.url.url, "https://v.example/1");
        QCOMPARE(entry.url.duration, 12);
    } else {
        QCOMPARE(entry.type, qint32(MsFormat2::PlaylistEntry::Video));
        QCOMPARE(result.playlist.title, "P");
        // Unwrapping fills result.video from the entry; without it that record stays empty.
        if (type == 1) {
            QCOMPARE(result.video.title, "V");
            QCOMPARE(result.video.webpage_url, "https://v.example/1");
        } else {
            QVERIFY(result.video.title.isEmpty());
        }
    }
}

void tst_Format2::previewsAndProtocol()
{
    auto thumb = [](const char* url, int w, int h) {
        MsFormat2::ThumbnailInfo t;
        t.url = url;
        t.width = w;
        t.height = h;
        return t;
    };
    const auto previews = MsFormat2::previewsFromThumbnails({thumb("https://i.example/a.jpg", 640, 0),
                                                             thumb("relative.jpg", 10, 10),
                                                             thumb("data:image/png;base64,AA", 10, 10),
                                                             thumb("ftp://i.example/b.jpg", 1, 1),
                                                             thumb("file:///etc/passwd", 10, 10),
                                                             thumb("HTTPS://i.example/c.jpg", 2, 3)});
    // Two of six remain. The first has a height of 0, the relative one has no scheme, and data:
    // and file: are not accepted; ftp and the upper-case HTTPS are.
    QCOMPARE(previews.size(), 2);
    QCOMPARE(previews[0].url, QUrl("ftp://i.example/b.jpg"));
    QCOMPARE(previews[0].size, QSize(1, 1));
    QCOMPARE(previews[1].size, QSize(2, 3));
    // The protocol has to match exactly, letter case included.
    QVERIFY(MsFormat2::isM3u8NativeProtocol("m3u8_native"));
    QVERIFY(!MsFormat2::isM3u8NativeProtocol("M3U8_NATIVE"));
    QVERIFY(!MsFormat2::isM3u8NativeProtocol(""));
    const AbstractError e = MsFormat2::invalidParameterError("x,1", "d");
    QCOMPARE(e.code, 7);
    QCOMPARE(e.category, std::string("GenericError"));
    QCOMPARE(e.description, std::string("d"));
}

// Any JSON: deep nesting, huge arrays and non-object elements give a record or an error.
void tst_Format2::hostileDocuments()
{
    // One error object serves all three reads. The expected source goes from 289 to 77 and back to
    // 289, so a value left over from the read before would be noticed.
    AbstractError error;
    // The brackets are never closed, so the text is not valid JSON and documentOf passes on an
    // empty object.
    QByteArray deep = "{\"_type\":\"playlist\",\"entries\":[";
    for (int i = 0; i < 200; ++i)
        deep += "{\"_type\":\"playlist\",\"entries\":[";
    MsFormat2::parseResultFromJson(mediafixtures::documentOf(deep), error, true);
    QCOMPARE(QString::fromStdString(error.source), "format2_tools,289");

    QJsonArray formats;
    // Even positions hold an object with a url, odd ones a bare number.
    for (int i = 0; i < 100000; ++i)
        formats.append(i % 2 ? QJsonValue(i) : QJsonValue(QJsonObject{{"url", "u"}}));
    MsFormat2::videoInfoFromJson(QJsonObject{{"formats", formats}}, error);
    QCOMPARE(QString::fromStdString(error.source), "format2_tools,77");

    // This nesting is built from objects, so unlike the text above it reaches the reader whole:
    // 300 playlists around one media.
    QJsonObject nested{{"formats", QJsonArray{QJsonObject{{"url", "u"}}}}};
    for (int i = 0; i < 300; ++i)
        nested = QJsonObject{{"_type", "playlist"}, {"entries", QJsonArray{nested}}};
    // An entry that is a playlist is read as a media, which has no formats.
    const auto result = MsFormat2::parseResultFromJson(nested, error, true);
    QCOMPARE(QString::fromStdString(error.source), "format2_tools,289");
    // The type is already set when the entry fails, so a caller must look at the error before
    // using the result.
    QCOMPARE(result.type, MsFormat2::ParseResult::Playlist);
}

// Runs with a QCoreApplication and needs no display. The moc file is included below because the
// Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(tst_Format2)
#include "tst_format2.moc"
