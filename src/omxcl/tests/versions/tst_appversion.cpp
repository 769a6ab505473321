/*
 * Checks how version texts are parsed, ordered and printed, and how file names are made fit for
 * use. Tables feed the cases; the ordering table serves both the comparison of parsed versions and
 * the one that takes texts, so the two cannot drift apart. Comparisons are made in both
 * directions, which must give opposite signs. The file name rows cover replaced characters, device
 * names and the length limit.
 */
#include "qt/misc/sanitizefilename.h"
#include "update/qt/appversion.h"
#include "update/qt/compareversions.h"

#include "testlogcapture.h"

#include <QTest>

namespace {

// The results of fromString() are dropped on purpose: a text without a number leaves a version
// without parts, which ranks below one that has them.
int cmp(const char* a, const char* b)
{
    AppVersion x, y;
    x.fromString(a);
    y.fromString(b);
    return AppVersion::compare(x, y);
}

} // namespace

class TestAppVersion : public QObject
{
    Q_OBJECT
private slots:
    void parse_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("parts"); // value/leading zeros
        QTest::addColumn<QString>("rest");
        QTest::newRow("empty") << "" << false << "" << "";
        QTest::newRow("plain") << "3.12.4" << true << "3/0 12/0 4/0" << "";
        // The "v" and the blanks around the dot are skipped, but the blank before "beta" stays
        // with the rest.
        QTest::newRow("prefix, blanks, text") << "  v 1 . 2 beta" << true << "1/0 2/0" << " beta";
        // A full date in front is passed over, and the comma separates parts just as the dot does:
        // 2.0,7 gives 2, 0 and 7.
        QTest::newRow("build date skipped") << "12/31/2023 2.0,7" << true << "2/0 0/0 7/0" << "";
        // Without a year it is no date, so 12 becomes the version and parsing stops at the slash.
        QTest::newRow("half a date is a number") << "12/31 x" << true << "12/0" << "/31 x";
        QTest::newRow("trailing zeros dropped to two") << "1.0.0.0" << true << "1/0 0/0" << "";
        QTest::newRow("leading zeros kept") << "1.05" << true << "1/0 5/1" << "";
        QTest::newRow("no digits") << "beta" << false << "" << "";
    }

    void parse()
    {
        QFETCH(QString, text);
        QFETCH(bool, ok);
        QFETCH(QString, parts);
        QFETCH(QString, rest);
        AppVersion v;
        QCOMPARE(v.fromString(text.toStdString()), ok);
        QStringList got;
        // Builds the same value/zeros form as the table, so 1.05 reads "1/0 5/1".
        for (const auto& p : v.parts())
            got << QString("%1/%2").arg(p.value).arg(p.leadingZeros);
        QCOMPARE(got.join(' '), parts);
        QCOMPARE(QString::fromStdString(v.text()), rest);
    }

    void compare_data()
    {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<int>("result");
        QTest::newRow("patch above") << "3.12.4" << "3.12.3" << 1;
        QTest::newRow("numeric, not text order") << "3.12.10" << "3.12.3" << 1;
        QTest::newRow("minor above") << "3.13" << "3.12.3" << 1;
        QTest::newRow("equal") << "3.12.3" << "3.12.3" << 0;
        QTest::newRow("fewer parts") << "3.12" << "3.12.3" << -1;
        // Parsing has already dropped the extra zeros, so both sides hold 3 and 12. In the row
        // above, a real third part makes the longer version the greater.
        QTest::newRow("extra zeros equal") << "3.12.0.0" << "3.12" << 0;
        QTest::newRow("leading zero smaller") << "1.05" << "1.5" << -1;
        QTest::newRow("empty below any") << "" << "0.1" << -1;
        QTest::newRow("both empty") << "" << "" << 0;
        QTest::newRow("text ignored") << "2.1 beta" << "2.1" << 0;
        QTest::newRow("patch ten") << "2.7.7" << "2.7.10" << -1;
        QTest::newRow("next minor") << "2.7.7" << "2.8" << -1;
        QTest::newRow("ten above five") << "1.5" << "1.10" << -1;
        // Leading zeros are weighed before the value: 05 ranks below 4 although 5 is greater, much
        // as in a decimal fraction.
        QTest::newRow("leading zero below lower value") << "1.05" << "1.4" << -1;
        // A part of value 0 counts no leading zeros, so 00 and 0 are the same part.
        QTest::newRow("zero has no leading zeros") << "1.0" << "1.00" << 0;
        QTest::newRow("prefix ignored") << "V2.7.7" << "2.7.7" << 0;
        QTest::newRow("suffix ignored") << "2.7.7-rc1" << "2.7.7" << 0;
        QTest::newRow("words below a number") << "deno" << "1.0" << -1;
        QTest::newRow("two wordings equal") << "beta" << "deno" << 0;
    }

    void compare()
    {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(int, result);
        QCOMPARE(cmp(a.toUtf8().constData(), b.toUtf8().constData()), result);
        QCOMPARE(cmp(b.toUtf8().constData(), a.toUtf8().constData()), -result);
    }

    // The text form logs each side that holds no number and compares the same.
    void compareTexts()
    {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(int, result);
        TestLogCapture log;
        QCOMPARE(compareVersions(a, b), result);
        QCOMPARE(compareVersions(b, a), -result);
        AppVersion x;
        const int expected = (x.fromString(a.toStdString()) ? 0 : 1) + (x.fromString(b.toStdString()) ? 0 : 1);
        const QString text = log.text();
        const int first = int(text.count(QStringLiteral("ASSERTION FAILED: ver1.fromString(v1.toStdString())")));
        const int second = int(text.count(QStringLiteral("ASSERTION FAILED: ver2.fromString(v2.toStdString())")));
        // With the sides swapped, a text without a number is logged once as ver1 and once as ver2.
        // For "" against "0.1" one side fails, so the two calls log two lines, one of each kind;
        // with both sides failing there are four.
        QCOMPARE(first + second, 2 * expected);
        QCOMPARE(first, second);
    }
    void compareTexts_data() { compare_data(); }

    void toText()
    {
        using P = AppVersion::Part;
        QCOMPARE(AppVersion({P{6, 0}, P{36, 0}, P{0, 0}, P{0, 0}}).toString(), std::string("6.36"));
        QCOMPARE(AppVersion({P{2, 0}, P{0, 0}}).toString(), std::string("2.0"));
        QCOMPARE(AppVersion({P{1, 0}, P{5, 1}}).toString(), std::string("1.05"));
        QCOMPARE(AppVersion({P{3, 0}}).toString(), std::string("3"));
        QCOMPARE(AppVersion({}, " beta").toString(), std::string(" beta"));
        AppVersion parsed;
        QVERIFY(parsed.fromString("v1.007.0 rc1"));
        // The 007 is held as value 7 with two leading zeros and printed in full. The "v" and the
        // last zero are lost, so the text does not come back unchanged.
        QCOMPARE(parsed.toString(), std::string("1.007 rc1"));
    }

    void sanitizeFileName_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("limit");
        QTest::addColumn<QString>("result");
        QTest::newRow("empty") << "" << false << "";
        // A whole run of bad characters becomes one replacement, so ?<> turns into a single
        // underscore. The line break counts as bad too.
        QTest::newRow("runs of bad characters") << "a/b\\\\c?<>d:*|\"e\nf" << false << "a_b_c_d_e_f";
        // The dots may stay, because without the slashes they no longer lead to another directory.
        QTest::newRow("path escape") << "../../etc/passwd" << false << ".._.._etc_passwd";
        QTest::newRow("device name") << "NUL" << false << "_";
        QTest::newRow("device-like name kept") << "console" << false << "console";
        QTest::newRow("trailing blanks and dots") << "name. . " << false << "name";
        QTest::newRow("only dots") << ".." << false << "";
        // The limit is 248 bytes with the extension included: 244 letters and the 4 of ".mp4".
        QTest::newRow("long name keeps extension") << QString(300, 'x') + ".mp4" << true << QString(244, 'x') + ".mp4";
        QTest::newRow("long name without dot") << QString(300, 'y') << true << QString(248, 'y');
        // The limit counts UTF-8 bytes, and a character is never split.
        const QString cyrillic = QString::fromUtf8("\xd0\xb6");
        // 122 letters of 2 bytes and 4 for the extension make 248; with 4-byte letters it is 61 ×
        // 4 + 4. Without an extension 62 × 4 fills the limit, and 124 × 2 just fits and is left
        // alone.
        QTest::newRow("two-byte letters") << cyrillic.repeated(200) + ".mp4" << true << cyrillic.repeated(122) + ".mp4";
        const QString emoji = QString::fromUtf8("\xf0\x9f\x98\x80");
        QTest::newRow("four-byte letters") << emoji.repeated(100) + ".txt" << true << emoji.repeated(61) + ".txt";
        QTest::newRow("wide letters without dot") << emoji.repeated(100) << true << emoji.repeated(62);
        QTest::newRow("short wide name kept") << cyrillic.repeated(124) << true << cyrillic.repeated(124);
    }

    void sanitizeFileName()
    {
        QFETCH(QString, text);
        QFETCH(bool, limit);
        QFETCH(QString, result);
        // The leading :: picks the free function under test; without it the name would mean this
        // slot.
        QCOMPARE(::sanitizeFileName(text, limit, "_"), result);
    }
};

QTEST_GUILESS_MAIN(TestAppVersion)
#include "tst_appversion.moc"
