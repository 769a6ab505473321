/*
 * Runs the real vlt with two plug-in folders already on disk and checks, through its log, its
 * stored rows and the landed file, which of them took part. Helpers write each folder as a
 * manifest plus one script, and a loopback web server supplies the page and the clip that the
 * script points to. Folders, web root and server address have to be in place before vlt starts,
 * because the log lines checked first come from that start. A second run with "-s" then hands the
 * page over, and the landed bytes are compared with the served ones.
 */
#include <QtTest>

#include "inet/qt/download/abstractdownloadpersistentinfo.h"
#include "vltprocessfixture.h"

#include <QRandomGenerator>
#include <memory>

namespace {

const QString kGoodUuid = QStringLiteral("e2e-installed-plugin");

// A failed check in here returns from this helper alone: the test function carries on with its
// next statement, though QtTest has already recorded the failure.
void writePackageFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), bytes.size());
}

// An installed plug-in folder as the installer leaves it: its media parser
// takes the loopback server's "/watch/" pages and answers with their media file.
void writeInstalledPlugin(const QString& folder, const QString& uuid, int minApiVersion)
{
    // The two folders written by the test differ in uuid and minApiVersion, so a different outcome
    // at load comes down to those values. Both parser entries are true, in line with the "count:
    // 2" the test looks for in the log.
    writePackageFile(folder + "/manifest.json",
                     QJsonDocument(QJsonObject{{"uuid", uuid},
                                               {"name", "Plugin " + uuid},
                                               {"version", "1.0"},
                                               {"mediaParser", true},
                                               {"mediaListParser", true},
                                               {"scripts", QJsonArray{"parser.js"}},
                                               {"minApiVersion", minApiVersion},
                                               {"targetApiVersion", 6}})
                             .toJson());
    // The raw string hands the backslashes of the regular expressions to JavaScript unchanged. A
    // page ending in "/watch/c1" gets that tail replaced by "/media/clip.mp4", with host and port
    // kept. The batch parser refuses whatever url it is asked about, so the page is left to
    // msParser.
    writePackageFile(folder + "/parser.js", R"(
var watchPage = /^http:\/\/127\.0\.0\.1:\d+\/watch\/[^\/]+$/;
var msParser = {
    isSupportedSource: function (url) { return watchPage.test(url); },
    supportedSourceCheckPriority: function () { return 10; },
    minIntevalBetweenQueryInfoDownloads: function () { return 0; },
    parse: function (request) {
        console.log("parsing " + request.url);
        var media = request.url.replace(/\/watch\/[^\/]+$/, "/media/clip.mp4");
        return Promise.resolve({title: "Installed clip", webpage_url: request.url,
                                formats: [{url: media, ext: "mp4", protocol: "http", vcodec: "avc1", acodec: "mp4a"}]});
    }
};
var msBatchVideoParser = {
    isSupportedSource: function (url) { return false; },
    supportedSourceCheckPriority: function () { return 0; },
    minIntevalBetweenQueryInfoDownloads: function () { return 0; },
    parse: function (request) { return Promise.reject("no playlists here"); }
};
)");
}

QByteArray clipBytes()
{
    QByteArray bytes(200 * 1000, Qt::Uninitialized);
    // The upper bound is exclusive, so values run from 0 to 255. Fresh random content in each run
    // means that a matching file at the end has to come from this run's server.
    for (char& c : bytes)
        c = char(QRandomGenerator::global()->bounded(256));
    return bytes;
}

} // namespace

// A user's vlt with plug-ins in its "plugins" folder, as earlier installations left them.
class TestE2ePluginPackages : public QObject
{
    Q_OBJECT
private slots:
    void installedPluginsLoadBeforeTheEngine();
};

// The valid plug-in's pack is in the engine before the module reports its
// start, and its page lands as media; the one asking for API 10 stays out.
void TestE2ePluginPackages::installedPluginsLoadBeforeTheEngine()
{
    VltUser user;
    const QString incoming = user.path("Incoming");
    QDir().mkpath(incoming);
    // "$HOME/Incoming" must name the same folder as `incoming`, because the landed file is looked
    // for there.
    writePackageFile(user.path("config/user-dirs.dirs"), "XDG_DOWNLOAD_DIR=\"$HOME/Incoming\"\n");
    writeInstalledPlugin(user.dataDir() + "/plugins/" + kGoodUuid, kGoodUuid, 9);
    // 9 and 10 lie on either side of what the engine accepts: the first folder has to load, the
    // second has to be refused with a log line.
    writeInstalledPlugin(user.dataDir() + "/plugins/future", "future", 10);

    const QByteArray clip = clipBytes();
    const QString www = user.path("www");
    QVERIFY(LoopbackWww::addOnlineCheckAnswer(www));
    writePackageFile(www + "/watch/c1", "<html><title>c1</title></html>");
    writePackageFile(www + "/media/clip.mp4", clip);
    LoopbackWww http(www);
    QVERIFY(!http.base().isEmpty());
    user.setServicesBaseUrl(http.base());
    const std::unique_ptr<QProcess> vlt = user.start({QStringLiteral("--hidden")});
    QVERIFY2(user.waitForLogLine(ReadyLine, 1, 120000), qPrintable(user.logLines().join('\n').right(3000)));

    const QStringList lines = user.logLines();
    // Positions in the log stand for order in time. A missing start line gives -1, which can't be
    // greater than a valid `pack`, so one condition covers both presence and order.
    const int pack = indexOfContaining(lines, "[AbstractDownloadsModules]: loaded modules pack (" + kGoodUuid + "): count: 2");
    const int started = indexOfContaining(lines, "[AppPluginsModule]: initialize(1) finished");
    QVERIFY2(pack >= 0 && started > pack, qPrintable(lines.join('\n').right(3000)));
    QVERIFY(indexOfContaining(lines, "[AppJsPluginManager]: Plugin future: failed to load: unsupported API version") >= 0);
    QCOMPARE(indexOfContaining(lines, "loaded modules pack (future)"), -1);

    const QString page = http.base() + "watch/c1";
    // Starts at a value that is not success, so an exit code that was never filled in can't pass
    // as 0.
    int exitCode = -2;
    QByteArray err;
    QVERIFY(user.run({QStringLiteral("-s"), page}, 60000, exitCode, &err));
    QVERIFY2(exitCode == 0, err.constData());
    // Both bits are required together: a row that has FlagFinished alone keeps the wait going
    // until it times out.
    const quint64 done =
        AbstractDownloadPersistentInfo::FlagFinished | AbstractDownloadPersistentInfo::FlagFinishedWithNoError;
    QList<QVariantList> rows;
    const bool finished = QTest::qWaitFor([&] {
        // `rows` is captured by reference, so the checks after the wait read the result of the
        // last poll.
        rows = user.downloadsRows("url, moduleUid, flags");
        return rows.size() == 1 && (quint64(rows.first().value(2).toLongLong()) & done) == done;
    }, 120000);
    QVERIFY2(finished, qPrintable(user.logLines().join('\n').right(3000)));
    QCOMPARE(rows.first().value(0).toString(), page);
    QCOMPARE(rows.first().value(1).toString(), "downloadsscript_" + kGoodUuid + "_msp");
    const QStringList files = QDir(incoming).entryList(QDir::Files);
    // Exactly one file also guards files.first() below, since QCOMPARE leaves the test when the
    // folder is empty.
    QCOMPARE(files.size(), 1);
    QFile landed(incoming + "/" + files.first());
    QVERIFY(landed.open(QIODevice::ReadOnly));
    QVERIFY(landed.readAll() == clip);
    QVERIFY(terminate(*vlt, exitCode));
    QCOMPARE(exitCode, 0);
}

QTEST_MAIN(TestE2ePluginPackages)
#include "tst_e2epluginpackages.moc"
