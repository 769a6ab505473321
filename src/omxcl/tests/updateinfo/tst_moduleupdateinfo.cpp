/*
 * Checks how update replies are parsed, written back and turned into changelog text. Each reply is
 * read twice, by the base type and by the full type, because they demand different members:
 * version is enough for the base, while the full type also needs downloadURL and
 * installParameters. Further rows pin down which version values are accepted and that malformed
 * JSON sets nothing. The other tests cover a write and read round trip and the choice between the
 * two changelogs.
 */
#include <QtTest>

#include <sstream>

#include "update/qt/omxjsonserializeobject.h"
#include "update/qt/qtmoduleupdateinfo.h"

class TestModuleUpdateInfo : public QObject
{
    Q_OBJECT
private slots:
    void readsReplies_data();
    void readsReplies();
    void writesEveryMemberAsText();
    void changelog();
};

void TestModuleUpdateInfo::readsReplies_data()
{
    // The version, downloadURL and parcel columns hold what the full type contains after reading,
    // whether or not reading succeeded.
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<bool>("baseReads");
    QTest::addColumn<bool>("reads");
    QTest::addColumn<QByteArray>("version");
    QTest::addColumn<QByteArray>("downloadURL");
    QTest::addColumn<QByteArray>("parcel");
    // Begins with a comma and closes the object, so a row supplies just the opening brace and the
    // version: {"version":7 plus this text is a complete reply.
    const QByteArray rest = R"(,"downloadURL":"https://h/a.exe","installParameters":"/S"})";
    // The parcel is a string that itself holds JSON. It is stored unescaped, as {"k":1}, and the
    // unknown member "other" is ignored.
    QTest::newRow("every member")
        << QByteArray(R"({"parcel":"{\"k\":1}","version":"7.1","downloadURL":"https://h/a.exe",)"
                      R"("installParameters":"/S","installerLaunchAppParameter":"-l","changelogPlain":"p",)"
                      R"("changelogRich":"r","other":5})")
        << true << true << QByteArray("7.1") << QByteArray("https://h/a.exe") << QByteArray(R"({"k":1})");
    QTest::newRow("without the optional members") << QByteArray(R"({"version":"7")" + rest) << true << true
                                                  << QByteArray("7") << QByteArray("https://h/a.exe") << QByteArray();
    QTest::newRow("version 7") << QByteArray(R"({"version":7)" + rest) << true << true << QByteArray("7")
                               << QByteArray("https://h/a.exe") << QByteArray();
    // A numeric version is cut to its whole part, toward zero: 6.9 gives "6", and the next row's
    // -1.5 gives "-1", not "-2".
    QTest::newRow("version 6.9") << QByteArray(R"({"version":6.9)" + rest) << true << true << QByteArray("6")
                                 << QByteArray("https://h/a.exe") << QByteArray();
    QTest::newRow("version -1.5") << QByteArray(R"({"version":-1.5)" + rest) << true << true << QByteArray("-1")
                                  << QByteArray("https://h/a.exe") << QByteArray();
    // A number that doesn't fit in 64 bits is refused instead of being clamped. The refusal also
    // leaves downloadURL empty, although the reply holds one.
    QTest::newRow("version beyond 64 bits")
        << QByteArray(R"({"version":1e300)" + rest) << false << false << QByteArray() << QByteArray() << QByteArray();
    QTest::newRow("version 1e999") << QByteArray(R"({"version":1e999)" + rest) << false << false << QByteArray()
                                   << QByteArray() << QByteArray();
    // A version has to be text or a number; every other JSON kind is refused by both types.
    for (const char* kind : {"true", "null", "[\"7\"]", "{\"v\":\"7\"}"})
        QTest::addRow("version %s", kind) << QByteArray(R"({"version":)") + kind + rest << false << false
                                          << QByteArray() << QByteArray() << QByteArray();
    // A parcel that isn't text doesn't spoil the reply: it stays empty and the other members are
    // read.
    QTest::newRow("a parcel object is skipped")
        << QByteArray(R"({"parcel":{"k":1},"version":"7")" + rest) << true << true << QByteArray("7")
        << QByteArray("https://h/a.exe") << QByteArray();
    // A missing required member makes the full type fail, yet what was found stays set: here the
    // version is "7" although reading returns false. Callers have to go by the return value, not
    // by filled members.
    QTest::newRow("only version") << QByteArray(R"({"version":"7"})") << true << false << QByteArray("7")
                                  << QByteArray() << QByteArray();
    QTest::newRow("no installParameters")
        << QByteArray(R"({"parcel":"x","version":"7","downloadURL":"u"})") << true << false << QByteArray("7")
        << QByteArray("u") << QByteArray("x");
    QTest::newRow("not JSON") << QByteArray("hello") << false << false << QByteArray() << QByteArray()
                              << QByteArray();
    QTest::newRow("empty") << QByteArray() << false << false << QByteArray() << QByteArray() << QByteArray();
    // A reply cut short reads nothing: before, what came before the cut was used.
    QTest::newRow("cut in installParameters")
        << QByteArray(R"({"version":"7","downloadURL":"https://h/a.exe","installParameters":"/S /D=/op)") << false
        << false << QByteArray() << QByteArray() << QByteArray();
    QTest::newRow("cut in downloadURL")
        << QByteArray(R"({"installParameters":"/S","version":"7","downloadURL":"https://h/a.e)") << false << false
        << QByteArray() << QByteArray() << QByteArray();
    QTest::newRow("cut in version") << QByteArray(R"({"version":"7.1)") << false << false << QByteArray()
                                    << QByteArray() << QByteArray();
    // The object itself is complete here, but the extra brace after it makes the whole text
    // invalid JSON, so nothing is taken from it.
    QTest::newRow("cut after the object") << QByteArray(R"({"version":"7")" + rest + "{") << false << false
                                          << QByteArray() << QByteArray() << QByteArray();
}

void TestModuleUpdateInfo::readsReplies()
{
    QFETCH(QByteArray, reply);
    QFETCH(bool, baseReads);
    QFETCH(bool, reads);
    QFETCH(QByteArray, version);
    QFETCH(QByteArray, downloadURL);
    QFETCH(QByteArray, parcel);
    BaseModuleUpdateInfo base;
    QCOMPARE(base.fromJson(reply.toStdString()), baseReads);
    QtModuleUpdateInfo info;
    QCOMPARE(info.fromJson(reply.toStdString()), reads);
    QCOMPARE(QByteArray::fromStdString(info.version), version);
    QCOMPARE(QByteArray::fromStdString(info.downloadURL), downloadURL);
    QCOMPARE(QByteArray::fromStdString(info.parcel), parcel);
    // The remaining members have no columns of their own, so they are checked just for the row
    // that supplies them all.
    if (QByteArray(QTest::currentDataTag()) == "every member") {
        QCOMPARE(info.installParameters, std::string("/S"));
        QCOMPARE(info.installerLaunchAppParameter, std::string("-l"));
        QCOMPARE(info.changelogPlain, std::string("p"));
        QCOMPARE(info.changelogRich, std::string("r"));
    }
}

void TestModuleUpdateInfo::writesEveryMemberAsText()
{
    QtModuleUpdateInfo info;
    // The version comes in as the number 7 and has to leave as the text "7".
    QVERIFY(info.fromJson(R"({"version":7,"downloadURL":"https://h/a.exe","installParameters":"/S"})"));
    info.parcel = R"({"k":1})";
    // In memory this is a backslash followed by the letter n, not a line break, so the writer has
    // to double the backslash.
    info.changelogPlain = "one\\ntwo";
    std::ostringstream out;
    QVERIFY(omxJsonSerializeObject(info, out, 0));
    // An exact comparison, so it also fixes the details: keys in byte order ("installP" before
    // "installe"), empty members written as "", and every slash escaped as \/.
    QCOMPARE(out.str(), std::string(R"({"changelogPlain":"one\\ntwo","changelogRich":"",)"
                                    R"("downloadURL":"https:\/\/h\/a.exe","installParameters":"\/S",)"
                                    R"("installerLaunchAppParameter":"","parcel":"{\"k\":1}","version":"7"})"));
    // Reading the output back shows that the escaped slashes and the quotes inside the parcel
    // return to their original form.
    QtModuleUpdateInfo back;
    QVERIFY(back.fromJson(out.str()));
    QCOMPARE(back.downloadURL, info.downloadURL);
    QCOMPARE(back.parcel, info.parcel);
}

// The rich text wins as soon as it is set, even with a plain one present. In both, the two
// characters backslash and n become a real line break; with neither set the result is empty.
void TestModuleUpdateInfo::changelog()
{
    QtModuleUpdateInfo info;
    QCOMPARE(info.changelog(), QString());
    info.changelogPlain = "one\\ntwo";
    QCOMPARE(info.changelog(), QStringLiteral("one\ntwo"));
    info.changelogRich = "<b>rich</b>\\n<i>x</i>";
    QCOMPARE(info.changelog(), QStringLiteral("<b>rich</b>\n<i>x</i>"));
}

QTEST_MAIN(TestModuleUpdateInfo)
#include "tst_moduleupdateinfo.moc"
