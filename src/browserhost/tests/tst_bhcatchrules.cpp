/*
 * Checks which browser downloads are caught or left alone, and what record a caught one becomes.
 * The wildcard, extension-list and host matchers are tried directly first, then again through
 * isSkippedBySettings with settings built from a short rule text. The remaining tests cover the
 * conversion of a browser download into a download record, the splitting of cookie texts and the
 * parsing of numeric ids. Slots ending in _data fill the rows that the slot of the same name
 * fetches, and the class holds no state, so the tests do not depend on their order.
 */
#include <QtTest>

#include "downloads/downloadcatchrules.h"
#include "downloads/wbeincomingdownloadsprocessor.h"
#include "inet/qt/download/abstractdownloadpersistentinfo.h"
#include "keystate/keystatesource.h"
#include "keystate/keystatewatcher.h"
#include "messages/omxvltbhipcdownloadinfo.h"
#include "messages/webextensionsettings.h"
#include "tasks/omxvltbhipcvltjsontaskprocessor.h"

namespace {

// Reports code 45 as held for good and every other code as up, so the watcher can be tested
// without a keyboard.
class CrHeldKey : public KeyStateSource
{
public:
    bool isKeyPressed(int code) override { return code == 45; }
};

// UINT64_MAX stands for a size the browser did not tell; the "no size" row below expects that a
// minimum size does not skip such a download.
omxVltBhIpcDownloadInfo crDownload(const std::string& url, const std::string& name = {},
                                   uint64_t size = UINT64_MAX)
{
    omxVltBhIpcDownloadInfo d;
    d.url = url;
    d.suggestedName = name;
    d.fileSize = size;
    return d;
}

} // namespace

class TestBhCatchRules : public QObject
{
    Q_OBJECT
private slots:
    void wildcards_data();
    void wildcards();
    void manyStarsStayCheap();
    void hostsAndExtensionLists();
    void skippedBySettings_data();
    void skippedBySettings();
    void heldKeySkipsOnlyWhenAsked();
    void browserDownloadBecomesARecord();
    void cookieTexts_data();
    void cookieTexts();
    void relayIds();
};

// A star at the end must take at least one character, while a star before other text may take
// none: "zi*" refuses "zi", yet "a*b" accepts "ab".
void TestBhCatchRules::wildcards_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<bool>("match");
    QTest::newRow("exact") << "zip" << "zip" << true;
    QTest::newRow("final star needs one") << "zi" << "zi*" << false;
    QTest::newRow("final star") << "zip" << "zi*" << true;
    QTest::newRow("middle star empty") << "ab" << "a*b" << true;
    QTest::newRow("middle star run") << "axxb" << "a*b" << true;
    QTest::newRow("star alone, empty text") << "" << "*" << false;
    QTest::newRow("question mark") << "zip" << "z?p" << true;
    QTest::newRow("question needs one") << "zp" << "z?p" << false;
    // The star first tries "abc", which fails at the "c", and must then grow to swallow "abc" so
    // that "abd" matches the rest.
    QTest::newRow("backtracks") << "abcabd" << "*abd" << true;
    QTest::newRow("two stars") << "xay" << "*a*" << true;
    // The first star takes "x" and the "a" matches, which leaves nothing for the final star.
    QTest::newRow("two stars, nothing after") << "xa" << "*a*" << false;
    QTest::newRow("longer text") << "zipx" << "zip" << false;
}

void TestBhCatchRules::wildcards()
{
    QFETCH(QString, text);
    QFETCH(QString, pattern);
    QFETCH(bool, match);
    QCOMPARE(DownloadCatchRules::matchesWildcard(text, pattern), match);
}

void TestBhCatchRules::manyStarsStayCheap()
{
    // Recursion over each "*" would take exponential time here.
    const QString host = QString(5000, 'a');
    // The text holds no "b", so the matcher can only fail after it has dealt with all 2000 stars.
    const QString pattern = QString("*a").repeated(2000) + "b";
    QVERIFY(!DownloadCatchRules::matchesWildcard(host, pattern));
    // The last "a" has to sit at the end of the text; the stars between them absorb the 3000
    // characters left over.
    QVERIFY(DownloadCatchRules::matchesWildcard(host, QString("*a").repeated(2000)));
}

void TestBhCatchRules::hostsAndExtensionLists()
{
    using namespace DownloadCatchRules;
    QVERIFY(matchesAnyExtension("exe ZIP", "zip"));
    QVERIFY(!matchesAnyExtension("exe  msi", "zip"));
    // Equal texts of 1000 characters are refused and those of 999 accepted, so the length bound
    // lies exactly between them.
    QVERIFY(!matchesAnyExtension(QString(1000, 'z'), QString(1000, 'z')));
    QVERIFY(matchesAnyExtension(QString(999, 'z'), QString(999, 'z')));
    // A plain domain covers itself and its sub-domains in any case, but only at a dot:
    // "badexample.org" merely ends in the same letters.
    QVERIFY(matchesAnyHost("example.org", "cdn.example.org"));
    QVERIFY(matchesAnyHost("example.org", "EXAMPLE.org"));
    QVERIFY(!matchesAnyHost("example.org", "badexample.org"));
    // With a wildcard the dot is part of the pattern, so the bare domain is not covered.
    QVERIFY(!matchesAnyHost("*.example.org", "example.org"));
    QVERIFY(!matchesAnyHost(QString(10000, 'h'), QString(10000, 'h')));
    QVERIFY(!matchesAnyHost("example.org", ""));
    // The URL's own host: not one carried in its query, no user information.
    QCOMPARE(hostFromUrl("http://a.example/r?u=http://b.example/x"), "a.example");
    QCOMPARE(hostFromUrl("https://user@Files.Example:8080/f"), "files.example");
    QCOMPARE(hostFromUrl("no-scheme"), "");
}

void TestBhCatchRules::skippedBySettings_data()
{
    // The rule is a small language that skippedBySettings() reads: parts separated by "|", each a
    // word that picks the setting and then its value.
    QTest::addColumn<QString>("rule");
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("name");
    QTest::addColumn<qlonglong>("size");
    QTest::addColumn<bool>("skipped");
    // The signed column cannot hold UINT64_MAX, so -1 marks an unknown size and is turned into it
    // by the test.
    const qlonglong none = -1;
    // The limit is strict: 1000 bytes pass a limit of 1000 and are skipped by one of 1001.
    QTest::newRow("size equal") << "size 1000" << "http://h/f.bin" << "" << 1000LL << false;
    QTest::newRow("size below") << "size 1001" << "http://h/f.bin" << "" << 1000LL << true;
    QTest::newRow("no size") << "size 1001" << "http://h/f.bin" << "" << none << false;
    QTest::newRow("zi* skips zip") << "skip zi*" << "http://h/a" << "a.zip" << none << true;
    QTest::newRow("zi* keeps zi") << "skip zi*" << "http://h/a" << "a.zi" << none << false;
    // A suggested name wins over the URL even when it has no extension, so the ".zip" of the URL
    // is not looked at.
    QTest::newRow("name without dot ignores url") << "skip zip" << "http://h/a.zip" << "a" << none << false;
    // Without a suggested name the last part of the URL path serves, with its query cut and its
    // escapes decoded: "a%2Ezip?x=1" becomes "a.zip".
    QTest::newRow("url's name") << "skip zip" << "http://h/d/a%2Ezip?x=1" << "" << none << true;
    QTest::newRow("leading dot counts") << "skip zip" << "http://h/a" << ".zip" << none << true;
    QTest::newRow("catch rules over skip") << "catch zip rar|skip exe" << "http://h/a" << "a.exe" << none << true;
    // Once a catch list is set it decides before the skip list: "a.zip" is in both and is still
    // caught.
    QTest::newRow("caught despite skip") << "catch zip rar|skip zip" << "http://h/a" << "a.zip" << none << false;
    QTest::newRow("sub-domain skipped") << "servers example.org" << "http://dl.example.org/a" << "" << none << true;
    QTest::newRow("domain with port") << "servers example.org" << "http://example.org:8080/a" << "" << none << true;
    QTest::newRow("sub-domain with port") << "servers example.org" << "http://dl.example.org:8080/a" << "" << none
                                          << true;
    QTest::newRow("servers off") << "servers-off example.org" << "http://example.org/a" << "" << none << false;
    QTest::newRow("nested url") << "servers example.org" << "http://other.net/r?to=http://example.org/a" << ""
                                << none << false;
    QTest::newRow("monitor off") << "off" << "http://h/a" << "" << none << true;
}

void TestBhCatchRules::skippedBySettings()
{
    QFETCH(QString, rule);
    QFETCH(QString, url);
    QFETCH(QString, name);
    QFETCH(qlonglong, size);
    QFETCH(bool, skipped);
    WebExtensionSettings settings;
    auto& m = settings.browser.monitor;
    for (const QString& part : rule.split('|')) {
        const QString word = part.section(' ', 0, 0);
        // Takes all that follows the first blank, so "catch zip rar" hands over the whole list
        // "zip rar".
        const std::string rest = part.section(' ', 1).toStdString();
        if (word == "size")
            m.skipSmallerThan = std::stoull(rest);
        else if (word == "skip")
            m.skipExtensions = rest;
        else if (word == "catch")
            m.catchExtensions = rest;
        else if (word == "servers" || word == "servers-off") {
            // "servers-off" still fills the list and only clears the switch, which shows that a
            // filled list is ignored while it is off.
            m.skipServersEnabled = word == "servers";
            m.skipServers = rest;
        } else if (word == "off")
            m.enable = false;
    }
    const auto d = crDownload(url.toStdString(), name.toStdString(), size < 0 ? UINT64_MAX : uint64_t(size));
    // These rules need no key state, so no watcher is given; the held key has a test of its own.
    QCOMPARE(d.isSkippedBySettings(settings, nullptr), skipped);
}

void TestBhCatchRules::heldKeySkipsOnlyWhenAsked()
{
    KeyStateWatcher watcher(45, std::make_unique<CrHeldKey>());
    watcher.isPressed(true);
    WebExtensionSettings settings;
    const auto d = crDownload("http://h/a");
    // A held key alone changes nothing, as the setting has to ask for it first.
    QVERIFY(!d.isSkippedBySettings(settings, &watcher));
    settings.browser.monitor.skipIfKeyPressed = true;
    QVERIFY(d.isSkippedBySettings(settings, &watcher));
}

void TestBhCatchRules::browserDownloadBecomesARecord()
{
    WbeIncomingDownloadsProcessor processor(8, nullptr);
    // The folder parts must be dropped whole, leaving "evil" as the title and no extension from
    // the dots before it.
    auto d = crDownload("http://h/f", "../../evil");
    d.httpReferer = "http://page/";
    d.userAgent = "UA";
    d.httpPostData = "a=1";
    auto info = processor.makeDownloadInfo(d);
    QCOMPARE(info->source.webPageUrl, QUrl("http://page/"));
    QCOMPARE(info->source.referer, "http://page/");
    // Bit 0 stays clear when the page address came from the browser's referer; the last case of
    // this test sees it set.
    QCOMPARE(info->source.flags & 1, 0);
    QCOMPARE(info->source.rarelySet->postData, "a=1");
    QCOMPARE(info->webBrowser, 8);
    QCOMPARE(info->createdBy, 1);
    // The extension never comes from a folder part.
    QCOMPARE(info->rarelySet->preferredFileTitle, "evil");
    QCOMPARE(info->rarelySet->preferredFileExt, "");
    struct NameCase
    {
        const char* name;
        const char* title;
        const char* ext;
    };
    // "dir.d/file": the extension is taken from the file name alone, never
    // "d/file" from the folder part.
    for (const NameCase& c : {NameCase{"dir.d/file", "file", ""}, NameCase{"dir.d/file.txt", "file", "txt"},
                              NameCase{".bashrc", ".bashrc", ""}, NameCase{"x.tar.gz", "x.tar", "gz"}}) {
        // A leading dot starts no extension here, although the catch rules count ".zip" as one,
        // and "x.tar.gz" is split at its last dot.
        info = processor.makeDownloadInfo(crDownload("http://h/f", c.name));
        QCOMPARE(info->rarelySet->preferredFileTitle, QString(c.title));
        QCOMPARE(info->rarelySet->preferredFileExt, QString(c.ext));
    }
    // With no referer the page address falls back to the document URL, bit 0 of the flags records
    // that, and the referer itself stays empty.
    d = crDownload("http://h/f");
    d.documentUrl = "http://doc/";
    info = processor.makeDownloadInfo(d);
    QCOMPARE(info->source.webPageUrl, QUrl("http://doc/"));
    QCOMPARE(info->source.flags & 1, 1);
    QVERIFY(info->source.referer.isEmpty());
}

void TestBhCatchRules::cookieTexts_data()
{
    QTest::addColumn<QByteArray>("text");
    // The expected cookies are written as name=value and joined by "|", in the order they were
    // parsed.
    QTest::addColumn<QByteArray>("cookies");
    // A name and value, an empty part, a part without "=", then one more cookie.
    QTest::newRow("stops at a part without =") << QByteArray("a=1;;flag;b=2") << QByteArray("a=1");
    QTest::newRow("empty parts skipped") << QByteArray(";;a=1;;b=2;") << QByteArray("a=1|b=2");
    // A part of blanks is not an empty part: it lacks "=" and so ends the parsing, which loses
    // "b=2".
    QTest::newRow("a blank part has no =") << QByteArray("a=1; ; b=2") << QByteArray("a=1");
    QTest::newRow("first part without =") << QByteArray("flag; a=1") << QByteArray();
    QTest::newRow("semicolon alone") << QByteArray(";") << QByteArray();
    // Only the first "=" separates name from value, so the value keeps its own.
    QTest::newRow("value with =") << QByteArray(" t = x=y ") << QByteArray("t=x=y");
    QTest::newRow("empty value") << QByteArray("a=; b=2") << QByteArray("a=|b=2");
}

void TestBhCatchRules::cookieTexts()
{
    QFETCH(QByteArray, text);
    QFETCH(QByteArray, cookies);
    QList<QByteArray> got;
    // Both halves are trimmed here, so the rows do not settle whether parseCookies() itself
    // removes the blanks.
    for (const QNetworkCookie& c : WbeIncomingDownloadsProcessor::parseCookies(text))
        got.append(c.name().trimmed() + '=' + c.value().trimmed());
    QCOMPARE(got.join('|'), cookies);
}

void TestBhCatchRules::relayIds()
{
    qint64 id = 0;
    // This is the largest signed 64-bit number; the list below holds the next one, which must be
    // refused rather than wrap.
    QVERIFY(omxVltBhIpcVltJsonTaskProcessor::parseId("9223372036854775807", id));
    QCOMPARE(id, Q_INT64_C(9223372036854775807));
    // The whole text has to be the number: a leading blank, a trailing letter or a fraction makes
    // it invalid.
    for (const char* bad : {"", "x", "12x", "9223372036854775808", " 1", "1.0"})
        QVERIFY2(!omxVltBhIpcVltJsonTaskProcessor::parseId(bad, id), bad);
}

QTEST_GUILESS_MAIN(TestBhCatchRules)
#include "tst_bhcatchrules.moc"
