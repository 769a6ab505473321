/*
 * Checks that vlt ignores a script plug-in folder named by an inherited environment variable.
 * PluginUser writes a complete plug-in and a small loopback site, sets the variables and then
 * starts vlt, which has to find all of it in place. The test hands vlt a page that the plug-in
 * would claim and waits for the finished row. The row, the landed file, the log and the plug-in's
 * temporary folder must then show that no script ran.
 */
#include <QtTest>

#include "inet/qt/download/abstractdownloadpersistentinfo.h"
#include "vltprocessfixture.h"

#include <QRandomGenerator>
#include <memory>

namespace {

const QString kUuid = QStringLiteral("e2e-sample-plugin");

// A built-in plug-in as a user's installation would carry one: its media parser
// takes the loopback server's "/watch/" pages and answers with the page's media
// file on the same server.
void writeSamplePlugin(const QString& folder)
{
    // The function returns void because a failing QVERIFY leaves it with a plain return.
    QDir().mkpath(folder);
    QFile manifest(folder + "/manifest.json");
    QVERIFY(manifest.open(QIODevice::WriteOnly));
    manifest.write(QJsonDocument(QJsonObject{{"uuid", kUuid},
                                             {"name", "E2E sample"},
                                             {"mediaParser", true},
                                             {"mediaListParser", true},
                                             {"scripts", QJsonArray{"parser.js"}},
                                             {"targetApiVersion", 6}})
                       .toJson());
    QFile parser(folder + "/parser.js");
    QVERIFY(parser.open(QIODevice::WriteOnly));
    parser.write(R"(
var watchPage = /^http:\/\/127\.0\.0\.1:\d+\/watch\/[^\/]+$/;
var msParser = {
    isSupportedSource: function (url) { return watchPage.test(url); },
    supportedSourceCheckPriority: function () { return 10; },
    minIntevalBetweenQueryInfoDownloads: function () { return 0; },
    parse: function (request) {
        console.log("parsing " + request.url);
        qtJsTools.createTmpFile("seen.txt").writeText(request.url);
        var media = request.url.replace(/\/watch\/[^\/]+$/, "/media/sample.mp4");
        return Promise.resolve({title: "E2E sample", webpage_url: request.url,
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

QByteArray randomBytes(int size)
{
    // The bytes may start uninitialized, as the loop writes each of them; bounded(256) gives 0 to
    // 255.
    QByteArray bytes(size, Qt::Uninitialized);
    for (char& c : bytes)
        c = char(QRandomGenerator::global()->bounded(256));
    return bytes;
}

// One user's vlt with the sample plug-in in the folder the built-in plug-ins
// variable names, a loopback server with a page and its media, and vlt running.
struct PluginUser
{
    // Declared first and so destroyed last: the process and the server go before the user whose
    // folders they work in.
    VltUser user;
    QByteArray media = randomBytes(300 * 1000);
    QByteArray page = "<html><title>v1</title></html>";
    std::unique_ptr<LoopbackWww> http;
    std::unique_ptr<QProcess> vlt;

    QString incoming() const { return user.path("Incoming"); }
    // base() ends with a slash, so the path is added without one.
    QString pageUrl() const { return http->base() + "watch/v1"; }

    // Prepares everything and waits for vlt's first ready line. Returns false when one of the
    // checked steps fails; the caller then prints the log's tail.
    bool start()
    {
        QDir().mkpath(incoming());
        QDir().mkpath(user.path("config"));
        QFile dirs(user.path("config/user-dirs.dirs"));
        if (!dirs.open(QIODevice::WriteOnly))
            return false;
        // Makes the download folder the one that incoming() names, where onlyFileLanded looks.
        dirs.write("XDG_DOWNLOAD_DIR=\"$HOME/Incoming\"\n");
        dirs.close();
        writeSamplePlugin(user.path("plugins/sample"));
        // Set before the start, since a process takes its environment when it is launched.
        user.setEnv("JS_DOWNLOADER_BUILT_IN_PLUGINS_ROOT_PATH", user.path("plugins"));
        user.setEnv("JS_DOWNLOADER_BUILT_IN_PLUGINS_TMP_PATH_ROOT", user.path("plugins-tmp"));

        const QString www = user.path("www");
        if (!LoopbackWww::addOnlineCheckAnswer(www) || !QDir().mkpath(www + "/watch") || !QDir().mkpath(www + "/media"))
            return false;
        // Each name starts with a slash and is both the path on the server and the file's place
        // below its root. A short write counts as a failure.
        for (const auto& [name, bytes] : {std::pair{QString("/watch/v1"), page}, std::pair{QString("/media/sample.mp4"), media}}) {
            QFile f(www + name);
            if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
                return false;
        }
        http = std::make_unique<LoopbackWww>(www);
        // An empty base address is taken as a server that did not come up.
        if (http->base().isEmpty())
            return false;
        // The address is known only once the server runs, so the server has to come before vlt.
        user.setServicesBaseUrl(http->base());
        vlt = user.start({QStringLiteral("--hidden")});
        return user.waitForLogLine(ReadyLine, 1, 120000);
    }

    // The one row, once it has finished without an error; empty when it has not.
    QVariantList finishedRow(int timeoutMs) const
    {
        // Both flags are required: a download that finished with an error lacks the second one,
        // and the wait then runs to its end.
        const quint64 done =
            AbstractDownloadPersistentInfo::FlagFinished | AbstractDownloadPersistentInfo::FlagFinishedWithNoError;
        // Kept outside the lambda so that the rows of the last, successful poll can be returned.
        QList<QVariantList> rows;
        const bool finished = QTest::qWaitFor([&] {
            rows = user.downloadsRows("url, moduleUid, flags, finishedTime");
            // Columns follow the query's order: 2 is the flags, 3 the finish time. A second row,
            // such as one added for the media file, would also keep this from succeeding.
            return rows.size() == 1 && (quint64(rows.first().value(2).toLongLong()) & done) == done
                && rows.first().value(3).toLongLong() > 0;
        }, timeoutMs);
        return finished ? rows.first() : QVariantList();
    }

    // The content of the download folder's single file. With no file or several, the name is
    // empty, opening fails and the result is empty, which never equals the page.
    QByteArray onlyFileLanded() const
    {
        const QStringList files = QDir(incoming()).entryList(QDir::Files);
        QFile landed(files.size() == 1 ? incoming() + "/" + files.first() : QString());
        return landed.open(QIODevice::ReadOnly) ? landed.readAll() : QByteArray();
    }

    QString logTail() const { return user.logLines().join('\n').right(3000); }
};

} // namespace

// A user's vlt and a built-in script plug-in folder named by the environment.
class TestE2eScriptPlugin : public QObject
{
    Q_OBJECT
private slots:
    void inheritedPluginsRootIsIgnored();
};

// vlt removes the variable at its start, so a folder that an inherited
// environment names runs no scripts in it: the page is a plain web download.
void TestE2eScriptPlugin::inheritedPluginsRootIsIgnored()
{
    PluginUser u;
    QVERIFY2(u.start(), qPrintable(u.logTail()));
    int exitCode = -2;
    QByteArray err;
    QVERIFY(u.user.run({QStringLiteral("-s"), u.pageUrl()}, 60000, exitCode, &err));
    QVERIFY2(exitCode == 0, err.constData());
    // The row keeps four columns: the URL, the module, the flags and the finish time.
    const QVariantList row = u.finishedRow(120000);
    QVERIFY2(!row.isEmpty(), qPrintable(u.logTail()));
    QCOMPARE(row.value(0).toString(), u.pageUrl());
    QCOMPARE(row.value(1).toString(), QStringLiteral("downloadsweb"));
    // The parser would have led to the 300000 random bytes of the media file; the page's own 30
    // bytes show a plain download.
    QCOMPARE(u.onlyFileLanded(), u.page);
    const QStringList lines = u.user.logLines();
    // -1 means that no log line holds the text. The log is read after the download finished, when
    // a parser would already have had its turn.
    QCOMPARE(indexOfContaining(lines, "[Plugin "), -1);
    // The test only names this folder and does not create it, so its existence would show that vlt
    // used it.
    QVERIFY(!QFileInfo::exists(u.user.path("plugins-tmp")));
    QVERIFY(terminate(*u.vlt, exitCode));
    QCOMPARE(exitCode, 0);
}

QTEST_MAIN(TestE2eScriptPlugin)
#include "tst_e2escriptplugin.moc"
