/*
 * Runs AppJsPluginInstaller on zip packages in a temporary folder and judges it by error code,
 * error source and the files left on disk. Packages come from a list of entries, which allows
 * malformed archives, or from a folder that can be signed with a key made once at the start.
 * queryInfo answers inside the call, while installs and removals report through finished() and so
 * need a running event loop; most tests wait for it in installNow. The tests share the temporary
 * folder and stay apart by the names of their sub-folders.
 */
#include "js/appjsplugininfo.h"
#include "js/appjsplugininstaller.h"
#include "jsplugininfo.h"
#include "testfiles.h"
#include "testpluginpackages.h"
#include "testpluginsigning.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTimer>
#include <QTemporaryDir>
#include <QTest>
#include <quazip.h>
#include <quazipfile.h>
#include <quazipnewinfo.h>

using TestPluginPackages::Entry;
using TestPluginPackages::manifest;
using TestPluginPackages::tree;

namespace {

// A result that keeps code -1 means the signal was missing, early, repeated or had wrong
// arguments. No test expects -1 or an empty source from a refused install, so such a result fails
// the caller's comparison.
struct InstallResult
{
    int code = -1;
    std::string source;
    QStringList dangerous;
};

// The one finished() of a call, checked for its arguments.
InstallResult installNow(AppJsPluginInstaller& installer, const QString& package, const QString& destination,
                         bool checkPermissions, bool checkSignature)
{
    // The spy has to exist before the call, or a signal sent inside installPlugin would go
    // unnoticed.
    QSignalSpy finished(&installer, &AppJsPluginInstaller::finished);
    installer.installPlugin(package, destination, checkPermissions, checkSignature);
    InstallResult result;
    // It comes from the worker, never inside the call.
    if (!finished.isEmpty() || !finished.wait(30000))
        return result;
    // The first argument is true for an install and false for a removal. Both paths must come back
    // exactly as passed, trailing separators included.
    if (finished.size() != 1 || !finished[0][0].toBool() || finished[0][1].toString() != package ||
        finished[0][2].toString() != destination)
        return result;
    const auto error = finished[0][3].value<AbstractError>();
    result.code = error.code;
    result.source = error.source;
    result.dangerous = finished[0][4].toStringList();
    return result;
}

// A seam failing the renames whose number is listed (1 = the first).
class BlockedRenameInstaller : public AppJsPluginInstaller
{
public:
    using AppJsPluginInstaller::AppJsPluginInstaller;
    // Set before the install starts, as renameFolder reads the list while the install runs.
    QList<int> failing;
    int calls = 0;

protected:
    bool renameFolder(const QString& from, const QString& to) override
    {
        // The count rises before the test, so a refused rename uses up a number too. With {2} the
        // first rename really happens, the second returns false without touching the disk and a
        // third would go through again.
        return !failing.contains(++calls) && AppJsPluginInstaller::renameFolder(from, to);
    }
};

// Sets or clears the Linux immutable attribute on the folder itself, not on what is in it. While
// it is set the folder can't be renamed. False when chattr can't be started or the user lacks the
// right, so a caller can skip.
bool setImmutable(const QString& path, bool on)
{
    return QProcess::execute("chattr", {on ? "+i" : "-i", path}) == 0;
}

} // namespace

// Qt Test calls initTestCase first and then the slots in the order declared here, each _data slot
// giving the rows of its namesake. The key pair is shared by the tests, while each test makes its
// own installer with the public half.
class TestAppJsPluginInstaller : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void queryInfo_data();
    void queryInfo();
    void checks_data();
    void checks();
    void unsafeEntries_data();
    void unsafeEntries();
    void tooLarge();
    void replacesOldVersion();
    void blockedRenameKeepsOldVersion_data();
    void blockedRenameKeepsOldVersion();
    void uninstall();
    void largePackageUnpacksOnTheWorker();

private:
    QString package(const QString& name, const QList<Entry>& entries);
    // A package made from a folder, signed with the test key when asked.
    QString folderPackage(const QString& name, const QByteArray& manifestText, bool sign);

    // Deleted with the test object, together with the packages, sources and installed plug-ins
    // below it.
    QTemporaryDir m_dir;
    // The path of the private key file, not the key itself.
    QString m_key;
    QByteArray m_publicKey;
};

void TestAppJsPluginInstaller::initTestCase()
{
    m_key = m_dir.filePath("key.pem");
    QVERIFY(TestPluginSigning::makeRsaKey(m_key));
    m_publicKey = TestPluginSigning::publicKeyOf(m_key);
    QVERIFY(!m_publicKey.isEmpty());
}

// A list can hold what a folder on disk can't, such as one name twice or a path with "../". An
// empty string means the package could not be written.
QString TestAppJsPluginInstaller::package(const QString& name, const QList<Entry>& entries)
{
    const QString path = m_dir.filePath("packages/" + name + ".zip");
    QDir().mkpath(QFileInfo(path).path());
    return TestPluginPackages::writeZip(path, entries) ? path : QString();
}

QString TestAppJsPluginInstaller::folderPackage(const QString& name, const QByteArray& manifestText, bool sign)
{
    const QString folder = m_dir.filePath("sources/" + name);
    writeFile(folder + "/manifest.json", manifestText);
    // The line end is CRLF on purpose of the check in replacesOldVersion, which compares these
    // bytes after unpacking; change both together.
    writeFile(folder + "/main.js", "var msParser = {};\r\n");
    writeFile(folder + "/lib/util.js", "// util\n");
    // Signing comes after the last file is written, as the signature covers the folder as it
    // stands at that moment.
    if (sign && !TestPluginSigning::signFolder(folder, m_key))
        return {};
    const QString path = m_dir.filePath("packages/" + name + ".zip");
    QDir().mkpath(QFileInfo(path).path());
    return TestPluginPackages::zipFolder(path, folder) ? path : QString();
}

// An empty uuid marks a row whose package must be refused; source then tells which place in the
// installer refused it.
void TestAppJsPluginInstaller::queryInfo_data()
{
    QTest::addColumn<QList<Entry>>("entries");
    QTest::addColumn<QString>("uuid");
    QTest::addColumn<QByteArray>("source");
    // The version, permission and API level here are the values queryInfo compares for the
    // accepted row, so they must change together.
    const QByteArray good = manifest("u1", "1.2", "\"permissions\": [\"launchDeno\"], \"minApiVersion\": 3");
    QTest::newRow("top-level manifest") << QList<Entry>{{"main.js", "x"}, {"manifest.json", good}} << "u1"
                                        << QByteArray();
    // A valid manifest counts only at the top level of the archive, and the next row shows that
    // the case of its name matters.
    QTest::newRow("manifest in a sub-folder") << QList<Entry>{{"p/manifest.json", good}} << "" << QByteArray("appjsplugininstaller,51");
    QTest::newRow("Manifest.json") << QList<Entry>{{"Manifest.json", good}} << "" << QByteArray("appjsplugininstaller,51");
    QTest::newRow("no uuid") << QList<Entry>{{"manifest.json", "{\"scripts\": [\"a.js\"]}"}} << ""
                             << QByteArray("appjsplugininstaller,51");
    QTest::newRow("wrong types") << QList<Entry>{{"manifest.json", "{\"uuid\": 5, \"scripts\": \"a.js\"}"}} << ""
                                 << QByteArray("appjsplugininstaller,51");
    QTest::newRow("not JSON") << QList<Entry>{{"manifest.json", "{uuid"}} << "" << QByteArray("appjsplugininstaller,51");
    // The third field makes the entry a link, and the second is then its target.
    QTest::newRow("manifest as a link") << QList<Entry>{{"manifest.json", "/etc/passwd", true}} << ""
                                        << QByteArray("appjsplugininstaller,51");
    // The padding alone is as long as the bound, so the manifest exceeds it by the length of its
    // JSON text. Trailing spaces are valid JSON, so it is the size that gets it refused.
    QTest::newRow("manifest too large")
            << QList<Entry>{{"manifest.json", good + QByteArray(AppJsPluginInstaller::maxManifestSize, ' ')}} << ""
            << QByteArray("appjsplugininstaller,51");
    // Read first, installed last: neither is believed.
    QTest::newRow("two manifests")
            << QList<Entry>{{"manifest.json", good}, {"manifest.json", manifest("u2", "1.0", "\"permissions\": []")}}
            << "" << QByteArray("appjsplugininstaller,51");
    // The manifest is sound and single here: any name listed twice spoils the archive, not just
    // the manifest's.
    QTest::newRow("a script twice") << QList<Entry>{{"manifest.json", good}, {"main.js", "a"}, {"main.js", "b"}} << ""
                                    << QByteArray("appjsplugininstaller,51");
    // The unpacker opens no archive without entries.
    QTest::newRow("empty archive") << QList<Entry>{} << "" << QByteArray("appjsplugininstaller,55");
}

void TestAppJsPluginInstaller::queryInfo()
{
    QFETCH(QList<Entry>, entries);
    QFETCH(QString, uuid);
    QFETCH(QByteArray, source);
    const QString path = package(QString::fromLatin1(QTest::currentDataTag()).replace(' ', '_'), entries);
    QVERIFY(!path.isEmpty());
    AppJsPluginInstaller installer(m_publicKey);
    QSignalSpy finished(&installer, &AppJsPluginInstaller::finished);
    AbstractError error;
    const auto info = installer.queryInfo(path, error);
    // Checked before the result: the answer comes by return value and error, and finished() stays
    // silent for a query.
    QCOMPARE(finished.size(), 0);
    if (uuid.isEmpty()) {
        QVERIFY(!info);
        QCOMPARE(error.code, 1);
        QCOMPARE(QByteArray::fromStdString(error.source), source);
        return;
    }
    QVERIFY(info);
    QCOMPARE(error.code, 0);
    QCOMPARE(info->uuid(), uuid);
    QCOMPARE(info->version(), QString("1.2"));
    // "launchDeno" is reported as the manifest asks for it; whether it may be granted is decided
    // at the install.
    QCOMPARE(info->permissions(), QSet<QString>{"launchDeno"});
    QCOMPARE(info->minApiVersion(), 3);
    // Read from bytes: the information has no folder.
    QVERIFY(static_cast<AppJsPluginInfo*>(info.data())->jsPluginInfo()->path().isEmpty());
}

// Code 0 is an accepted package, 4 a refusal over permissions, with their names in dangerous, and
// 9 a refusal over the signature.
void TestAppJsPluginInstaller::checks_data()
{
    QTest::addColumn<QByteArray>("permissions");
    QTest::addColumn<bool>("sign");
    QTest::addColumn<bool>("checkPermissions");
    QTest::addColumn<bool>("checkSignature");
    QTest::addColumn<int>("code");
    QTest::addColumn<QStringList>("dangerous");
    // "other" never shows up in an expected list, so only the two launch permissions count as
    // dangerous.
    const QByteArray deno = "[\"launchDeno\"]", both = "[\"launchDeno\", \"other\", \"launchPython\"]";
    QTest::newRow("unsigned harmless") << QByteArray("[\"other\"]") << false << true << false << 0 << QStringList();
    QTest::newRow("unsigned launchDeno") << deno << false << true << false << 4 << QStringList{"launchDeno"};
    // The manifest names launchDeno first but the result has launchPython first: the order is the
    // installer's, and the comparison depends on it.
    QTest::newRow("unsigned both") << both << false << true << false << 4
                                   << QStringList{"launchPython", "launchDeno"};
    // Without the permission check the install passes and the dangerous names are not reported
    // either.
    QTest::newRow("unsigned both, consent given") << both << false << false << false << 0 << QStringList();
    QTest::newRow("unsigned harmless, signature asked") << QByteArray("[]") << false << true << true << 9
                                                        << QStringList();
    // Both faults are present and the answer is 9 with an empty list, so the signature is judged
    // before the permissions.
    QTest::newRow("unsigned both, signature asked") << both << false << true << true << 9 << QStringList();
    // A valid signature lifts the refusal that the same permissions meet in an unsigned package.
    QTest::newRow("signed both, both checks") << both << true << true << true << 0 << QStringList();
}

void TestAppJsPluginInstaller::checks()
{
    QFETCH(QByteArray, permissions);
    QFETCH(bool, sign);
    QFETCH(bool, checkPermissions);
    QFETCH(bool, checkSignature);
    QFETCH(int, code);
    QFETCH(QStringList, dangerous);
    // The tag serves as folder name, package name and part of the uuid: "unsigned both, consent
    // given" becomes "unsigned_both_consent_given".
    const QString tag = QString::fromLatin1(QTest::currentDataTag()).replace(' ', '_').remove(',');
    const QString path = folderPackage(tag, manifest("u-" + tag, "1.0", "\"permissions\": " + permissions), sign);
    QVERIFY(!path.isEmpty());
    const QString plugins = m_dir.filePath("checks/" + tag);
    // Only the parent folder is made; "p" does not exist yet, so this is a first install.
    QDir().mkpath(plugins);
    AppJsPluginInstaller installer(m_publicKey);
    const InstallResult result = installNow(installer, path, plugins + "/p", checkPermissions, checkSignature);
    QCOMPARE(result.code, code);
    QCOMPARE(result.dangerous, dangerous);
    if (code == 0) {
        QCOMPARE(tree(plugins + "/p").contains("lib/util.js"), true);
        // The signature file is unpacked like any other file of the package, and is there only if
        // the package had one.
        QCOMPARE(QFileInfo::exists(plugins + "/p/signature.dat"), sign);
        QCOMPARE(tree(plugins).filter(".tmp"), QStringList());
    } else {
        // A refused package leaves nothing behind, neither "p" nor the folder it was unpacked
        // into.
        QCOMPARE(tree(plugins), QStringList());
        QCOMPARE(QByteArray::fromStdString(result.source),
                 QByteArray(code == 9 ? "appjsplugininstaller,82" : "appjsplugininstaller,90"));
    }
}

void TestAppJsPluginInstaller::unsafeEntries_data()
{
    QTest::addColumn<QList<Entry>>("entries");
    const Entry good{"manifest.json", manifest("unsafe")};
    QTest::newRow("../x") << QList<Entry>{good, {"../x", "escaped"}};
    // Counted from "plugins/p.tmp", where packages are unpacked, this would end as "x" beside
    // "plugins", and the row above as "plugins/x". Both places lie inside the tree that
    // unsafeEntries compares.
    QTest::newRow("deeper ../") << QList<Entry>{good, {"lib/../../../x", "escaped"}};
    QTest::newRow("/x") << QList<Entry>{good, {m_dir.filePath("x"), QByteArray("escaped")}};
    // The link points to the test's root folder, so writing "lib/x" through it would make "x"
    // there.
    QTest::newRow("link out") << QList<Entry>{good, {"lib", m_dir.path().toUtf8(), true}, {"lib/x", "escaped"}};
    // Nothing is written through this link, yet its mere presence is enough for the refusal.
    QTest::newRow("link, last") << QList<Entry>{good, {"x", m_dir.filePath("x").toUtf8(), true}};
    // The second manifest would be installed, unsigned permissions and all.
    QTest::newRow("two manifests")
        << QList<Entry>{good, {"manifest.json", manifest("unsafe", "1.0", "\"permissions\": [\"launchPython\"]")}};
}

void TestAppJsPluginInstaller::unsafeEntries()
{
    QFETCH(QList<Entry>, entries);
    // Without slashes a tag such as "../x" gives the plain name "..x" instead of a path leading
    // elsewhere.
    const QString tag = QString::fromLatin1(QTest::currentDataTag()).replace(' ', '_').remove(',').remove('/');
    const QString path = package("unsafe" + tag, entries);
    QVERIFY(!path.isEmpty());
    const QString work = m_dir.filePath("unsafe/case-" + tag);
    // An installed version is in place first, so the test also shows that a refused package leaves
    // it untouched.
    writeFile(work + "/plugins/p/old.js", "old");
    AppJsPluginInstaller installer(m_publicKey);
    const InstallResult result = installNow(installer, path, work + "/plugins/p", true, false);
    // Code 7 holds for the row with launchPython as well, although permissions are checked: the
    // bad entry list is found first.
    QCOMPARE(result.code, 7);
    QCOMPARE(tree(work), (QStringList{"plugins", "plugins/p", "plugins/p/old.js"}));
    QVERIFY(!QFileInfo::exists(m_dir.filePath("x")));
    // Names without a slash are the direct children of "unsafe". If all of them hold "case-" the
    // two counts agree; a file that escaped from a case folder would raise only the second.
    QCOMPARE(tree(m_dir.filePath("unsafe")).filter(QRegularExpression("^[^/]*$")).filter("case-").size(),
             tree(m_dir.filePath("unsafe")).filter(QRegularExpression("^[^/]*$")).size());
}

void TestAppJsPluginInstaller::tooLarge()
{
    // Zeros pack small: the listed size, not the package's, meets the bound.
    const QString path = m_dir.filePath("packages/large.zip");
    QuaZip zip(path);
    QVERIFY(zip.open(QuaZip::mdCreate));
    QuaZipFile file(&zip);
    QVERIFY(file.open(QIODevice::WriteOnly, QuaZipNewInfo("manifest.json")));
    file.write(manifest("large"));
    file.close();
    QVERIFY(file.open(QIODevice::WriteOnly, QuaZipNewInfo("big.bin")));
    const QByteArray chunk(1 << 20, '\0');
    // The loop goes on while the total is still at the bound, so it ends above it, by one chunk at
    // most.
    for (qint64 written = 0; written <= AppJsPluginInstaller::maxUnpackedSize; written += chunk.size())
        QCOMPARE(file.write(chunk), chunk.size());
    file.close();
    // Closing the archive writes its directory of entries, so the entry has to be closed before
    // it.
    zip.close();
    QVERIFY(QFileInfo(path).size() < 2 * 1024 * 1024);

    const QString plugins = m_dir.filePath("large");
    QDir().mkpath(plugins);
    AppJsPluginInstaller installer(m_publicKey);
    // Both checks are off, so the size bound holds even for a user who has given consent.
    QCOMPARE(installNow(installer, path, plugins + "/p", false, false).code, 10);
    QCOMPARE(tree(plugins), QStringList());
}

void TestAppJsPluginInstaller::replacesOldVersion()
{
    const QString path = folderPackage("v2", manifest("same", "2.0"), false);
    const QString plugins = m_dir.filePath("replace");
    // Three leftovers: a file the new version lacks, one it replaces, and a stale "p.tmp" from an
    // earlier try. None may survive, so the folder is replaced as a whole and not merged.
    writeFile(plugins + "/p/old-only.js", "old");
    writeFile(plugins + "/p/main.js", "old main");
    writeFile(plugins + "/p.tmp/leftover", "x");
    AppJsPluginInstaller installer(m_publicKey);
    // Trailing separators: unpacked beside as "p.tmp", reported as passed.
    QCOMPARE(installNow(installer, path, plugins + "/p//", true, false).code, 0);
    QCOMPARE(tree(plugins), (QStringList{"p", "p/lib", "p/lib/util.js", "p/main.js", "p/manifest.json"}));
    QCOMPARE(readFile(plugins + "/p/main.js"), QByteArray("var msParser = {};\r\n"));

    // An empty archive: nothing unpacked, the installed version stays.
    const QString empty = package("empty", {});
    QCOMPARE(installNow(installer, empty, plugins + "/p", false, false).source, std::string("appjsplugininstaller,97"));
    // The five paths of the tree compared above, so neither a loss nor an addition goes unnoticed.
    QCOMPARE(tree(plugins).size(), 5);
    // Starts with the mark of a zip entry, so a look at the first bytes would not tell it from an
    // archive.
    writeFile(m_dir.filePath("packages/garbage.zip"), "PK\x03\x04 not really");
    QCOMPARE(installNow(installer, m_dir.filePath("packages/garbage.zip"), plugins + "/p", false, false).code, 1);
    QCOMPARE(tree(plugins).size(), 5);
}

// Rename 1 moves the old version aside and rename 2 moves the new one in. When 2 fails the old
// version has already left its place and must be put back. The immutable row lists no number, as
// there the file system itself refuses.
void TestAppJsPluginInstaller::blockedRenameKeepsOldVersion_data()
{
    QTest::addColumn<QList<int>>("failing");
    QTest::addColumn<bool>("immutable");
    QTest::newRow("old version cannot move aside (immutable folder)") << QList<int>{} << true;
    QTest::newRow("old version cannot move aside") << QList<int>{1} << false;
    QTest::newRow("new version cannot move in") << QList<int>{2} << false;
}

void TestAppJsPluginInstaller::blockedRenameKeepsOldVersion()
{
    QFETCH(QList<int>, failing);
    QFETCH(bool, immutable);
    const QString path = folderPackage("blocked", manifest("blocked", "2.0"), false);
    // The rows share one package name, so the counter gives each its own folder: "blocked/1",
    // "blocked/2" and so on.
    static int run = 0;
    const QString plugins = m_dir.filePath("blocked/" + QString::number(++run));
    writeFile(plugins + "/p/manifest.json", manifest("blocked", "1.0"));
    writeFile(plugins + "/p/old.js", "old");
    if (immutable && !setImmutable(plugins + "/p", true))
        QSKIP("chattr +i is not allowed here");
    BlockedRenameInstaller installer(m_publicKey);
    installer.failing = failing;
    const InstallResult result = installNow(installer, path, plugins + "/p", false, false);
    // Cleared before the first comparison: a failing QCOMPARE leaves the function at once, and the
    // temporary folder could not be deleted with an immutable folder in it.
    if (immutable)
        setImmutable(plugins + "/p", false);
    QCOMPARE(result.code, 1);
    // Neither the unpacked new version nor the old one's moved copy may remain beside "p".
    QCOMPARE(tree(plugins), (QStringList{"p", "p/manifest.json", "p/old.js"}));
    QCOMPARE(readFile(plugins + "/p/manifest.json"), manifest("blocked", "1.0"));
}

void TestAppJsPluginInstaller::uninstall()
{
    const QString plugins = m_dir.filePath("uninstall");
    writeFile(plugins + "/p/lib/a.js", "a");
    writeFile(plugins + "/keep.txt", "k");
    AppJsPluginInstaller installer(m_publicKey);
    QSignalSpy finished(&installer, &AppJsPluginInstaller::finished);
    installer.uninstallPlugin(plugins + "/p");
    // Removing a folder that does not exist counts as success, with code 0.
    installer.uninstallPlugin(plugins + "/never-there");
    // An empty path would name the working folder.
    installer.uninstallPlugin(QString());
    // Three requests are pending and none has reported, since the answers need the event loop that
    // the next line runs.
    QCOMPARE(finished.size(), 0);
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 3, 30000);
    // The answers come in the order of the calls. A removal has no package, so that argument is
    // empty.
    QCOMPARE(finished[0][0].toBool(), false);
    QCOMPARE(finished[0][1].toString(), QString());
    QCOMPARE(finished[0][2].toString(), plugins + "/p");
    QCOMPARE(finished[0][3].value<AbstractError>().code, 0);
    QCOMPARE(finished[1][3].value<AbstractError>().code, 0);
    QCOMPARE(finished[2][3].value<AbstractError>().code, 1);
    QCOMPARE(tree(plugins), QStringList{"keep.txt"});
}

// 20,000 entries: the caller's thread (the engine's) goes on while they unpack.
void TestAppJsPluginInstaller::largePackageUnpacksOnTheWorker()
{
    QList<Entry> entries{{"manifest.json", manifest("many", "1.0")}};
    for (int i = 0; i < 20000; ++i)
        entries.append({QString("lib/f%1.js").arg(i), "// " + QByteArray::number(i) + "\n"});
    const QString path = package("many", entries);
    QVERIFY(!path.isEmpty());
    const QString plugins = m_dir.filePath("many");
    AppJsPluginInstaller installer(m_publicKey);
    QSignalSpy finished(&installer, &AppJsPluginInstaller::finished);
    int ticksBeforeFinished = 0;
    QTimer ticks;
    // Counts timer events only until the install has ended. An unpack on this thread would keep
    // the timer from firing, and the count would stay near zero.
    connect(&ticks, &QTimer::timeout, this, [&] {
        if (finished.isEmpty())
            ++ticksBeforeFinished;
    });
    ticks.start(1);
    installer.installPlugin(path, plugins + "/many", false, false);
    QCOMPARE(finished.size(), 0);
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 60000);
    QVERIFY2(ticksBeforeFinished > 1, "the caller's event loop ran during the unpack");
    QCOMPARE(finished[0][3].value<AbstractError>().code, 0);
    QCOMPARE(QDir(plugins + "/many/lib").entryList(QDir::Files).size(), 20000);
}

// Makes a QCoreApplication without any GUI. The moc file below is included because the Q_OBJECT
// class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestAppJsPluginInstaller)
#include "tst_appjsplugininstaller.moc"
