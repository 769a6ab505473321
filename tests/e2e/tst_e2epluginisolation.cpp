#include <QtTest>

#include "e2edesktop.h"
#include "e2enginx.h"
#include "e2epayload.h"
#include "e2erequiredtools.h"
#include "e2escriptplugin.h"
#include "e2euser.h"

namespace {

void isolationWrite(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), bytes.size());
}

// An installed plug-in: `top` runs when its file loads, `body` answers isSupportedSource.
void isolationPlugin(const QString& dataDir, const QString& uuid, const QByteArray& body, const QByteArray& top = {})
{
    QVERIFY(e2eInstallScriptPlugin(dataDir, uuid, e2eQuestionParser(body, top)));
}

// The file may be allocated whole at its start: the record's count, not the file's size.
qint64 isolationBytesDone(const E2eUser& user, const QString& url)
{
    return user.downloadOf(url).doneBytes;
}

int isolationCount(const QStringList& lines, const QString& text)
{
    int n = 0;
    for (const QString& line : lines)
        n += line.contains(text) ? 1 : 0;
    return n;
}

} // namespace

// A plug-in whose media parser takes "/watch/" pages of the loopback server and
// answers with the media file there, or never when `answers` is false; `top`
// runs first when it loads.
void mediaPlugin(const QString& dataDir, const QString& uuid, const QByteArray& top, bool answers)
{
    QVERIFY(e2eInstallScriptPlugin(dataDir, uuid, top + "\nvar answers = " + (answers ? "true" : "false") + ";\n" + R"(
console.log("loaded");
var msParser = {
    isSupportedSource: function (url) { return url.indexOf("/watch/") >= 0; },
    supportedSourceCheckPriority: function () { return 10; },
    minIntevalBetweenQueryInfoDownloads: function () { return 0; },
    parse: function (request) {
        var media = request.url.replace(/\/watch\/[^\/]+$/, "/media.mp4");
        if (!answers)
            return new Promise(function () {});
        return Promise.resolve({title: "Slow sample", webpage_url: request.url,
                                formats: [{url: media, ext: "mp4", protocol: "http", vcodec: "avc1", acodec: "mp4a"}]});
    }
};
)"));
}

int isolationIndex(const QStringList& lines, const QString& text, int from = 0)
{
    for (int i = from; i < lines.size(); ++i) {
        if (lines.at(i).contains(text))
            return i;
    }
    return -1;
}

// The call bound of these runs: long, so that "before the bound ends" is an order of events.
constexpr int kBoundMs = 20000;

// Installed plug-ins beside a throttled loopback download in the real vlt.
class TestE2ePluginIsolation : public QObject
{
    Q_OBJECT
private slots:
    void hungQuestionHoldsNoDownload();
    void loopingLoadScriptsHoldNoStart();
    void storedDownloadWaitsForItsSlowPlugin();
};

// A plug-in whose isSupportedSource never returns, beside a normal one: while
// its call lasts, the download already running grows (read at the call's
// start, in the middle and before its bound ends) and a second link handed
// over is added; the call's end is logged once.
void TestE2ePluginIsolation::hungQuestionHoldsNoDownload()
{
    E2E_REQUIRE(E2eNginx::missing());
    E2eDesktop desktop;
    QVERIFY2(desktop.isReady(), "Xvfb and the session bus start");
    QTemporaryDir root;
    isolationWrite(root.filePath("slow/big.bin"), e2ePayload(16 << 20, 3));
    isolationWrite(root.filePath("small.bin"), e2ePayload(4096, 1));
    E2eNginx nginx(root.path());
    nginx.addThrottled("/slow/", 256 << 10);
    QVERIFY2(nginx.start(), qPrintable(nginx.errorString()));

    E2eUser user(desktop);
    QVERIFY(user.storeIniValue("pluginsCallBoundMs", QString::number(kBoundMs)));
    isolationPlugin(user.dataDir(), "e2e-normal", "return url.indexOf('/watch/') >= 0;");
    // Hangs on the small file's link only: the big one is asked and answered first.
    isolationPlugin(user.dataDir(), "e2e-hung", "if (url.indexOf('small') >= 0) for (;;) {} return false;");
    auto vlt = user.start({QStringLiteral("--hidden")});
    QVERIFY2(user.waitUntilReady(1, 120000), qPrintable(user.logTail()));
    const QString big = QString::fromLatin1(nginx.url("/slow/big.bin"));
    const E2eUser::Run first = user.run({QStringLiteral("-s"), big}, 60000);
    QVERIFY2(first.ended && first.exitCode == 0, first.err.constData());
    QTRY_VERIFY2_WITH_TIMEOUT(isolationBytesDone(user, big) > 0, qPrintable(user.logTail()), 60000);

    const QString noAnswer = "[Plugin e2e-hung]: qtJsIsSupportedSource gave no answer";
    const QString ended = QString("[Plugin e2e-hung]: qtJsIsSupportedSource ran past %1 ms").arg(kBoundMs);
    const QString small = QString::fromLatin1(nginx.url("/small.bin"));
    const E2eUser::Run hang = user.run({QStringLiteral("-s"), small}, 60000);
    QVERIFY2(hang.ended && hang.exitCode == 0, hang.err.constData());
    QTRY_VERIFY2_WITH_TIMEOUT(isolationCount(user.logLines(), noAnswer) == 1, qPrintable(user.logTail()), 60000);
    QList<qint64> sizes{isolationBytesDone(user, big)};

    // A second link meanwhile: added at once, the hung plug-in asked nothing more.
    const QString second = QString::fromLatin1(nginx.url("/small.bin?second"));
    const E2eUser::Run more = user.run({QStringLiteral("-s"), second}, 60000);
    QVERIFY2(more.ended && more.exitCode == 0, more.err.constData());
    QTRY_VERIFY2_WITH_TIMEOUT(user.downloadOf(second).id != 0, qPrintable(user.logTail()), 60000);
    for (int sample = 0; sample < 2; ++sample) {
        QTRY_VERIFY_WITH_TIMEOUT(isolationBytesDone(user, big) > sizes.last(), 30000);
        sizes << isolationBytesDone(user, big);
    }
    QStringList lines = user.logLines();
    QVERIFY2(isolationCount(lines, ended) == 0, "the samples came before the hung call's bound ended");
    QCOMPARE(isolationCount(lines, noAnswer), 1);
    QCOMPARE(user.downloadOf(small).moduleUid, QString("downloadsweb"));
    QCOMPARE(user.downloadOf(second).moduleUid, QString("downloadsweb"));

    QTRY_VERIFY2_WITH_TIMEOUT(isolationCount(user.logLines(), ended) == 1, qPrintable(user.logTail()), 60000);
    QVERIFY(user.terminateVlts());
    QCOMPARE(isolationCount(user.logLines(), ended), 1);
}

// Two plug-ins whose files loop forever when they load: the engine is ready and
// a link lands before their bounds end; the log names each once.
void TestE2ePluginIsolation::loopingLoadScriptsHoldNoStart()
{
    E2E_REQUIRE(E2eNginx::missing());
    E2eDesktop desktop;
    QVERIFY2(desktop.isReady(), "Xvfb and the session bus start");
    QTemporaryDir root;
    const QByteArray payload = e2ePayload(64 << 10, 5);
    isolationWrite(root.filePath("file.bin"), payload);
    E2eNginx nginx(root.path());
    QVERIFY2(nginx.start(), qPrintable(nginx.errorString()));

    E2eUser user(desktop);
    QVERIFY(user.storeIniValue("pluginsCallBoundMs", QString::number(kBoundMs)));
    isolationPlugin(user.dataDir(), "e2e-loop1", "return false;", "for (;;) {}");
    isolationPlugin(user.dataDir(), "e2e-loop2", "return false;", "while (true) {}");
    auto vlt = user.start({QStringLiteral("--hidden")});
    QVERIFY2(user.waitUntilReady(1, 120000), qPrintable(user.logTail()));
    const QString link = QString::fromLatin1(nginx.url("/file.bin"));
    const E2eUser::Run run = user.run({QStringLiteral("-s"), link}, 60000);
    QVERIFY2(run.ended && run.exitCode == 0, run.err.constData());
    QTRY_VERIFY2_WITH_TIMEOUT(user.downloadOf(link).completed(), qPrintable(user.logTail()), 60000);
    const auto endedOf = [](const QString& uuid) { return QString("[Plugin %1]: the file ").arg(uuid); };
    QStringList lines = user.logLines();
    QVERIFY2(isolationCount(lines, endedOf("e2e-loop1")) == 0 && isolationCount(lines, endedOf("e2e-loop2")) == 0,
             "the link landed before the load scripts' bounds ended");

    QTRY_VERIFY2_WITH_TIMEOUT(isolationCount(user.logLines(), endedOf("e2e-loop1")) == 1
                                  && isolationCount(user.logLines(), endedOf("e2e-loop2")) == 1,
                              qPrintable(user.logTail()), 90000);
    QVERIFY(user.terminateVlts());
    lines = user.logLines();
    QCOMPARE(isolationCount(lines, endedOf("e2e-loop1")), 1);
    QCOMPARE(isolationCount(lines, endedOf("e2e-loop2")), 1);
}

// A stored, running download of a plug-in that loads slowly at the next start:
// the engine is ready first; the download keeps its row as it was (not failed,
// not started) until the plug-in loaded, and runs then.
void TestE2ePluginIsolation::storedDownloadWaitsForItsSlowPlugin()
{
    E2E_REQUIRE(E2eNginx::missing());
    E2eDesktop desktop;
    QVERIFY2(desktop.isReady(), "Xvfb and the session bus start");
    QTemporaryDir root;
    isolationWrite(root.filePath("watch/v1"), "<html>v1</html>");
    const QByteArray media = e2ePayload(256 << 10, 7);
    isolationWrite(root.filePath("media.mp4"), media);
    E2eNginx nginx(root.path());
    QVERIFY2(nginx.start(), qPrintable(nginx.errorString()));

    // The page is added and its parse runs when vlt goes away: the row stays a running, unbuilt download.
    E2eUser user(desktop);
    QVERIFY(user.storeIniValue("pluginsCallBoundMs", QString::number(kBoundMs)));
    mediaPlugin(user.dataDir(), "e2e-slow", "", false);
    auto vlt = user.start({QStringLiteral("--hidden")});
    QVERIFY2(user.waitUntilReady(1, 120000), qPrintable(user.logTail()));
    const QString page = QString::fromLatin1(nginx.url("/watch/v1"));
    const E2eUser::Run add = user.run({QStringLiteral("-s"), page}, 60000);
    QVERIFY2(add.ended && add.exitCode == 0, add.err.constData());
    const QString parsing = "parsing page...";
    QTRY_VERIFY2_WITH_TIMEOUT(isolationIndex(user.logLines(), parsing) >= 0 && user.downloadOf(page).id != 0,
                              qPrintable(user.logTail()), 60000);
    QCOMPARE(user.downloadOf(page).moduleUid, QString("downloadsscript_e2e-slow_msp"));
    QVERIFY(e2eKill(*vlt));
    const E2eDownloadRow stored = user.downloadOf(page);

    // Slow to load now (a busy wait well inside the bound), and its parse answers.
    mediaPlugin(user.dataDir(), "e2e-slow", "var t0 = Date.now(); while (Date.now() - t0 < 8000) {}", true);
    const int before = int(user.logLines().size());
    vlt = user.start({QStringLiteral("--hidden")});
    QVERIFY2(user.waitUntilReady(2, 120000), qPrintable(user.logTail()));
    const QString loaded = "[Plugin e2e-slow]: loaded";
    QStringList lines = user.logLines();
    QVERIFY2(isolationIndex(lines, loaded, before) < 0, "the engine was ready before the plug-in loaded");
    QVERIFY(isolationIndex(lines, parsing, before) < 0);
    const E2eDownloadRow waiting = user.downloadOf(page);
    QCOMPARE(waiting.flags, stored.flags);
    QCOMPARE(waiting.errorCode, 0);

    // Loaded: then the stored download runs, its page parsed and its media landed.
    QTRY_VERIFY2_WITH_TIMEOUT(isolationIndex(user.logLines(), loaded, before) >= 0, qPrintable(user.logTail()), 60000);
    QTRY_VERIFY2_WITH_TIMEOUT(user.downloadOf(page).completed(), qPrintable(user.logTail()), 60000);
    QFile file(user.downloadsDir() + "/Slow sample.mp4");
    QVERIFY(file.open(QIODevice::ReadOnly));
    QVERIFY(file.readAll() == media);
    lines = user.logLines();
    QVERIFY(isolationIndex(lines, parsing, isolationIndex(lines, loaded, before)) >= 0);
    QCOMPARE(isolationCount(lines.mid(before), "starts once its module is loaded"), 1);
    QVERIFY(user.terminateVlts());
}

QTEST_MAIN(TestE2ePluginIsolation)
#include "tst_e2epluginisolation.moc"
