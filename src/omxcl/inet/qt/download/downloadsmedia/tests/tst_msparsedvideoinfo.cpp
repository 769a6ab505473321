/*
 * Checks how JSON text is read into MsParsedVideoInfo and MsBatchVideoInfo, and how the former is
 * written back. The table-driven tests take a fixture name, load the text through
 * mediafixtures::read, hand it to omxJsonSerializeObject and compare first the verdict and then
 * the fields, flattened into strings. Fixture names carry the verdict as "_ok_" or "_fail_", and
 * the tests rely on that spelling. The other tests cover texts that are no object, a write
 * followed by a read, answers given to the wrong record, and a text cut short.
 */
#include <QDir>
#include <QTest>
#include <sstream>

#include "mediafixtures.h"
#include "msbatchvideoinfo.h"
#include "msparsedvideoinfo.h"
#include "update/qt/omxjsonserializeobject.h"

class tst_MsParsedVideoInfo : public QObject
{
    Q_OBJECT

private slots:
    void read_data();
    void read();
    void notAnObject_data();
    void notAnObject();
    void writesWhatItReads();
    void batch_data();
    void batch();
    void oneAnswerFitsOneReader();
};

// The fixture's name says whether the whole media reads.
void tst_MsParsedVideoInfo::read_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QStringList>("formats");
    // Expected formats are spelled as read() builds them: extension, width x height, content size.
    // The text "1280px" must come out as the number 1280.
    QTest::newRow("\"1280px\" as text") << "legacy_ok_width_text.json" << true << QStringList{"mp4 1280x720 0"};
    QTest::newRow("1280 as a number") << "legacy_fail_width_number.json" << false << QStringList{};
    // 5000000000 is above 4294967296, the 32-bit limit, so the size only survives in a 64-bit
    // field. The next row expects a number that large to fail as a width.
    QTest::newRow("64-bit size") << "legacy_ok_size_64bit.json" << true << QStringList{"mp4 1280x720 5000000000"};
    QTest::newRow("the same text as a width") << "legacy_fail_width_past_32bit.json" << false << QStringList{};
    QTest::newRow("subtitles null") << "legacy_ok_subtitles_null.json" << true << QStringList{"mp4 1280x720 0"};
    QTest::newRow("subtitles \"\"") << "legacy_ok_subtitles_empty_text.json" << true << QStringList{"mp4 1280x720 0"};
    QTest::newRow("subtitles missing") << "legacy_fail_subtitles_missing.json" << false << QStringList{};
    QTest::newRow("bare array") << "legacy_ok_items_bare_array.json" << true
                                << QStringList{"mp4 1280x720 0", "webm 1280x720 0"};
    QTest::newRow("item array") << "legacy_ok_items_array.json" << true
                                << QStringList{"mp4 1280x720 0", "webm 1280x720 0"};
    QTest::newRow("one item") << "legacy_ok_items_single.json" << true << QStringList{"flv 1280x720 0"};
    QTest::newRow("empty object") << "legacy_ok_items_empty_object.json" << true << QStringList{};
    // One incomplete format fails the whole media; it is not dropped from the list with the others
    // kept.
    QTest::newRow("one format without audioTag") << "legacy_fail_one_without_audio_tag.json" << false << QStringList{};
}

void tst_MsParsedVideoInfo::read()
{
    QFETCH(QString, file);
    QFETCH(bool, ok);
    QFETCH(QStringList, formats);
    // Keeps the table and the fixture names in step: a row whose flag contradicts its file name
    // fails here, before anything is parsed.
    QCOMPARE(file.contains("_ok_"), ok);
    MsParsedVideoInfo info;
    QCOMPARE(omxJsonSerializeObject(info, mediafixtures::read(file).toStdString()), ok);
    // After a failed read the fields are not checked, so the empty format lists of the failing
    // rows are never compared.
    if (!ok)
        return;
    QCOMPARE(info.title, std::string("T"));
    // Null and empty-text subtitles both have to end up as an empty list.
    QVERIFY(info.subtitles.items.empty());
    QStringList got;
    for (const MsVideoFormatInfo& f : info.urlsList.items)
        got << QStringLiteral("%1 %2x%3 %4")
                   .arg(QString::fromStdString(f.fileExt))
                   .arg(f.videoWidth)
                   .arg(f.videoHeight)
                   .arg(f.videoContentSize);
    QCOMPARE(got, formats);
}

void tst_MsParsedVideoInfo::notAnObject_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::newRow("array") << QByteArray("[1,2]");
    QTest::newRow("string") << QByteArray("\"x\"");
    QTest::newRow("null") << QByteArray("null");
    QTest::newRow("not json") << QByteArray("{\"title\":");
    // 100000 brackets that are never closed: the reader has to return false here, not run out of
    // stack by descending one call per level.
    QTest::newRow("deep") << QByteArray(100000, '[');
}

void tst_MsParsedVideoInfo::notAnObject()
{
    QFETCH(QByteArray, text);
    MsParsedVideoInfo info;
    QVERIFY(!omxJsonSerializeObject(info, text.toStdString()));
}

void tst_MsParsedVideoInfo::writesWhatItReads()
{
    MsParsedVideoInfo info;
    QVERIFY(omxJsonSerializeObject(info, mediafixtures::read("legacy_ok_items_array.json").toStdString()));
    info.subtitles.items.push_back({});
    info.subtitles.items.back().languageCode = "en";
    // A negative size shows that the sign survives both writing and reading.
    info.urlsList.items[0].videoContentSize = -42;
    std::ostringstream out;
    QVERIFY(omxJsonSerializeObject(info, out, 0));
    // Reading into a fresh object means that every value compared below came from the written
    // text.
    MsParsedVideoInfo again;
    QVERIFY(omxJsonSerializeObject(again, out.str()));
    QCOMPARE(again.urlsList.items.size(), std::size_t(2));
    QCOMPARE(again.urlsList.items[0].videoContentSize, -42);
    QCOMPARE(again.subtitles.items.size(), std::size_t(1));
    QCOMPARE(again.subtitles.items[0].languageCode, std::string("en"));
}

// A batch page: the fixture's name says whether it reads; an empty "url_more"
// is the last page.
void tst_MsParsedVideoInfo::batch_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QStringList>("videos");
    QTest::addColumn<QString>("more");
    // Expected videos are id, title, duration, views and upload time joined by blanks. The
    // separators stay when fields are empty, so a video with only "2" and "Two" becomes "2 Two"
    // followed by three blanks.
    QTest::newRow("two videos, any order, extra keys")
        << "batch_ok_two_videos.json" << QStringList{"1 One 61 12 2026-01-02", "2 Two   "}
        << "https://site.example/list?page=2";
    QTest::newRow("last page") << "batch_ok_last_page.json" << QStringList{"1 One 61 12 2026-01-02"} << "";
    QTest::newRow("no videos") << "batch_ok_no_videos.json" << QStringList{} << "";
    QTest::newRow("url_more missing") << "batch_fail_no_url_more.json" << QStringList{} << "";
    QTest::newRow("channel as array") << "batch_fail_channel_array.json" << QStringList{} << "";
    QTest::newRow("channel as text") << "batch_fail_channel_text.json" << QStringList{} << "";
    QTest::newRow("views as a number") << "batch_fail_views_number.json" << QStringList{} << "";
}

void tst_MsParsedVideoInfo::batch()
{
    QFETCH(QString, file);
    QFETCH(QStringList, videos);
    QFETCH(QString, more);
    const bool ok = file.contains("_ok_");
    const QByteArray text = mediafixtures::read(file);
    // Without this, a fixture that could not be loaded would let a "_fail_" row pass, since empty
    // text does not read either.
    QVERIFY(!text.isEmpty());
    MsBatchVideoInfo page;
    QCOMPARE(omxJsonSerializeObject(page, text.toStdString()), ok);
    if (!ok)
        return;
    QCOMPARE(page.channel_info.name, std::string("Chan"));
    QCOMPARE(page.channel_info.icon_url, std::string("https://site.example/c.png"));
    QStringList got;
    for (const MsVideoInfo& v : page.videos.items)
        got << QString::fromStdString(v.video_id + " " + v.title + " " + v.duration + " " + v.views + " "
                                      + v.upload_time);
    QCOMPARE(got, videos);
    QCOMPARE(QString::fromStdString(page.url_more), more);
    // The row without videos is a successful read too, so the first element may only be touched
    // when there is one.
    if (!page.videos.items.empty())
        QCOMPARE(page.videos.items[0].video_url, std::string("https://site.example/v/1"));
}

// The page parsers try each answer on both records: a media answer is never a
// page and a page never a media, and hostile texts fail both.
void tst_MsParsedVideoInfo::oneAnswerFitsOneReader()
{
    const std::string media = mediafixtures::read("legacy_ok_items_array.json").toStdString();
    const std::string list = mediafixtures::read("batch_ok_two_videos.json").toStdString();
    MsBatchVideoInfo page;
    MsParsedVideoInfo info;
    QVERIFY(!omxJsonSerializeObject(page, media));
    QVERIFY(!omxJsonSerializeObject(info, list));
    // In turn: an array around an object, endless nesting, a number beyond the range of a double,
    // and a page whose channel and "url_more" are well formed but whose "item" holds another
    // "item" in place of a video.
    for (const QByteArray& bad : {QByteArray("[{}]"), QByteArray(100000, '{'), QByteArray("{\"url_more\":1e999}"),
                                  QByteArray("{\"channel_info\":{\"name\":\"a\",\"icon_url\":\"b\"},\"videos\":"
                                             "{\"item\":{\"item\":[]}},\"url_more\":\"\"}")}) {
        // A new page for each text keeps one attempt from leaving fields behind for the next.
        MsBatchVideoInfo p;
        QVERIFY2(!omxJsonSerializeObject(p, bad.toStdString()), bad.left(40).constData());
    }
    // A cut answer reads "as far as parsed"; the whole-text reader the page
    // parsers use refuses it and leaves the page untouched.
    const std::string cut = list.substr(0, list.rfind('}'));
    MsBatchVideoInfo whole;
    QVERIFY(omxJsonSerializeObject(whole, cut));
    MsBatchVideoInfo refused;
    // Same text, opposite verdict: only the closing brace of the outer object is gone, so all
    // fields are there, yet the whole-text reader must report failure.
    QVERIFY(!omxJsonReadWholeObject(refused, cut));
    QVERIFY(refused.videos.items.empty() && refused.url_more.empty());
}

// No GUI application is needed here. The .moc include below is required because the Q_OBJECT class
// is declared in a .cpp file.
QTEST_GUILESS_MAIN(tst_MsParsedVideoInfo)
#include "tst_msparsedvideoinfo.moc"
