#include <QDir>
#include <QRegularExpression>
#include <QTest>

#include "hlsfixtures.h"

namespace {

using namespace hlsfixtures;

QString errorOf(const QString& text)
{
    AbstractError error;
    const ExtendedM3U p = parse(text, &error);
    if (!p.items.isEmpty() || p.version != 0)
        return QStringLiteral("partial result kept");
    return QString::fromStdString(error.source) + QLatin1Char('/') + QString::number(error.code);
}

} // namespace

class tst_ExtendedM3U : public QObject
{
    Q_OBJECT

private slots:
    void lines_data();
    void lines();
    void failures_data();
    void failures();
    void mediaPlaylist();
    void singleResourceIsOneSegment();
    void mapEndsAtDiscontinuity();
    void clearStreamParses();
    void kindAndValidity();
    void masterPlaylist();
    void findBySequence();
    void hostileText();
};

void tst_ExtendedM3U::lines_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("items");
    QTest::newRow("crlf, lone cr, lone lf") << "#EXTM3U\r\na\rb\n\n\r\nc" << QStringList{"T:#EXTM3U", "U:a", "U:b", "U:c"};
    QTest::newRow("comments dropped, blanks kept") << "# c\n#EXT-X-A\n  \n #EXT" << QStringList{"T:#EXT-X-A", "U:  ", "U: #EXT"};
    QTest::newRow("nul stays in a line") << QString::fromLatin1("a\0b\n", 4) << QStringList{QString::fromLatin1("U:a\0b", 5)};
    QTest::newRow("nothing") << "\r\n\n" << QStringList{};
}

void tst_ExtendedM3U::lines()
{
    QFETCH(QString, text);
    QFETCH(QStringList, items);
    AbstractError error(3, "X", "y");
    const M3U m3u = M3U::parse(text, &error);
    QCOMPARE(error.code, 0);
    QVERIFY(error.category.empty() && error.source.empty());
    QStringList got;
    for (const M3UItem& item : m3u.items)
        got << (item.type == M3UItem::Tag ? "T:" : "U:") + item.text;
    QCOMPARE(got, items);
}

// One fixture per failure line; its name says the source line and the code.
void tst_ExtendedM3U::failures_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    const QStringList files = QDir(dir()).entryList({"fail_*.m3u8"}, QDir::Files, QDir::Name);
    QVERIFY(files.size() >= 45);
    static const QRegularExpression name(QStringLiteral("^fail_(\\d+)_(\\d+)_"));
    for (const QString& file : files) {
        const auto m = name.match(file);
        QVERIFY(m.hasMatch());
        QTest::newRow(qPrintable(file)) << read(file) << "extendedm3u," + m.captured(1) + "/" + m.captured(2);
    }
}

void tst_ExtendedM3U::failures()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(errorOf(text), expected);
    // Without an error object the failure shows only as the empty result.
    QVERIFY(parse(text).items.isEmpty());
}

void tst_ExtendedM3U::mediaPlaylist()
{
    AbstractError error(1, "X", "y");
    const ExtendedM3U p = parse(read("ok_media.m3u8"), &error);
    QCOMPARE(error.code, 0);
    QVERIFY(error.source.empty());
    QCOMPARE(p.version, 3u);
    QCOMPARE(p.mediaPlaylistDetails.targetDuration, 10u);
    QCOMPARE(p.mediaPlaylistDetails.mediaSequence, 100);
    QCOMPARE(p.mediaPlaylistDetails.discontinuitySequence, 7);
    QCOMPARE(p.mediaPlaylistDetails.playlistType, qint32(ExtendedM3UMediaPlaylistDetails::Vod));
    QVERIFY(p.mediaPlaylistDetails.endList);
    QCOMPARE(p.type(), ExtendedM3U::MediaPlaylist);
    QVERIFY(p.isValid());
    QCOMPARE(p.items.size(), 3);
    QCOMPARE(p.items[0].uri, "a.ts");
    QCOMPARE(p.items[0].mediaSegment.duration, 10.5f);
    QCOMPARE(p.items[0].mediaSegment.title, "First title");
    QCOMPARE(p.items[0].mediaSegment.programDateTime, QDateTime(QDate(2024, 1, 31), QTime(10, 0, 0, 500), Qt::UTC));
    QCOMPARE(p.items[1].mediaSegment.duration, 10.f);
    QCOMPARE(p.items[1].mediaSegment.title, QString());
    // The kind holds without an EXTINF of its own; the duration does not.
    QCOMPARE(p.items[2].type, qint32(ExtendedM3UItem::MediaSegment));
    QCOMPARE(p.items[2].mediaSegment.duration, 0.f);
    QVERIFY(!p.hasMediaInitSegment());
}

void tst_ExtendedM3U::singleResourceIsOneSegment()
{
    AbstractError error;
    const ExtendedM3U p = parse(read("ok_single_resource.m3u8"), &error);
    QCOMPARE(error.code, 0);
    QCOMPARE(p.items.size(), 1);
    QCOMPARE(p.items[0].type, qint32(ExtendedM3UItem::MediaSegment));
    QCOMPARE(p.items[0].uri, "all.mp4");
    QCOMPARE(p.items[0].mediaSegment.duration, 9.5f);
    QCOMPARE(p.items[0].mediaSegment.title, "two");
}

void tst_ExtendedM3U::mapEndsAtDiscontinuity()
{
    const ExtendedM3U p = parse(read("ok_map_discontinuity.m3u8"));
    QStringList kinds;
    for (const auto& item : p.items)
        kinds << QString::number(item.type) + ":" + item.uri;
    QCOMPARE(kinds, (QStringList{"1:init.mp4", "2:s1.m4s", "2:s2.m4s", "2:s3.m4s", "2:t1.ts", "2:t2.ts"}));
    QVERIFY(p.hasMediaInitSegment());
}

// A stream that declares itself clear is not refused; other methods are.
void tst_ExtendedM3U::clearStreamParses()
{
    AbstractError error;
    const ExtendedM3U p = parse(read("ok_key_none.m3u8"), &error);
    QCOMPARE(error.code, 0);
    QCOMPARE(p.items.size(), 1);
    QCOMPARE(errorOf("#EXTM3U\n#EXT-X-KEY:METHOD=none\n"), "extendedm3u,266/7");
    QCOMPARE(errorOf("#EXTM3U\n#EXT-X-KEY:URI=\"k\"\n"), "extendedm3u,266/7");
}

void tst_ExtendedM3U::kindAndValidity()
{
    const ExtendedM3U noTarget = parse(read("ok_no_target_duration.m3u8"));
    QCOMPARE(noTarget.type(), ExtendedM3U::MediaPlaylist);
    QVERIFY(!noTarget.isValid());
    const ExtendedM3U lonely = parse(read("ok_uri_before_tags.m3u8"));
    QCOMPARE(lonely.items.size(), 1);
    QCOMPARE(lonely.items[0].type, qint32(ExtendedM3UItem::None));
    QCOMPARE(lonely.type(), ExtendedM3U::Undefined);
    QVERIFY(!lonely.isValid());
    QVERIFY(ExtendedM3U::isExtendedM3U(QByteArray("#EXTM3U\n")));
    QVERIFY(!ExtendedM3U::isExtendedM3U(QByteArray(" #EXTM3U")));
    QVERIFY(!ExtendedM3U::isExtendedM3U(QStringLiteral("#extm3u")));
}

void tst_ExtendedM3U::masterPlaylist()
{
    const ExtendedM3U master = parse(read("ok_master.m3u8"));
    QCOMPARE(master.type(), ExtendedM3U::MasterPlaylist);
    QVERIFY(master.isValid());
    QVERIFY(master.independentSegments);
    // Renditions where their lines stand, variants at their URI lines; the
    // unknown TYPE adds nothing.
    QCOMPARE(master.items.size(), 4);
    const auto& audio = master.items[0];
    QCOMPARE(audio.type, qint32(ExtendedM3UItem::MediaPlaylistConstituent));
    QCOMPARE(audio.constituent.type, qint32(ExtendedM3UMediaPlaylistConstituentItem::Audio));
    QCOMPARE(audio.constituent.groupId, "aud");
    QCOMPARE(audio.constituent.language, "en");
    QCOMPARE(audio.constituent.name, "English");
    QVERIFY(audio.constituent.isDefault);
    QCOMPARE(audio.uri, "en/a.m3u8");
    QCOMPARE(master.items[1].constituent.type, qint32(ExtendedM3UMediaPlaylistConstituentItem::Subtitles));
    QVERIFY(!master.items[1].constituent.isDefault);
    const auto& hi = master.items[2];
    QCOMPARE(hi.type, qint32(ExtendedM3UItem::MediaPlaylist));
    QCOMPARE(hi.uri, "hi/v.m3u8");
    QCOMPARE(hi.mediaPlaylist.bandwidth, 1280000);
    QCOMPARE(hi.mediaPlaylist.width, 1280u);
    QCOMPARE(hi.mediaPlaylist.height, 720u);
    QCOMPARE(hi.mediaPlaylist.codecs, (QStringList{"avc1.4d401f", "mp4a.40.2"}));
    QCOMPARE(hi.mediaPlaylist.audioGroupId, "aud");
    QCOMPARE(hi.mediaPlaylist.subtitlesGroupId, "aud");
    QCOMPARE(master.items[3].uri, "lo/v.m3u8");
    QCOMPARE(master.items[3].mediaPlaylist.codecs, QStringList());

    // A media playlist of this master takes its independent segments over.
    ExtendedM3U m = master;
    const ExtendedM3U media = ExtendedM3U::parse(M3U::parse(read("ok_key_none.m3u8"), nullptr), &m, nullptr);
    QVERIFY(media.independentSegments);
}

void tst_ExtendedM3U::findBySequence()
{
    const ExtendedM3U withInit = parse(read("ok_map_discontinuity.m3u8"));
    QCOMPARE(withInit.findItemIndexBySequence(100, true), 1);
    QCOMPARE(withInit.findItemIndexBySequence(100, false), 0);
    QCOMPARE(withInit.findItemIndexBySequence(104, true), 5);
    QCOMPARE(withInit.findItemIndexBySequence(105, true), -1);
    QCOMPARE(withInit.findItemIndexBySequence(99, true), -1);
    QCOMPARE(withInit.findItemIndexBySequence(std::numeric_limits<qint64>::min(), true), -1);
    const ExtendedM3U plain = parse(read("ok_media.m3u8"));
    QCOMPARE(plain.findItemIndexBySequence(102, true), 2);
    QCOMPARE(plain.findItemIndexBySequence(103, false), -1);
    ExtendedM3U huge = plain;
    huge.mediaPlaylistDetails.mediaSequence = std::numeric_limits<qint64>::max();
    QCOMPARE(huge.findItemIndexBySequence(-2, false), -1);
}

// Outside bytes: megabyte lines and many attributes stay fast and give an error or a result.
void tst_ExtendedM3U::hostileText()
{
    const QString longLine = "#EXTM3U\n#EXT-X-STREAM-INF:" + QString("A=1,").repeated(250000) + "\nv.m3u8\n";
    QElapsedTimer timer;
    timer.start();
    QCOMPARE(parse(longLine).items.size(), 1);
    QCOMPARE(errorOf("#EXTM3U\n#EXT-X-STREAM-INF:CODECS=\"" + QString(1000000, 'a') + "\n"), "extendedm3u,447/1");
    QCOMPARE(errorOf("#EXTM3U\n#EXTINF:" + QString(1000000, '9') + ",\na.ts\n"), "extendedm3u,224/7");
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    // Sanitized code runs several times slower; a quadratic parse would still take minutes.
    const qint64 bound = 15000;
#else
    const qint64 bound = 3000;
#endif
    QVERIFY2(timer.elapsed() < bound, qPrintable(QString::number(timer.elapsed())));
    QCOMPARE(errorOf("#EXTM3U\n#EXT-X-TARGETDURATION:99999999999999999999\n"), "extendedm3u,326/7");
    // Low 32 bits of a 64-bit number.
    QCOMPARE(parse("#EXTM3U\n#EXT-X-TARGETDURATION:4294967306\n#EXTINF:1,\na\n").mediaPlaylistDetails.targetDuration, 10u);
}

QTEST_GUILESS_MAIN(tst_ExtendedM3U)
#include "tst_extendedm3u.moc"
