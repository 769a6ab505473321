/*
 * Checks how plug-in manifests are read, reread and found on disk, mostly by comparing one-line
 * summaries. jsWriteManifest() puts manifest text into a temporary folder, JsPluginInfo reads it
 * from there or straight from bytes, and jsInfoSummary() flattens the result into the string that
 * a row expects. The enumeration test builds a folder tree instead and checks which plug-ins
 * JsPluginsEnumMgr picks. The test of allowed paths changes the process environment, so it puts
 * TEMP back at its end.
 */
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>

#include "jsplugininfo.h"
#include "jspluginsenummgr.h"

namespace {

// Every field a caller reads, on one line, so a row shows what a manifest gives.
QString jsInfoSummary(const JsPluginInfo& i)
{
    QStringList perms(i.permissions().begin(), i.permissions().end());
    // Sorted so that a row does not depend on the order in which permissions() yields its entries.
    perms.sort();
    QStringList deps;
    for (const DependencyInfo& d : i.dependencies())
        deps << d.name + ':' + d.minVersion;
    // The last arg() call fills its five places in one pass, so a '%' in an allowed path, such as
    // "%A%", cannot disturb the places filled beside it.
    return QStringLiteral("%1 %2 '%3' %4/%5/%6 m%7 l%8 s[%9] p[%10] d[%11] u'%12' a[%13]")
        .arg(i.isValid() ? "valid" : "invalid", i.uuid(), i.name())
        .arg(i.minApiVersion())
        .arg(i.minFeaturesLevel())
        .arg(i.targetApiVersion())
        .arg(int(i.isMediaSiteParser()))
        .arg(int(i.isMediaSitePlaylistParser()))
        .arg(i.scripts().join(','), perms.join(','), deps.join(','), i.updateUrl().toString(),
             i.allowedPaths().join(','));
}

// Creates the folder if needed and replaces any earlier manifest. The result is false when the
// file can't be opened or the write is short; empty text succeeds and leaves an empty file. The
// file closes when f goes out of scope, so a caller can read it right after the return.
bool jsWriteManifest(const QString& folder, const QByteArray& text)
{
    QDir().mkpath(folder);
    QFile f(folder + "/manifest.json");
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(text) == text.size();
}

} // namespace

// Qt Test runs the private slots in the order declared here, and manifest() once for each row of
// manifest_data().
class tst_JsPluginInfo : public QObject
{
    Q_OBJECT

private slots:
    void manifest_data();
    void manifest();
    void iconUrl();
    void allowedPaths();
    void reload();
    void enumeration();
};

void tst_JsPluginInfo::manifest_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("summary");
    // The summary of an object that took nothing from its manifest. Text that does not parse, is
    // not a JSON object or has no string uuid ends here, so the name N and minApiVersion 3 of the
    // next rows leave no trace.
    const QString defaults = "invalid  '' 1/1/5 m0 l0 s[] p[] d[] u'' a[]";
    QTest::newRow("minimal") << QByteArray(R"({"uuid":"u","scripts":["a.js"]})")
                             << "valid u '' 1/1/5 m0 l0 s[a.js] p[] d[] u'' a[]";
    QTest::newRow("no uuid") << QByteArray(R"({"name":"N","scripts":["a.js"],"minApiVersion":3})") << defaults;
    QTest::newRow("uuid a number") << QByteArray(R"({"uuid":5,"name":"N","scripts":["a.js"]})") << defaults;
    QTest::newRow("not json") << QByteArray(R"({"uuid":"u","scripts":["a.js"])") << defaults;
    QTest::newRow("an array") << QByteArray(R"([{"uuid":"u","scripts":["a.js"]}])") << defaults;
    QTest::newRow("empty") << QByteArray() << defaults;
    // The uuid, the name and the two parser flags are taken before the scripts are looked at;
    // without a script nothing further is read. So m1 and l1 show up, while minApiVersion stays at
    // 1 instead of 3.
    QTest::newRow("scripts empty keeps what came before it")
        << QByteArray(R"({"uuid":"u","name":"N","mediaParser":true,"mediaListParser":true,"scripts":[],
            "permissions":["launchPython"],"dependencies":{"a":{}},"updateUrl":"https://up.example/",
            "minApiVersion":3,"allowedPaths":["%HOME%"]})")
        << "invalid u 'N' 1/1/5 m1 l1 s[] p[] d[] u'' a[]";
    QTest::newRow("scripts not an array") << QByteArray(R"({"uuid":"u","scripts":"a.js"})")
                                          << "invalid u '' 1/1/5 m0 l0 s[] p[] d[] u'' a[]";
    QTest::newRow("non-string script is an empty entry") << QByteArray(R"({"uuid":"u","scripts":["a.js",7]})")
                                                         << "valid u '' 1/1/5 m0 l0 s[a.js,] p[] d[] u'' a[]";
    QTest::newRow("wrong types fall back")
        << QByteArray(R"({"uuid":"u","name":5,"mediaParser":"true","mediaListParser":1,"scripts":["a.js"],
            "permissions":"launchPython","dependencies":["a"],"updateUrl":7,"allowedPaths":{"a":1}})")
        << "valid u '' 1/1/5 m0 l0 s[a.js] p[] d[] u'' a[]";
    // The repeated launchDeno counts once. Dependencies come out as a, then b, although the
    // manifest writes b first; a has no minVersion and shows an empty one, and x is dropped
    // because its value is not an object.
    QTest::newRow("all members")
        << QByteArray(R"({"uuid":"u","name":"N","mediaParser":true,"scripts":["a.js","b.js"],
            "permissions":["launchDeno","launchPython","launchDeno"],"updateUrl":"https://up.example/u?x=1",
            "minApiVersion":2,"minFeaturesLevel":4,"targetApiVersion":7,"allowedPaths":["%A%","/b"],
            "dependencies":{"b":{"minVersion":"3.10"},"a":{},"x":5}})")
        << "valid u 'N' 2/4/7 m1 l0 s[a.js,b.js] p[launchDeno,launchPython] d[a:,b:3.10] "
           "u'https://up.example/u?x=1' a[%A%,/b]";
    // Zero, negative numbers, fractions, 1e10 (beyond 32 bits) and other JSON types are not
    // accepted as a version and leave the default of 1.
    for (const char* n : {"0", "-3", "2.5", "\"2\"", "1e10", "true", "null"})
        QTest::newRow(qPrintable(QStringLiteral("minApiVersion %1").arg(n)))
            << (QByteArray(R"({"uuid":"u","scripts":["a.js"],"minApiVersion":)") + n + "}")
            << "valid u '' 1/1/5 m0 l0 s[a.js] p[] d[] u'' a[]";
    // JSON has one number type, so 2.0 is as much the whole number 2 as 2 is.
    for (const char* n : {"2", "2.0"})
        QTest::newRow(qPrintable(QStringLiteral("minApiVersion %1").arg(n)))
            << (QByteArray(R"({"uuid":"u","scripts":["a.js"],"minApiVersion":)") + n + "}")
            << "valid u '' 2/1/5 m0 l0 s[a.js] p[] d[] u'' a[]";
}

void tst_JsPluginInfo::manifest()
{
    QFETCH(QByteArray, text);
    QFETCH(QString, summary);
    QCOMPARE(jsInfoSummary(JsPluginInfo(text)), summary);
    // The folder form reads the same file.
    QTemporaryDir dir;
    QVERIFY(jsWriteManifest(dir.path() + "/p", text));
    const JsPluginInfo fromFolder(dir.path() + "/p");
    QCOMPARE(jsInfoSummary(fromFolder), summary);
    QCOMPARE(fromFolder.path(), dir.path() + "/p");
}

void tst_JsPluginInfo::iconUrl()
{
    QTemporaryDir dir;
    const QString folder = dir.path() + "/p";
    const QByteArray text = R"({"uuid":"u","icon":"img/i.png","scripts":["a.js"]})";
    QVERIFY(jsWriteManifest(folder, text));
    const QUrl expected = QUrl::fromLocalFile(folder + "/img/i.png");
    // A trailing slash on the folder must not change the icon's URL, while path() gives the folder
    // back exactly as it was passed.
    QCOMPARE(JsPluginInfo(folder).iconUrl(), expected);
    QCOMPARE(JsPluginInfo(folder + "/").iconUrl(), expected);
    QCOMPARE(JsPluginInfo(folder + "/").path(), folder + "/");
    // Bytes have no folder: no icon, and nothing to reload.
    JsPluginInfo bytes(text);
    QVERIFY(bytes.isValid());
    QVERIFY(bytes.iconUrl().isEmpty());
    bytes.reload();
    QCOMPARE(jsInfoSummary(bytes), "valid u '' 1/1/5 m0 l0 s[a.js] p[] d[] u'' a[]");
}

void tst_JsPluginInfo::allowedPaths()
{
    const QByteArray oldTemp = qgetenv("TEMP");
    qputenv("TEMP", "/tmp/vlt-temp");
    qunsetenv("VLT_TEST_UNSET_VAR");
    // The length is chosen for the limit on expanded paths: 9998 characters are still kept, and
    // the last entry, one slash longer at 9999, is dropped.
    qputenv("VLT_TEST_HUGE_VAR", QByteArray(9998, 'x'));
    const JsPluginInfo info(QByteArray(R"({"uuid":"u","scripts":["a.js"],"allowedPaths":[
        "%TEMP%\\cache", "C:\\abs", "%VLT_TEST_UNSET_VAR%/y", "%TEMP%/x", "%TEMP%%TEMP%", "%%", "%TEMP",
        "%VLT_TEST_HUGE_VAR%", "%VLT_TEST_HUGE_VAR%/"]})"));
    QCOMPARE(info.allowedPaths().size(), 9);
    // Nine entries give seven paths: "C:\abs", which has no variable, and the overlong last one
    // are left out. Backslashes become slashes, each closed %NAME% is replaced, even twice in a
    // row, and an unset name, "%%" or an unclosed "%TEMP" stays as written.
    QCOMPARE(info.thisMachineAllowedPaths(),
             (QStringList{"/tmp/vlt-temp/cache", "%VLT_TEST_UNSET_VAR%/y", "/tmp/vlt-temp/x",
                          "/tmp/vlt-temp/tmp/vlt-temp", "%%", "%TEMP", QString(9998, 'x')}));
    // Read anew each call: TEMP unset now stays as written.
    qunsetenv("TEMP");
    QCOMPARE(info.thisMachineAllowedPaths().first(), "%TEMP%/cache");
    QCOMPARE(info.thisMachineAllowedPaths().at(2), "%TEMP%/x");
    qunsetenv("VLT_TEST_HUGE_VAR");
    // qgetenv() gives a null array for a variable that was not set; TEMP is already unset at this
    // point, so that case needs nothing more.
    if (!oldTemp.isNull())
        qputenv("TEMP", oldTemp);
}

void tst_JsPluginInfo::reload()
{
    QTemporaryDir dir;
    const QString folder = dir.path() + "/p";
    QVERIFY(jsWriteManifest(folder, R"({"uuid":"u","name":"N","scripts":["a.js"],"minApiVersion":3})"));
    JsPluginInfo info(folder);
    const QString before = jsInfoSummary(info);
    QCOMPARE(before, "valid u 'N' 3/1/5 m0 l0 s[a.js] p[] d[] u'' a[]");
    // The text is cut off and does not parse, so the reload must leave each field in the summary
    // as it was.
    QVERIFY(jsWriteManifest(folder, R"({"uuid":"v",)"));
    info.reload();
    QCOMPARE(jsInfoSummary(info), before);
    QVERIFY(jsWriteManifest(folder, R"({"name":"M","scripts":["b.js"]})"));
    info.reload();
    QCOMPARE(jsInfoSummary(info), "valid  'N' 3/1/5 m0 l0 s[a.js] p[] d[] u'' a[]");
    // With no manifest to read, the reload changes nothing either.
    QVERIFY(QFile::remove(folder + "/manifest.json"));
    info.reload();
    QCOMPARE(jsInfoSummary(info), "valid  'N' 3/1/5 m0 l0 s[a.js] p[] d[] u'' a[]");
    // A later manifest overwrites only what it supplies.
    QVERIFY(jsWriteManifest(folder, R"({"uuid":"w","scripts":["c.js"],"minFeaturesLevel":2})"));
    info.reload();
    // minApiVersion keeps the 3 of the first manifest because this one gives none, but the name,
    // missing here too, ends up empty.
    QCOMPARE(jsInfoSummary(info), "valid w '' 3/2/5 m0 l0 s[c.js] p[] d[] u'' a[]");
}

void tst_JsPluginInfo::enumeration()
{
    QVERIFY(JsPluginsEnumMgr(QString()).plugins().isEmpty());
    QTemporaryDir dir;
    QVERIFY(JsPluginsEnumMgr(dir.path() + "/missing").plugins().isEmpty());
    const QString root = dir.path() + "/root";
    // The same uuid goes into two folders: the enumeration does not merge duplicates, so both must
    // be listed.
    const QByteArray good = R"({"uuid":"same","scripts":["a.js"]})";
    QVERIFY(jsWriteManifest(root + "/a", good));
    QVERIFY(jsWriteManifest(root + "/b", good));
    QVERIFY(jsWriteManifest(root + "/.hidden", R"({"uuid":"hidden","scripts":["a.js"]})"));
    QVERIFY(jsWriteManifest(root + "/noscripts", R"({"uuid":"noscripts"})"));
    // Only direct sub-folders count: "deep" has no manifest of its own, and "nested" lies one
    // level too far down. The manifest in the root itself is not a plug-in either.
    QVERIFY(jsWriteManifest(root + "/deep/nested", R"({"uuid":"nested","scripts":["a.js"]})"));
    QVERIFY(jsWriteManifest(root, R"({"uuid":"file","scripts":["a.js"]})"));
    QVERIFY(jsWriteManifest(dir.path() + "/outside", R"({"uuid":"linked","scripts":["a.js"]})"));
    QVERIFY(QFile::link(dir.path() + "/outside", root + "/link"));
    // A link to a file is not a folder and must be passed over, unlike the link to a folder above
    // it.
    QVERIFY(QFile::link(dir.path() + "/outside/manifest.json", root + "/filelink"));

    const JsPluginsEnumMgr mgr(root);
    QStringList found;
    for (const auto& p : mgr.plugins()) {
        QVERIFY(p->isValid());
        QVERIFY(p->path().startsWith(root + "/"));
        found << QDir(p->path()).dirName() + "=" + p->uuid();
    }
    // The directory iterator promises no order, so the names are sorted before they are compared.
    found.sort();
    QCOMPARE(found, (QStringList{"a=same", "b=same", "link=linked"}));
    const JsPluginsEnumMgr copy = mgr;
    QCOMPARE(copy.plugins().size(), 3);
    // Copying the manager copies shared pointers, so both lists must lead to the very same plug-in
    // objects.
    for (int i = 0; i < 3; ++i)
        QCOMPARE(copy.plugins().at(i).get(), mgr.plugins().at(i).get());
}

// The test class is defined in this source file, so its moc output has to be included below for
// the class to link.
QTEST_GUILESS_MAIN(tst_JsPluginInfo)
#include "tst_jsplugininfo.moc"
