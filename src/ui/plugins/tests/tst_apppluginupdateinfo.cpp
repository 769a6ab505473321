/*
 * Table test for AppPluginUpdateInfo, which parses update JSON in its constructor and afterwards
 * only reports an error, a version and a package URL. The rows cover the flat form, with version
 * and URL at the top level, and the "versions" list, from which one entry is picked by
 * minApiVersion and minFeaturesLevel. Rejected rows state the version and URL as well, because
 * values read before the failure stay readable, so a caller has to look at the error first.
 */
#include "update/apppluginupdateinfo.h"

#include <QTest>

namespace {

// JSON written with single quotes, so the rows stay readable.
QByteArray j(const char* text)
{
    // Every single quote is turned into a double one, so no row written this way can have an
    // apostrophe inside a value.
    return QByteArray(text).replace('\'', '"');
}

} // namespace

class TestAppPluginUpdateInfo : public QObject
{
    Q_OBJECT
private slots:
    void parse_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("error"); // empty: accepted
        QTest::addColumn<QString>("version");
        QTest::addColumn<QString>("url");
        // A bare member without braces, to be spliced into the objects of the rows below.
        const QByteArray a = j("'distributiveUrl': 'https://h/a.zip'");
        QTest::newRow("not json") << QByteArray("{\"version\": ") << "Invalid update info json" << "" << "";
        QTest::newRow("array at top") << QByteArray("[{\"version\": \"1.0\"}]") << "Invalid update info json" << ""
                                      << "";
        QTest::newRow("string at top") << QByteArray("\"1.0\"") << "Invalid update info json" << "" << "";
        // 100000 opening brackets must come back as an ordinary parse error instead of using up
        // the stack.
        QTest::newRow("deep nesting") << QByteArray(100000, '[') << "Invalid update info json" << "" << "";
        QTest::newRow("top level") << "{\"version\": \"1.10\", " + a + "}" << "" << "1.10" << "https://h/a.zip";
        // An empty list, like the object in the next row, counts as no list at all, and the
        // top-level version and URL are used.
        QTest::newRow("empty versions: top level")
                << "{\"versions\": [], \"version\": \"2\", " + a + "}" << "" << "2" << "https://h/a.zip";
        QTest::newRow("versions not an array: top level")
                << "{\"versions\": {}, \"version\": \"2\", " + a + "}" << "" << "2" << "https://h/a.zip";
        // The higher features level wins here, 2 over 1, even though the minApiVersion of that
        // entry is lower, 3 against 9.
        QTest::newRow("features level replaces")
                << j("{'versions': [ "
                     "{'minApiVersion': 9, 'minFeaturesLevel': 1, 'version': '9.1', 'distributiveUrl': 'https://h/9'}, "
                     "{'minApiVersion': 3, 'minFeaturesLevel': 2, 'version': '3.2', 'distributiveUrl': 'https://h/3'}]}")
                << "" << "3.2" << "https://h/3";
        // An entry must be better to replace the one already chosen; on a tie the order in the
        // document decides, so 'a' stays.
        QTest::newRow("equal pair keeps the first")
                << j("{'versions': [ "
                     "{'minApiVersion': 3, 'minFeaturesLevel': 1, 'version': 'a', 'distributiveUrl': 'https://h/a'}, "
                     "{'minApiVersion': 3, 'minFeaturesLevel': 1, 'version': 'b', 'distributiveUrl': 'https://h/b'}]}")
                << "" << "a" << "https://h/a";
        // The first entry has already been taken when the second one fails the whole document, so
        // version 1 and its URL are still reported beside the error.
        QTest::newRow("api 0 anywhere rejects")
                << j("{'versions': [ "
                     "{'minApiVersion': 1, 'version': '1', 'distributiveUrl': 'https://h/1'}, "
                     "{'minApiVersion': 0, 'version': '2', 'distributiveUrl': 'https://h/2'}]}")
                << "Invalid update info json" << "1" << "https://h/1";
        QTest::newRow("api missing rejects")
                << j("{'versions': [{'version': '1', 'distributiveUrl': 'https://h/1'}]}")
                << "Invalid update info json" << "" << "";
        // Text is not converted to a number: '3' gives the same rejection as a real 0.
        QTest::newRow("api as text reads as 0")
                << j("{'versions': [{'minApiVersion': '3', 'version': '1', 'distributiveUrl': 'https://h'}]}")
                << "Invalid update info json" << "" << "";
        // 4e28 does not fit an integer and is neither clamped nor wrapped to some usable value.
        QTest::newRow("api too large for an integer reads as 0")
                << j("{'versions': [{'minApiVersion': 4e28, 'version': '1', 'distributiveUrl': 'https://h'}]}")
                << "Invalid update info json" << "" << "";
        // With API 1 the features level is not looked at, so the 0 does no harm. With API 2, in
        // the next row, leaving the level out rejects the document.
        QTest::newRow("api 1 reads no features level")
                << j("{'versions': [{'minApiVersion': 1, 'minFeaturesLevel': 0, 'version': '1', "
"'distributiveUrl': 'https://h/1'}]}")
                << "" << "1" << "https://h/1";
        QTest::newRow("api 2 needs a features level")
                << j("{'versions': [{'minApiVersion': 2, 'version': '1', 'distributiveUrl': 'https://h/1'}]}")
                << "Invalid update info json" << "" << "";
        // Both entries are well formed but neither is chosen, so the JSON counts as valid and the
        // error is about the version that was never set.
        QTest::newRow("only unsupported: no version")
                << j("{'versions': [ "
                     "{'minApiVersion': 10, 'minFeaturesLevel': 1, 'version': '10', 'distributiveUrl': 'https://h/10'}, "
                     "{'minApiVersion': 9, 'minFeaturesLevel': 4, 'version': '9.4', 'distributiveUrl': 'https://h/9'}]}")
                << "Invalid version" << "" << "";
        // At equal features level the higher API wins, 3 over 2, but only the members an entry has
        // are taken over. The second entry brings no URL, so version 2 is reported with the URL of
        // the first.
        QTest::newRow("earlier url kept")
                << j("{'versions': [ "
                     "{'minApiVersion': 2, 'minFeaturesLevel': 1, 'version': '1', 'distributiveUrl': 'https://h/1'}, "
                     "{'minApiVersion': 3, 'minFeaturesLevel': 1, 'version': '2'}]}")
                << "" << "2" << "https://h/1";
        // The number 2 is not turned into the text "2". The URL is still read, so it is reported
        // along with the version error.
        QTest::newRow("version of wrong type")
                << j("{'version': 2, 'distributiveUrl': 'https://h/1'}") << "Invalid version" << "" << "https://h/1";
        QTest::newRow("element not an object")
                << j("{'versions': [7]}") << "Invalid update info json" << "" << "";
        // The version has passed by the time the URL is refused, and the URL is still returned as
        // it was written.
        QTest::newRow("relative url") << j("{'version': '1', 'distributiveUrl': 'pkg/a.zip'}")
                                      << "Invalid distributive URL" << "1" << "pkg/a.zip";
        QTest::newRow("no url") << j("{'version': '1'}") << "Invalid distributive URL" << "1" << "";
        // The scheme is not judged at this level; AppPluginUpdateManager refuses an http package
        // URL, which its own test covers.
        QTest::newRow("http accepted here") << j("{'version': '1', 'distributiveUrl': 'http://h/a.zip'}")
                                            << "" << "1" << "http://h/a.zip";
    }

    void parse()
    {
        QFETCH(QByteArray, json);
        QFETCH(QString, error);
        QFETCH(QString, version);
        QFETCH(QString, url);
        const AppPluginUpdateInfo info(json);
        // An empty error column means code 0. All rejections share code 7 and the same category,
        // so only the description tells them apart.
        if (error.isEmpty()) {
            QCOMPARE(info.error().code, 0);
        } else {
            QCOMPARE(info.error().code, 7);
            QCOMPARE(info.error().category, std::string("GenericError"));
            QCOMPARE(QString::fromStdString(info.error().description), error);
        }
        // Compared for accepted and rejected rows alike, which pins down what is left after an
        // error.
        QCOMPARE(info.version(), version);
        QCOMPARE(info.distributiveUrl().toString(), url);
    }
};

QTEST_GUILESS_MAIN(TestAppPluginUpdateInfo)
#include "tst_apppluginupdateinfo.moc"
