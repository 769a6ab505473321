/*
 * Turns media descriptions, read from fixture files or built by hand, into lists of downloadable
 * versions and checks their order, content and errors. The helpers at the top squeeze a version,
 * with its parts, into one line of text, so one list of strings stands in for many field
 * comparisons. Whole videos go through MsMediaResourceVersions2, single formats straight through
 * resourceVersionFromFormat, and cookie and date texts through table-driven tests. The page
 * address is shared and reappears as the expected referer. The last test feeds the earlier
 * format's class through the same describing helpers.
 */
#include <QTest>

#include "mediachildinitdata.h"
#include "mediafixtures.h"
#include "msmediaresourceversions.h"
#include "msmediaresourceversions2.h"
#include "msparsedvideoinfo.h"
#include "qt/misc/sanitizefilename.h"
#include "testlogcapture.h"
#include "update/qt/omxjsonserializeobject.h"

namespace {

using Version = AbstractDownloadResourceVersionSelector::Version;
using CompositeVersion = AbstractDownloadResourceVersionSelector::CompositeVersion;

// The accented letter makes the encoded form (%C3%A9) differ from the readable one, so a referer
// that was not fully encoded would fail the comparisons below.
const QUrl pageUrl(QStringLiteral("https://page.example/watch?v=1&t=\u00e9"));

// A fixture that does not parse ends the whole program through qFatal, because an empty video
// would otherwise show up later as a puzzling list mismatch.
MsFormat2::VideoInfo media(const QString& file)
{
    AbstractError error;
    const auto result = mediafixtures::parse(file, error);
    if (error.isError())
        qFatal("fixture %s: %s", qPrintable(file), error.source.c_str());
    return result.video;
}

// The last part of the address: the fixtures name their formats there.
QString nameOf(const Version& v)
{
    // QUrl::fileName() is the text after the last slash, so a version without an address gets an
    // empty name. That is why one expected line in earlierFormat starts with a space.
    return v.source.url.fileName();
}

// "name protocol type format WxH@fps [lang] size path origin", parts after " + ".
QString describe(const Version& v)
{
    const auto& d = v.file.details.get();
    // Each arg() fills the lowest marker still in the text, so the order of the calls must follow
    // the order in the pattern. A size of -1 means unknown; a muxed 640x360 file without a size
    // reads "m1 0 2 mp4 640x360@0 [] -1 ...".
    return QStringLiteral("%1 %2 %3 %4 %5x%6@%7 [%8] %9 %10 %11")
        .arg(nameOf(v))
        .arg(v.protocol)
        .arg(d.type)
        .arg(d.format)
        .arg(d.width)
        .arg(d.height)
        .arg(d.fps)
        .arg(d.language)
        .arg(v.file.size)
        .arg(v.file.path)
        .arg(v.file.originType);
}

QStringList describeAll(const QList<CompositeVersion>& versions)
{
    // A composite is itself a Version, so its own fields open the line and its parts follow in
    // their stored order. A version without parts gives a line with no " + ".
    QStringList out;
    for (const auto& v : versions) {
        QString line = describe(v);
        for (const Version& p : v.parts)
            line += " + " + describe(p);
        out << line;
    }
    return out;
}

// Only order and presence matter to the callers, so parts are left out.
QStringList namesOf(const QList<CompositeVersion>& versions)
{
    QStringList out;
    for (const auto& v : versions)
        out << nameOf(v);
    return out;
}

// The starting point is a muxed web format: both codecs are set, which gives protocol 0 and type
// 2. Tests then change single fields, so a different outcome can be traced to that field.
MsFormat2::FormatInfo format(const QString& url)
{
    MsFormat2::FormatInfo f;
    f.url = url;
    f.ext = QStringLiteral("mp4");
    f.vcodec = QStringLiteral("avc1");
    f.acodec = QStringLiteral("mp4a");
    f.protocol = QStringLiteral("https");
    return f;
}

QString describeCookie(const QNetworkCookie& c)
{
    // The arg() overload with several strings replaces all markers in one pass, so a cookie value
    // containing a percent marker is not expanded again. The expiry is printed in UTC to keep the
    // result independent of the machine's time zone, and "-" marks a cookie without one.
    return QStringLiteral("%1=%2 d:%3 p:%4%5 e:%6")
        .arg(QString::fromUtf8(c.name()), QString::fromUtf8(c.value()), c.domain(), c.path(),
             c.isSecure() ? QStringLiteral(" secure") : QString(),
             c.expirationDate().isValid() ? c.expirationDate().toUTC().toString(Qt::ISODate) : QStringLiteral("-"));
}

} // namespace

// Qt Test runs the private slots in order of declaration, and a slot whose name ends in _data
// supplies the rows for the slot of the same name without that ending.
class tst_MsMediaResourceVersions : public QObject
{
    Q_OBJECT

private slots:
    void ranking();
    void equalFormatsKeepDocumentOrder();
    void pairingAndDuplicates();
    void protocols_data();
    void protocols();
    void initDataMaps();
    void versionOfOneFormat();
    void fragmentSources();
    void cookies_data();
    void cookies();
    void dates_data();
    void dates();
    void earlierFormat();
};

// Each pair of neighbours is decided by one rule, in the rules' order.
void tst_MsMediaResourceVersions::ranking()
{
    // The two flags admit HLS and fragment versions, in that order. Here HLS is allowed and
    // fragments are not.
    const auto versions = MsMediaResourceVersions2::resourceVersionsFromVideoInfo(media("media_ranking.json"), pageUrl,
                                                                                  true, false);
    // The whole list is compared, so a format that is dropped or offered twice fails the test just
    // like a misplaced one.
    QCOMPARE(namesOf(versions),
             (QStringList{"A", "B", "C", "D", "E", "F", "G1", "G2", "H1", "H2", "I1", "I2", "J1", "J2", "K1", "K2"}));
}

void tst_MsMediaResourceVersions::equalFormatsKeepDocumentOrder()
{
    const auto video = media("media_equal.json");
    QStringList expected;
    // Forty entries are needed because common std::sort implementations use insertion sort on
    // short ranges, which leaves equal elements in order by luck. The number is padded to two
    // digits, so 7 gives "E07".
    for (int i = 0; i < 40; ++i)
        expected << QStringLiteral("E%1").arg(i, 2, 10, QLatin1Char('0'));
    // Every run builds a new object from the same parsed video, so the order may depend on nothing
    // but the document.
    for (int run = 0; run < 3; ++run) {
        MsMediaResourceVersions2 versions(video, pageUrl, false, false);
        QCOMPARE(namesOf(versions.resourceVersions()), expected);
    }
}

void tst_MsMediaResourceVersions::pairingAndDuplicates()
{
    MsMediaResourceVersions2 versions(media("media_pairing.json"), pageUrl, false, false);
    // The expected paths use the same sanitizer as the code under test, so this pins that the
    // title is sanitized, not which characters replace the bad ones. The check after it makes sure
    // the slash is gone, since it would split the title into a folder and a file.
    const QString t = sanitizeFileName("Pair: a/b?", true, QString());
    QVERIFY(!t.contains("/"));
    // A composite repeats the name, size and path of its video part but has origin type 2, where
    // plain versions and parts have 1. Its own size stays at the video's 1000.
    QCOMPARE(describeAll(versions.resourceVersions()), (QStringList{
        // Video-only mp4 with the best audio of each language; the composite
        // takes the audio's language.
        "v1 0 2 mp4 1920x1080@0 [en] 1000 " + t + ".mp4 2 + v1 0 2 mp4 1920x1080@0 [] 1000 " + t
            + ".mp4 1 + a_en_best 0 1 m4a 0x0@0 [en] 100 " + t + ".m4a 1",
        "v1 0 2 mp4 1920x1080@0 [de] 1000 " + t + ".mp4 2 + v1 0 2 mp4 1920x1080@0 [] 1000 " + t
            + ".mp4 1 + a_de 0 1 m4a 0x0@0 [de] -1 " + t + ".m4a 1",
        // mx (muxed, en) has the key of v1 with English audio: dropped.
        "vw 0 2 webm 1280x720@0 [] -1 " + t + ".webm 1",
        // m1dup: width 0 and height 360 is not compared by width.
        "m1 0 2 mp4 640x360@0 [] -1 " + t + ".mp4 1",
        "a_en_best 0 1 m4a 0x0@0 [en] 100 " + t + ".m4a 1",
        "a_de 0 1 m4a 0x0@0 [de] -1 " + t + ".m4a 1",
    }));
    const auto list = versions.resourceVersions();
    // The total adds the parts: 1000 for v1 plus 100 for a_en_best.
    QCOMPARE(list[0].totalSize(), 1100);
    // The size of a_de is unknown (-1), which makes the total unknown too. Adding blindly would
    // give 999.
    QCOMPARE(list[1].totalSize(), -1);
    // A QDateTime built without a time spec is local, so this expects midnight in the machine's
    // own zone.
    QCOMPARE(versions.date(), QDateTime(QDate(2024, 1, 31), QTime(0, 0)));
}

void tst_MsMediaResourceVersions::protocols_data()
{
    QTest::addColumn<bool>("allowHls");
    QTest::addColumn<bool>("allowFragments");
    // An expected entry is a file name and the protocol number: 0 for a plain address, 1 for HLS,
    // 2 for fragments.
    QTest::addColumn<QStringList>("expected");
    // frag_nobase has no base, frag_nothing a fragment with neither address
    // nor path, frag_local a file: path: none of them is ever offered.
    QTest::newRow("web only") << false << false << QStringList{"plain 0"};
    QTest::newRow("hls") << true << false << QStringList{"x.m3u8 1", "plain 0"};
    QTest::newRow("fragments") << false << true << QStringList{"0.m4s 2", "plain 0"};
    // With everything allowed, the fragment version comes before HLS, and HLS before the plain
    // file. initDataMaps relies on this order for its indexes.
    QTest::newRow("both") << true << true << QStringList{"0.m4s 2", "x.m3u8 1", "plain 0"};
}

void tst_MsMediaResourceVersions::protocols()
{
    QFETCH(bool, allowHls);
    QFETCH(bool, allowFragments);
    QFETCH(QStringList, expected);
    const auto versions = MsMediaResourceVersions2::resourceVersionsFromVideoInfo(media("media_protocols.json"), pageUrl,
                                                                                  allowHls, allowFragments);
    QStringList got;
    for (const auto& v : versions) {
        // A fragment version is named after its first fragment, read from the init data. If the
        // list were missing or empty, the chain of value() and conversions would end in an empty
        // name, so the test fails on the comparison instead of crashing.
        const QString name = v.protocol == 2 ? v.initData.toHash()
                                                   .value("fragmentsSourceList")
                                                   .toList()
                                                   .value(0)
                                                   .toHash()
                                                   .value("url")
                                                   .toUrl()
                                                   .fileName()
                                             : nameOf(v);
        got << name + " " + QString::number(v.protocol);
    }
    QCOMPARE(got, expected);
}

// The maps the HLS and fragments modules read, key by key.
void tst_MsMediaResourceVersions::initDataMaps()
{
    const auto versions = MsMediaResourceVersions2::resourceVersionsFromVideoInfo(media("media_protocols.json"), pageUrl,
                                                                                  true, true);
    QCOMPARE(versions.size(), 3);
    const QVariantHash headers{{"Referer", "https://p.example/"}};
    // Builds the map expected for one fragment. Only the address varies; referer, cookies, page
    // and headers are repeated in each entry, and the cookies are written as one name=value pair
    // per line.
    auto source = [&](const char* url) {
        return QVariantHash{{"url", QUrl(url)},
                            {"referer", pageUrl.toString(QUrl::FullyEncoded)},
                            {"cookies", QByteArray("a=1\nb=2")},
                            {"postData", QByteArray()},
                            {"webPageUrl", pageUrl},
                            {"customData", QVariantHash{{"headers", headers}}},
                            {"flags", 0u}};
    };
    // Lists compare element by element, so this also fixes the order of the fragments. The first
    // address lies outside the base folder, the other two inside it.
    const QVariantHash fragments{{"fragmentsSourceList",
                                  QVariantList{source("https://f.example/abs/0.m4s"),
                                               source("https://f.example/base/1.m4s"),
                                               source("https://f.example/base/2.m4s")}},
                                 {"fragmentsMerge", true}};
    QCOMPARE(versions[0].initData.toHash(), fragments);
    // The headers are needed twice: inside each fragment entry above and on the version's own
    // source.
    QCOMPARE(versions[0].source.rarelySet->customData, (QVariantHash{{"headers", headers}}));
    const QVariantHash hls{{"masterPlaylistUrl", QUrl("https://h.example/master.m3u8")},
                           {"mediaPlaylistUrl", QUrl("https://h.example/x.m3u8")}};
    QCOMPARE(versions[1].initData.toHash(), hls);
    // Headers always present, even without any; a plain version has no init data.
    QCOMPARE(versions[2].source.rarelySet->customData, (QVariantHash{{"headers", QVariantHash()}}));
    QVERIFY(!versions[2].initData.isValid());

    // With no address at all the result is an invalid QVariant, not an empty map, so isValid() is
    // enough to tell that there is nothing to pass on. With one address, only that key is written.
    QVERIFY(!hlsStreamInitData(QUrl(), QUrl()).isValid());
    QCOMPARE(hlsStreamInitData(QUrl(), QUrl("https://h/m.m3u8")).toHash().keys(), QStringList{"mediaPlaylistUrl"});
    QVERIFY(!fragmentsInitData({}, true).isValid());
    AbstractDownloadSourceInfo s;
    s.url = QUrl("https://f/0");
    // The merge flag is stored as false, not left out, when merging is not wanted.
    QCOMPARE(fragmentsInitData({s}, false).toHash().value("fragmentsMerge"), QVariant(false));
}

void tst_MsMediaResourceVersions::versionOfOneFormat()
{
    AbstractError error;
    MsFormat2::FormatInfo f = format("https://m.example/v");
    // The upper-case extension is kept as given in both format and path, and the format still
    // counts as video.
    f.ext = "MP4";
    // A size of 0 is read as unknown and must come out as -1.
    f.filesize = 0;
    f.width = 640;
    f.height = 360;
    f.fps = 30;
    f.language = "fr";
    Version v = resourceVersionFromFormat("Title", f, pageUrl, error);
    QCOMPARE(error.code, 0);
    QCOMPARE(describe(v), "v 0 2 MP4 640x360@30 [fr] -1 Title.MP4 1");
    QCOMPARE(v.source.referer, pageUrl.toString(QUrl::FullyEncoded));
    QCOMPARE(v.source.webPageUrl, pageUrl);
    QVERIFY(v.source.rarelySet->cookies.isEmpty() && v.source.rarelySet->postData.isEmpty() && v.source.flags == 0);

    // Audio-only: no picture sizes; ext equal to video_ext means video whatever vcodec says.
    f.vcodec = "none";
    // The width, height and rate set above are still in the format, yet come out as 0x0@0 because
    // the type is now audio. The language is kept.
    QCOMPARE(describe(resourceVersionFromFormat("Title", f, pageUrl, error)), "v 0 1 MP4 0x0@0 [fr] -1 Title.MP4 1");
    f.video_ext = "MP4";
    QCOMPARE(resourceVersionFromFormat("Title", f, pageUrl, error).file.details->type, int(VideoFile));
    // Without an extension the path is the bare title, with no dot at its end.
    f.ext.clear();
    f.video_ext.clear();
    QCOMPARE(resourceVersionFromFormat("Title", f, pageUrl, error).file.path, "Title");

    MsFormat2::FormatInfo hls = format("https://h.example/x.m3u8");
    hls.protocol = "m3u8_native";
    hls.fragment_base_url = "https://ignored.example/";
    // A base without fragments is no fragment version.
    QCOMPARE(resourceVersionFromFormat("T", hls, pageUrl, error).protocol, 1);
    hls.fragment_base_url.clear();
    hls.fragments = {{"p", ""}};
    // Fragments without a base are ignored: an HLS version, media address only.
    const Version hv2 = resourceVersionFromFormat("T", hls, pageUrl, error);
    QCOMPARE(hv2.protocol, 1);
    // The format has no master playlist address, so only the media address is stored.
    QCOMPARE(hv2.initData.toHash().keys(), QStringList{"mediaPlaylistUrl"});
}

void tst_MsMediaResourceVersions::fragmentSources()
{
    // The capture has to exist before the version is built, because the assertion is logged during
    // the build.
    TestLogCapture log;
    AbstractError error;
    MsFormat2::FormatInfo f = format("https://m.example/manifest");
    f.fragment_base_url = "https://f.example/base/";
    // Each entry is a path followed by an address. The first uses its own address, the second is
    // joined to the base ("p1" gives base/p1), and the third has an absolute address in its path,
    // which is used as it stands after an assertion is logged.
    f.fragments = {{"", "https://f.example/u0"}, {"p1", ""}, {"https://other.example/abs", ""}};
    const Version v = resourceVersionFromFormat("T", f, pageUrl, error);
    QCOMPARE(error.code, 0);
    QCOMPARE(v.protocol, 2);
    QStringList urls;
    for (const QVariant& s : v.initData.toHash().value("fragmentsSourceList").toList())
        urls << s.toHash().value("url").toUrl().toString();
    QCOMPARE(urls, (QStringList{"https://f.example/u0", "https://f.example/base/p1", "https://other.example/abs"}));
    // The failed assertion is only a log line: the version above was still built with all three
    // addresses. The check polls because the line may arrive after the call.
    QTRY_VERIFY(log.text().contains("ASSERTION FAILED: p.isRelative(), msmediaresourceversions2,"));

    // A failed build is an empty version with the error; a later one clears it.
    const QList<QList<MsFormat2::FragmentInfo>> bad{{{"", ""}}, {{"", "not a url::"}}, {{"file:///etc/passwd", ""}},
                                                     {{"", "file:///etc/passwd"}}, {{"", "javascript:alert(1)"}}};
    // The cases are an entry with nothing in it, text that is no address, a file: address given as
    // path and then as address, and a scheme that is not a web one. The base stays valid
    // throughout, so the fragment alone causes the failure.
    for (const auto& fragments : bad) {
        f.fragments = fragments;
        const Version empty = resourceVersionFromFormat("T", f, pageUrl, error);
        QCOMPARE(error.code, 7);
        QCOMPARE(error.category, std::string("GenericError"));
        // Only the beginning of the source is compared, which leaves the part after the comma free
        // to change.
        QVERIFY(QString::fromStdString(error.source).startsWith("msmediaresourceversions2,"));
        QVERIFY(empty.source.url.isEmpty() && empty.file.path.isEmpty() && !empty.initData.isValid());
    }
    f.fragments = {{"ok", ""}};
    resourceVersionFromFormat("T", f, pageUrl, error);
    QCOMPARE(error.code, 0);
    QVERIFY(error.source.empty());
}

void tst_MsMediaResourceVersions::cookies_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("cookies");
    QTest::newRow("two pairs") << "a=1; b=2" << QStringList{"a=1 d: p: e:-", "b=2 d: p: e:-"};
    QTest::newRow("attributes") << "sid=x; Domain=.example.com; Path=/p; Secure"
                                << QStringList{"sid=x d:.example.com p:/p secure e:-"};
    // 86400 seconds is 24 * 3600, exactly one day after the start of 1970.
    QTest::newRow("expires in seconds") << "a=1; Expires=86400" << QStringList{"a=1 d: p: e:1970-01-02T00:00:00Z"};
    // The usual HTTP date is that date, not 1970 (which drops the cookie).
    QTest::newRow("expires as http date") << "a=1; Expires=\"Wed, 21 Oct 2026 07:28:00 GMT\""
                                          << QStringList{"a=1 d: p: e:2026-10-21T07:28:00Z"};
    // Dashes and an underscore take the place of spaces, and with no zone given the time is read
    // as UTC.
    QTest::newRow("expires, unquoted date") << "a=1; Expires=Wed,21-Oct-2026_07:28:00"
                                            << QStringList{"a=1 d: p: e:2026-10-21T07:28:00Z"};
    QTest::newRow("expires unreadable") << "a=1; Expires=soon" << QStringList{"a=1 d: p: e:-"};
    // The number does not fit a 64-bit integer, so the cookie is kept without an expiry instead of
    // getting a wrapped date.
    QTest::newRow("expires past 64 bits") << "a=1; Expires=99999999999999999999999" << QStringList{"a=1 d: p: e:-"};
    // Blanks inside the quotes belong to the value, hence two spaces before "d:": one from the
    // value and one from the pattern.
    QTest::newRow("quoted value") << "a=\" x y \"" << QStringList{"a= x y  d: p: e:-"};
    // An attribute needs a cookie before it to belong to, so in first place Domain is an ordinary
    // name.
    QTest::newRow("Domain first is a name") << "Domain=d; b=2" << QStringList{"Domain=d d: p: e:-", "b=2 d: p: e:-"};
    QTest::newRow("other case is a cookie") << "a=1; domain=d" << QStringList{"a=1 d: p: e:-", "domain=d d: p: e:-"};
    QTest::newRow("empty value") << "a=; b=2" << QStringList{"a= d: p: e:-", "b=2 d: p: e:-"};
    QTest::newRow("Secure first") << "Secure; a=1" << QStringList{"error"};
    // A syntax error discards the whole text: the valid pairs a=1 and b=2 are lost as well.
    QTest::newRow("other bare word") << "a=1; b=2; HttpOnly" << QStringList{"error"};
    QTest::newRow("quoted value without name") << "\"x\"" << QStringList{"error"};
    QTest::newRow("empty") << "" << QStringList{};
}

void tst_MsMediaResourceVersions::cookies()
{
    QFETCH(QString, text);
    QFETCH(QStringList, cookies);
    // The word "error" cannot clash with a real row, because a described cookie contains " d:".
    const bool syntaxError = cookies == QStringList{"error"};
    TestLogCapture log;
    QStringList got;
    for (const QNetworkCookie& c : cookiesFromString(text))
        got << describeCookie(c);
    QCOMPARE(got, syntaxError ? QStringList() : cookies);
    // One line for a syntax error; the text itself is a secret and stays out of the log.
    const QString marker = QStringLiteral("[ERROR]: Failed to parse cookies string at msmediaresourceversions2,");
    if (syntaxError)
        QTRY_COMPARE(log.text().count(marker), 1);
    // Polling stops at the first matching line, so this fixed wait gives a second or an unwanted
    // one time to arrive before the exact count.
    QTest::qWait(20);
    QCOMPARE(log.text().count(marker), syntaxError ? 1 : 0);
    if (syntaxError)
        QVERIFY(!log.text().contains(text));
}

void tst_MsMediaResourceVersions::dates_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("eightDigits");
    QTest::addColumn<QDateTime>("date");
    QTest::newRow("eight digits") << "20240131" << true << QDateTime(QDate(2024, 1, 31), QTime(0, 0));
    // An impossible month gives an invalid date and does not roll over into the next year.
    QTest::newRow("month 13") << "20241331" << true << QDateTime();
    QTest::newRow("eight digits not tried") << "20240131" << false << QDateTime();
    QTest::newRow("iso") << "2024-01-31T10:00:00Z" << false << QDateTime(QDate(2024, 1, 31), QTime(10, 0), Qt::UTC);
    // The numeric offset decides and the trailing GMT is ignored: 10:00 at +0100 is 09:00 UTC.
    QTest::newRow("rfc 2822 with GMT") << "Wed, 31 Jan 2024 10:00:00 +0100 GMT" << true
                                       << QDateTime(QDate(2024, 1, 31), QTime(9, 0), Qt::UTC);
    QTest::newRow("nothing") << "" << true << QDateTime();
    QTest::newRow("garbage") << "someday" << true << QDateTime();
}

void tst_MsMediaResourceVersions::dates()
{
    QFETCH(QString, text);
    QFETCH(bool, eightDigits);
    QFETCH(QDateTime, date);
    const QDateTime got = MsMediaResourceVersionsSelector::mediaDateFromText(text, eightDigits);
    // Validity is compared first, since rows that expect no date have nothing more to check. The
    // others are compared in UTC, so local and zoned dates meet on the same instant.
    QCOMPARE(got.isValid(), date.isValid());
    if (date.isValid())
        QCOMPARE(got.toUTC(), date.toUTC());
}

void tst_MsMediaResourceVersions::earlierFormat()
{
    MsParsedVideoInfo info;
    QVERIFY(omxJsonSerializeObject(info, mediafixtures::read("legacy_media_versions.json").toStdString()));
    MsMediaResourceVersions versions(info, pageUrl);
    const QString t = sanitizeFileName("Old: one", true, QString());
    // The flv audio part without a format shows as two spaces after its type, and its path is the
    // bare title with no extension.
    QCOMPARE(describeAll(versions.resourceVersions()), (QStringList{
        "a b.m4a 0 1 m4a 0x0@0 [] 300 " + t + ".m4a 1",
        // The top record has no source; the flv audio part has no format.
        " 0 2 flv 640x360@0 [] -1 " + t + ".flv 2 + v.flv 0 2 flv 640x360@0 [] 1000 " + t
            + ".flv 1 + a.flv 0 1  0x0@0 [] -1 " + t + " 1",
        "only.flv 0 1 flv 0x0@0 [] -1 " + t + ".flv 1",
        "v.webm 0 2 webm 1280x720@0 [] -1 " + t + ".webm 1",
    }));
    const auto list = versions.resourceVersions();
    QCOMPARE(list[0].source.url.query(QUrl::FullyDecoded), "x=/");
    QCOMPARE(list[0].source.referer, pageUrl.toString(QUrl::FullyEncoded));
    // The top record of the composite has no address, so it carries no referer and no cookies
    // either. Those belong to its parts.
    QVERIFY(list[1].source.url.isEmpty() && list[1].source.referer.isEmpty());
    QVERIFY(list[1].source.rarelySet->cookies.isEmpty());
    // Every stream carries the parsed cookies.
    for (const Version& v : {Version(list[0]), list[1].parts[0], list[1].parts[1], Version(list[3])}) {
        QStringList names;
        for (const QNetworkCookie& c : v.source.rarelySet->cookies)
            names << QString::fromUtf8(c.name() + "=" + c.value());
        QCOMPARE(names, (QStringList{"sid=abc", "lang=en"}));
    }
    QCOMPARE(versions.date(), QDateTime(QDate(2024, 1, 31), QTime(10, 0), Qt::UTC));
}

// A QCoreApplication is enough here: it gives the event loop that the polling checks need without
// a window system. The moc output is included below because the Q_OBJECT class is defined in this
// source file.
QTEST_GUILESS_MAIN(tst_MsMediaResourceVersions)
#include "tst_msmediaresourceversions.moc"
