/*
 * Takes a remote banner through its stages, from JSON announcement and code check to signed
 * download and unpacking into a folder. One key, loopback server, downloader and code checker are
 * built at the start and shared by the tests, while each installing test makes its own installer.
 * The serve helper publishes an archive with its signature and returns the announcement and folder
 * to hand to install(). The outcome comes back through the finished signal, whose arguments are
 * the announcement, the folder and the error. Server and temporary folder last for the whole run,
 * so every served banner needs a name of its own.
 */
#include "banners/remotebannerinfo.h"
#include "banners/remotebannerinstaller.h"
#include "banners/remotebannerunpacker.h"
#include "banners/remoteqmlcodesecuritychecker.h"
#include "inet/qt/download/abstractdownloadsmodulestools.h"
#include "inet/qt/download/downloadssimplefactory.h"
#include "update/qt/easywwwmemdownloader.h"
#include "bannertestarchives.h"
#include "servicestestmodules.h"
#include "testpluginsigning.h"
#include "wwwtestserver.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Paths come back relative to the folder, so lists taken from different places can be compared.
// Folders are not listed, so an empty one gives the same empty list as a missing one.
QStringList installerFilesBelow(const QString& folder)
{
    QStringList files;
    // Hidden and System bring in dot files and broken links too; without them a stray leftover
    // would not show up in the comparisons.
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << QDir(folder).relativeFilePath(it.next());
    // The order a directory is read in is not fixed, and the tests compare whole lists.
    files.sort();
    return files;
}

} // namespace

// The banner installer over the real web module and a loopback server,
// with a key made for the test; the code check on its own.
class TstRemoteBannerInstaller : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void codeCheck_data();
    void codeCheck();
    void announcementFromJson();
    void installsSignedBanner();
    void refusedArchives_data();
    void refusedArchives();
    void badSignatureLeavesDestination_data();
    void badSignatureLeavesDestination();
    void oneInstallAtATime();

private:
    struct Served
    {
        RemoteBannerInfo info;
        QString dst;
    };
    Served serve(const QByteArray& name, const QByteArray& archive, const QByteArray& signature);
    // The one finished of an install; false when none came.
    bool waitFinished(QSignalSpy& spy);

    // Holds the keys and every destination folder, and is deleted with its contents when the test
    // object goes.
    QTemporaryDir m_dir;
    QString m_keyPath;
    // Handed to each installer, so that signatures made with the test key are the ones it accepts.
    QByteArray m_publicKey;
    std::unique_ptr<WwwTestServer> m_server;
    QSharedPointer<EasyWwwMemDownloader> m_downloader;
    QSharedPointer<RemoteQmlCodeSecurityChecker> m_checker;
};

// Qt Test runs this once before the other tests and their data functions, and skips them all when
// a check here fails.
void TstRemoteBannerInstaller::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_keyPath = m_dir.filePath(QStringLiteral("banner-key.pem"));
    QVERIFY(TestPluginSigning::makeRsaKey(m_keyPath, 2048));
    m_publicKey = TestPluginSigning::publicKeyOf(m_keyPath);
    QVERIFY(!m_publicKey.isEmpty());
    m_server = std::make_unique<WwwTestServer>();
    auto tools = QSharedPointer<AbstractDownloadsModulesTools>::create(servicesTestModulesKeeper({"downloadsweb"}));
    // A web module that did not load fails here at once, not later as a string of timeouts.
    QVERIFY(tools->containsModule("downloadsweb"));
    m_downloader = QSharedPointer<EasyWwwMemDownloader>::create(QSharedPointer<DownloadsSimpleFactory>::create(
        tools, QSharedPointer<DownloadsSimpleFactory::IdCounter>::create(1)));
    m_checker = QSharedPointer<RemoteQmlCodeSecurityChecker>::create();
}

// Each row is a file and the verdict on it. The words are matched with their case and regardless
// of context, so a comment or string counts too. A letter next to the word makes it another word,
// as in "quitting" and "Appr", but a digit or underscore does not, as in "App2" and "_App".
void TstRemoteBannerInstaller::codeCheck_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("quit in a comment") << QByteArray("import QtQuick\n// then quit\nItem {}\n") << false;
    QTest::newRow("quit in a string") << QByteArray("import QtQuick\nText { text: \"quit\" }\n") << false;
    QTest::newRow("quitting") << QByteArray("import QtQuick\nText { text: \"quitting\" }\n") << true;
    QTest::newRow("App") << QByteArray("import QtQuick\nItem { x: App.settings.x }\n") << false;
    QTest::newRow("Appr") << QByteArray("import QtQuick\nItem { x: Appr.remoteBanner.id.length }\n") << true;
    QTest::newRow("App joined by digits") << QByteArray("import QtQuick\nItem { property int App2: 1 }\n") << false;
    QTest::newRow("App after underscore") << QByteArray("import QtQuick\nItem { property int _App: 1 }\n") << false;
    // Lower-case "exit" is refused here, while the capitalised word in the next row passes.
    QTest::newRow("Qt.exit") << QByteArray("import QtQuick\nItem { Component.onCompleted: Qt.exit(0) }\n") << false;
    QTest::newRow("Exit") << QByteArray("import QtQuick\nText { text: \"Exit\" }\n") << true;
    // The comment in front is an accepted beginning, as the "function" row shows, so here the word
    // alone decides.
    QTest::newRow("Function") << QByteArray("// a\nvar f = new Function(\"return 1\")\n") << false;
    QTest::newRow("function") << QByteArray("// a\nfunction f() { return 1 }\n") << true;
    QTest::newRow("XMLHttpRequest") << QByteArray("/* x */ var r = new XMLHttpRequest()\n") << false;
    QTest::newRow("createQmlObject") << QByteArray("pragma Singleton\nQt.createQmlObject('x', p)\n") << false;
    QTest::newRow("openUrlExternally") << QByteArray("import QtQuick\nItem { Component.onCompleted: Qt.openUrlExternally(\"x\") }\n") << false;
    QTest::newRow("pragma first") << QByteArray("pragma Singleton\nimport QtQuick\nQtObject {}\n") << true;
    QTest::newRow("block comment first") << QByteArray("/* banner */\nimport QtQuick\nItem {}\n") << true;
    QTest::newRow("byte-order mark") << QByteArray("\xEF\xBB\xBFimport QtQuick\nItem {}\n") << false;
    QTest::newRow("blank first line") << QByteArray("\nimport QtQuick\nItem {}\n") << false;
    QTest::newRow("space first") << QByteArray(" import QtQuick\nItem {}\n") << false;
    QTest::newRow("code first") << QByteArray("Item {}\n") << false;
    QTest::newRow("empty file") << QByteArray() << false;
}

void TstRemoteBannerInstaller::codeCheck()
{
    QFETCH(QByteArray, file);
    QFETCH(bool, accepted);
    QCOMPARE(m_checker->checkCodeFile(file), accepted);
    // Does not depend on the row: a null string makes checkCode return true.
    QVERIFY(m_checker->checkCode(QString()));
}

// A parcel's "banner" of wrong types reads as empty members.
void TstRemoteBannerInstaller::announcementFromJson()
{
    // Text that does not parse would give a null document and so an empty object, which reads like
    // an announcement without members.
    const auto read = [](const char* json) {
        return remoteBannerInfoFromJson(QJsonDocument::fromJson(json).object());
    };
    const RemoteBannerInfo full = read(R"({"id":"b1","url":"https://x.test/b.zip","signDataUrl":"https://x.test/b.sig","type":"qml/zip"})");
    QCOMPARE(full.id, QStringLiteral("b1"));
    QCOMPARE(full.url, QUrl(QStringLiteral("https://x.test/b.zip")));
    QCOMPARE(full.signDataUrl, QUrl(QStringLiteral("https://x.test/b.sig")));
    QCOMPARE(full.type, QStringLiteral("qml/zip"));
    // A number, an array, a null and a boolean, one for each member, so that no member is filled
    // by converting a value of another type.
    const RemoteBannerInfo wrong = read(R"({"id":7,"url":["https://x.test"],"signDataUrl":null,"type":true})");
    QCOMPARE(wrong, RemoteBannerInfo());
}

// Publishes the archive and signature and builds the matching announcement. The name "signed"
// gives "/signed.zip", "/signed.sig" and the folder "data/signed/tmp_banner" below the test
// folder.
TstRemoteBannerInstaller::Served TstRemoteBannerInstaller::serve(const QByteArray& name, const QByteArray& archive,
                                                                 const QByteArray& signature)
{
    m_server->serveFile("/" + name + ".zip", archive);
    m_server->serveFile("/" + name + ".sig", signature);
    Served served;
    served.info.id = QString::fromLatin1(name);
    served.info.url = QUrl(QString::fromLatin1(m_server->url("/" + name + ".zip")));
    served.info.signDataUrl = QUrl(QString::fromLatin1(m_server->url("/" + name + ".sig")));
    served.info.type = QStringLiteral("qml/zip");
    served.dst = m_dir.filePath(QStringLiteral("data/") + QString::fromLatin1(name) + QStringLiteral("/tmp_banner"));
    // Creates the parent only. The destination itself is left to the installer, or to a test that
    // wants old content in it.
    QDir().mkpath(QFileInfo(served.dst).absolutePath());
    return served;
}

// Looks at the count first, because wait() only notices signals that come after it is called.
// Gives up after 20 seconds.
bool TstRemoteBannerInstaller::waitFinished(QSignalSpy& spy)
{
    return spy.size() == 1 || spy.wait(20000);
}

// A signed banner lands whole; ".JSON" is not code and passes unchecked.
void TstRemoteBannerInstaller::installsSignedBanner()
{
    // The JSON file starts with a brace and holds two refused words, so it would fail if it were
    // checked as code. The odd capitals in "Part.QmL" must not keep that file from being
    // installed.
    const QByteArray archive = bannerTestZip({{QStringLiteral("main.qml"), "import QtQuick\nItem {}\n"},
                             {QStringLiteral("data/Strings.JSON"), "{\"App\": \"quit\"}"},
                             {QStringLiteral("Part.QmL"), "// part\nimport QtQuick\nItem {}\n"}});
    const Served s = serve("signed", archive, TestPluginSigning::sign(archive, m_keyPath));
    RemoteBannerInstaller installer(m_downloader, m_checker, nullptr, m_publicKey);
    QSignalSpy finished(&installer, &RemoteBannerInstaller::finished);
    installer.install(s.info, s.dst);
    // The answers need the event loop, which has not run since install(), so the installer must
    // still be busy here.
    QVERIFY(installer.isInstalling());
    QVERIFY(waitFinished(finished));
    const auto error = finished.at(0).at(2).value<AbstractError>();
    QVERIFY2(!error.isError(), error.source.c_str());
    QCOMPARE(finished.at(0).at(0).value<RemoteBannerInfo>(), s.info);
    QCOMPARE(finished.at(0).at(1).toString(), s.dst);
    QVERIFY(!installer.isInstalling());
    // Sorting goes by character code, which puts the capital "P" before "d" and "m".
    QCOMPARE(installerFilesBelow(s.dst),
             (QStringList{QStringLiteral("Part.QmL"), QStringLiteral("data/Strings.JSON"), QStringLiteral("main.qml")}));
    QFile main(s.dst + QStringLiteral("/main.qml"));
    QVERIFY(main.open(QIODevice::ReadOnly));
    QCOMPARE(main.readAll(), QByteArray("import QtQuick\nItem {}\n"));
}

// Code 7 stands in the rows where the archive or its entries are refused, code 9 where the code
// check refuses a file. The last column tells whether the archive can be opened, which decides
// what becomes of the old folder. Several rows put a good "main.qml" before the bad entry, so an
// entry that was fine must not stay behind either.
void TstRemoteBannerInstaller::refusedArchives_data()
{
    QTest::addColumn<QByteArray>("archive");
    QTest::addColumn<int>("code");
    QTest::addColumn<bool>("opens");
    const QByteArray main = "import QtQuick\nItem {}\n";
    QTest::newRow("climbs out") << bannerTestZip({{QStringLiteral("main.qml"), main}, {QStringLiteral("../x"), "out"}})
                                << 7 << true;
    // Goes into "a", back out and then one further up, so it means the same place as "../x"
    // although it does not begin with dots.
    QTest::newRow("climbs out deeper")
        << bannerTestZip({{QStringLiteral("main.qml"), main}, {QStringLiteral("a/../../x"), "out"}}) << 7 << true;
    // The absolute path lies inside the test folder, where the test can look for the file
    // afterwards.
    QTest::newRow("absolute")
        << bannerTestZip({{QStringLiteral("main.qml"), main}, {m_dir.filePath(QStringLiteral("abs-x")), "out"}}) << 7
        << true;
    QTest::newRow("link") << bannerTestZip({{QStringLiteral("main.qml"), main}, {QStringLiteral("up"), "..", true}})
                          << 7 << true;
    QTest::newRow("no entries") << bannerTestZip({}) << 7 << true;
    // Shows that the check covers sub-folders and script files, whatever the capitals in the
    // ending. The leading comment is an allowed start, so the words in the second line decide.
    QTest::newRow("App in a script")
        << bannerTestZip({{QStringLiteral("main.qml"), main}, {QStringLiteral("lib/Tools.Js"), "// t\nApp.quit()\n"}})
        << 9 << true;
    QTest::newRow("byte-order mark")
        << bannerTestZip({{QStringLiteral("main.qml"), "\xEF\xBB\xBFimport QtQuick\nItem {}\n"}}) << 9 << true;
    QTest::newRow("empty qml") << bannerTestZip({{QStringLiteral("main.qml"), {}}}) << 9 << true;
    // The test signs these bytes correctly, so the refusal comes from opening the archive and not
    // from the signature.
    QTest::newRow("not an archive") << QByteArray("PK\x03\x04 but nothing else") << 7 << false;
}

// Refused after the archive opened: code 7 or 9, no destination folder,
// and nothing written beside it; one that does not open leaves it as it was.
void TstRemoteBannerInstaller::refusedArchives()
{
    QFETCH(QByteArray, archive);
    QFETCH(int, code);
    QFETCH(bool, opens);
    QVERIFY(!archive.isEmpty());
    // Rows share the server and the test folder, so each gets its own name: "refused-1",
    // "refused-2" and so on.
    static int n = 0;
    const QByteArray name = "refused-" + QByteArray::number(++n);
    const Served s = serve(name, archive, TestPluginSigning::sign(archive, m_keyPath));
    // Old content is put in place first, to tell a cleared destination from one that was not
    // touched.
    QDir().mkpath(s.dst);
    QFile old(s.dst + QStringLiteral("/old.qml"));
    QVERIFY(old.open(QIODevice::WriteOnly) && old.write("old") == 3);
    old.close();
    const QString parent = QFileInfo(s.dst).absolutePath();
    // Listed from the parent, so that a file written beside the destination shows up as well.
    const QStringList before = installerFilesBelow(parent);

    RemoteBannerInstaller installer(m_downloader, m_checker, nullptr, m_publicKey);
    QSignalSpy finished(&installer, &RemoteBannerInstaller::finished);
    installer.install(s.info, s.dst);
    QVERIFY(waitFinished(finished));
    const auto error = finished.at(0).at(2).value<AbstractError>();
    QCOMPARE(error.code, code);
    QCOMPARE(error.category, std::string("GenericError"));
    // The list holds just "tmp_banner/old.qml" before the install. It must be empty afterwards if
    // the archive opened, and unchanged if it did not.
    QStringList expected = before;
    if (opens)
        expected.removeAll(QStringLiteral("tmp_banner/old.qml"));
    QCOMPARE(installerFilesBelow(parent), expected);
    // Needs its own check, since the file list cannot show an empty folder that stayed behind.
    QCOMPARE(QFileInfo::exists(s.dst), !opens);
    // Looks one level above the parent, which the list does not reach. For "refused-1" that is
    // "data/x".
    QVERIFY(!QFileInfo::exists(QFileInfo(parent).absolutePath() + QStringLiteral("/x")));
    QVERIFY(!QFileInfo::exists(m_dir.filePath(QStringLiteral("abs-x"))));
}

// The kind selects what the test spoils. A missing file is reported with the HTTP status 404 as
// its code, and both wrong signatures with 9.
void TstRemoteBannerInstaller::badSignatureLeavesDestination_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("code");
    QTest::newRow("signed other bytes") << 0 << 9;
    QTest::newRow("signed by another key") << 1 << 9;
    QTest::newRow("signature not served") << 2 << 404;
    QTest::newRow("signature over its limit") << 3 << 10;
    QTest::newRow("archive not served") << 4 << 404;
}

// Before the archive opens nothing touches the destination folder.
void TstRemoteBannerInstaller::badSignatureLeavesDestination()
{
    QFETCH(int, kind);
    QFETCH(int, code);
    const QByteArray archive = bannerTestGoodZip("bad-" + QByteArray::number(kind));
    // A well-formed signature by the right key, but over one byte more than the archive. Kind 0
    // uses it as it is.
    QByteArray signature = TestPluginSigning::sign(archive + "x", m_keyPath);
    if (kind == 1) {
        const QString other = m_dir.filePath(QStringLiteral("other-key.pem"));
        // A key left by an earlier call is used again, since making one takes time.
        QVERIFY(QFileInfo::exists(other) || TestPluginSigning::makeRsaKey(other, 2048));
        signature = TestPluginSigning::sign(archive, other);
    } else if (kind == 3) {
        // One byte over the limit, the smallest size that must be refused.
        signature = QByteArray(int(RemoteBannerInstaller::SignatureSizeLimit) + 1, 's');
    }
    const QByteArray name = "badsig-" + QByteArray::number(kind);
    Served s = serve(name, archive, signature);
    // Both files were served as usual; only the address in the announcement is bent to a path that
    // the server does not have.
    if (kind == 2)
        s.info.signDataUrl = QUrl(QString::fromLatin1(m_server->url("/missing.sig")));
    if (kind == 4)
        s.info.url = QUrl(QString::fromLatin1(m_server->url("/missing.zip")));
    QDir().mkpath(s.dst);
    QFile old(s.dst + QStringLiteral("/main.qml"));
    QVERIFY(old.open(QIODevice::WriteOnly) && old.write("old") == 3);
    old.close();

    RemoteBannerInstaller installer(m_downloader, m_checker, nullptr, m_publicKey);
    QSignalSpy finished(&installer, &RemoteBannerInstaller::finished);
    installer.install(s.info, s.dst);
    QVERIFY(waitFinished(finished));
    QCOMPARE(finished.at(0).at(2).value<AbstractError>().code, code);
    QCOMPARE(installerFilesBelow(s.dst), QStringList{QStringLiteral("main.qml")});
    // The same name could hide new content, so the bytes are compared too.
    QVERIFY(old.open(QIODevice::ReadOnly));
    QCOMPARE(old.readAll(), QByteArray("old"));
    // The other download's late answer finds the installer idle.
    QTest::qWait(300);
    QCOMPARE(finished.size(), 1);
}

// A second install while one runs, and one without a folder, are dropped
// without a signal; a download of another user of the downloader is ignored.
void TstRemoteBannerInstaller::oneInstallAtATime()
{
    const QByteArray archive = bannerTestGoodZip("first");
    const Served first = serve("first", archive, TestPluginSigning::sign(archive, m_keyPath));
    // Same archive and a valid signature, so the second banner would install if it were started;
    // only the running install stands in its way.
    const Served second = serve("second", archive, TestPluginSigning::sign(archive, m_keyPath));
    m_server->serveFile("/other", "someone else's");
    RemoteBannerInstaller installer(m_downloader, m_checker, nullptr, m_publicKey);
    QSignalSpy finished(&installer, &RemoteBannerInstaller::finished);
    // A null folder is turned down at once, which leaves the installer free for the real install
    // below.
    installer.install(second.info, QString());
    QVERIFY(!installer.isInstalling());
    AbstractDownloadSourceInfo other;
    other.url = QUrl(QString::fromLatin1(m_server->url("/other")));
    // Started first on the shared downloader, so its answer can arrive while the installer waits
    // for its own files.
    m_downloader->download(other, -1);
    installer.install(first.info, first.dst);
    installer.install(second.info, second.dst);
    QVERIFY(waitFinished(finished));
    // Gives a stray second signal time to arrive before the count is checked.
    QTest::qWait(300);
    QCOMPARE(finished.size(), 1);
    QCOMPARE(finished.at(0).at(0).value<RemoteBannerInfo>().id, QStringLiteral("first"));
    QVERIFY(!finished.at(0).at(2).value<AbstractError>().isError());
    QVERIFY(QFileInfo::exists(first.dst + QStringLiteral("/main.qml")));
    QVERIFY(!QFileInfo::exists(second.dst));
}

// A plain core application with an event loop is enough here, as nothing in these tests needs a
// GUI.
QTEST_GUILESS_MAIN(TstRemoteBannerInstaller)
#include "tst_remotebannerinstaller.moc"
