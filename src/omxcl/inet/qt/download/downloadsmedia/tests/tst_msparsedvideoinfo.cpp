#include <QDir>
#include <QTest>
#include <sstream>

#include "mediafixtures.h"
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
};

// The fixture's name says whether the whole media reads.
void tst_MsParsedVideoInfo::read_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QStringList>("formats");
    QTest::newRow("\"1280px\" as text") << "legacy_ok_width_text.json" << true << QStringList{"mp4 1280x720 0"};
    QTest::newRow("1280 as a number") << "legacy_fail_width_number.json" << false << QStringList{};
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
    QTest::newRow("one format without audioTag") << "legacy_fail_one_without_audio_tag.json" << false << QStringList{};
}

void tst_MsParsedVideoInfo::read()
{
    QFETCH(QString, file);
    QFETCH(bool, ok);
    QFETCH(QStringList, formats);
    QCOMPARE(file.contains("_ok_"), ok);
    MsParsedVideoInfo info;
    QCOMPARE(omxJsonSerializeObject(info, mediafixtures::read(file).toStdString()), ok);
    if (!ok)
        return;
    QCOMPARE(info.title, std::string("T"));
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
    info.urlsList.items[0].videoContentSize = -42;
    std::ostringstream out;
    QVERIFY(omxJsonSerializeObject(info, out, 0));
    MsParsedVideoInfo again;
    QVERIFY(omxJsonSerializeObject(again, out.str()));
    QCOMPARE(again.urlsList.items.size(), std::size_t(2));
    QCOMPARE(again.urlsList.items[0].videoContentSize, -42);
    QCOMPARE(again.subtitles.items.size(), std::size_t(1));
    QCOMPARE(again.subtitles.items[0].languageCode, std::string("en"));
}

QTEST_GUILESS_MAIN(tst_MsParsedVideoInfo)
#include "tst_msparsedvideoinfo.moc"
