// A site-parser plug-in parses a loopback page through the real web module
// and runs its own Python tool, in a program started with a temporary HOME.
#include "e2euser.h"
#include "wwwtestserver.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

namespace {
// What one run of the program left. The exit code stays -1 when the program did not start or
// crashed, which no test here expects.
struct ParseRun
{
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

// Runs the program to its end and collects both outputs. The process gets a copy of this
// environment, changed so that its home and its XDG folders lie in a temporary directory.
ParseRun runScriptParse(const QStringList& arguments)
{
    // Declared before the process, so it is removed only after the process object is gone.
    QTemporaryDir home;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove("VLT_BIN_DIR");
    env.insert("HOME", home.path());
    // The XDG folders are set as well as HOME, since an inherited XDG value would take precedence
    // over the defaults below HOME.
    env.insert("XDG_DATA_HOME", home.path() + "/data");
    env.insert("XDG_CONFIG_HOME", home.path() + "/config");
    env.insert("XDG_CACHE_HOME", home.path() + "/cache");
    QProcess process;
    process.setProcessEnvironment(env);
    process.start(E2eUser::program("scriptparse"), arguments);
    ParseRun run;
    if (!process.waitForStarted(10000))
        return run;
    // The loopback server answers from this thread's event loop.
    QTest::qWaitFor([&] { return process.state() == QProcess::NotRunning; }, 90000);
    // An exit code means something only after a normal exit; a crash is reported as -1.
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.out = process.readAllStandardOutput();
    run.err = process.readAllStandardError();
    return run;
}
}

class tst_e2escriptparse : public QObject
{
    Q_OBJECT

private slots:
    void pluginParsesAPage()
    {
        WwwTestServer server;
        const QByteArray page = "<html><head><title>A loopback video</title></head><body>v</body></html>";
        // The handler holds its own copy of the page. The cookie set here must come back in the
        // plug-in's answer.
        server.route("/watch", [page](const WwwTestServer::Request&) {
            WwwTestServer::Response r;
            r.headers = {{"Content-Type", "text/html"}, {"Set-Cookie", "sid=e2e; Path=/"}};
            r.body = page;
            return r;
        });
        const QString url = QString::fromLatin1(server.url("/watch"));
        // The arguments are the plug-in's folder, the page to parse and the script's file name.
        const ParseRun run = runScriptParse({qEnvironmentVariable("VLT_SCRIPTPARSE_PLUGINS") + "/good", url, "parser.js"});
        QVERIFY2(run.exitCode == 0, (run.out + run.err).right(3000).constData());
        // Standard output must hold one JSON document and nothing else. Any other text makes
        // fromJson return an empty document, and the title check then fails.
        const QJsonObject answer = QJsonDocument::fromJson(run.out.trimmed()).object();
        QCOMPARE(answer.value("title").toString(), QString("A loopback video"));
        QCOMPARE(answer.value("webpage_url").toString(), url);
        // The size of the page as served, 71 bytes here, so a page cut short or altered on its way
        // to the plug-in shows.
        QCOMPARE(answer.value("measured").toObject().value("bytes").toInt(), int(page.size()));
        QVERIFY2(answer.value("cookies").toString().contains("sid=e2e"), run.out.constData());
        // The page is fetched once for the whole parse, with no second request by the plug-in or
        // its tool.
        QCOMPARE(server.requests().size(), 1);
    }

    void brokenPluginPrintsItsError()
    {
        // No server is started for this URL: the expected failure is the script's own
        // ReferenceError, not a network error.
        const ParseRun run = runScriptParse(
            {qEnvironmentVariable("VLT_SCRIPTPARSE_PLUGINS") + "/broken", "http://127.0.0.1:1/watch", "parser.js"});
        QCOMPARE(run.exitCode, 1);
        // The error is looked for on standard output, where a successful run prints its answer,
        // and must name the script and the place in it.
        QVERIFY2(run.out.contains("QtJSEngineError") && run.out.contains("qtmsjsengine,207") &&
                     run.out.contains("parser.js,6: ReferenceError"),
                 run.out.constData());
    }

    // A plug-in that names a Python script beside its folder, by ".." or by
    // a link: refused before Python starts, and the script never runs.
    void scriptOutsideThePluginIsRefused_data()
    {
        // The first path climbs out of the plug-in's folder. The second stays inside by its text,
        // and only resolving the link shows that it leads to the same outside script.
        QTest::addColumn<QString>("script");
        QTest::newRow("dot-dot") << "../outside.py";
        QTest::newRow("link") << "tools/linked.py";
    }
    void scriptOutsideThePluginIsRefused()
    {
        QFETCH(QString, script);
        QTemporaryDir dir;
        // The plug-in's folder and outside.py lie side by side in the temporary directory, so
        // "../outside.py" from the plug-in names a file that exists.
        const QString plugin = dir.filePath("plugin");
        const QString canary = dir.filePath("ran.txt");
        QVERIFY(QDir().mkpath(plugin + "/tools"));
        QFile outside(dir.filePath("outside.py"));
        QVERIFY(outside.open(QIODevice::WriteOnly));
        // A working script that writes to the path it is given, so a missing canary file means
        // that it did not run.
        outside.write("import sys\nopen(sys.argv[1], 'w').write('ran')\n");
        outside.close();
        QVERIFY(QFile::link(outside.fileName(), plugin + "/tools/linked.py"));
        QFile parser(plugin + "/parser.js");
        QVERIFY(parser.open(QIODevice::WriteOnly));
        // Both values go into one arg() call, which fills the places in a single pass; a percent
        // sign in the temporary path is not taken for a place.
        parser.write(QStringLiteral("var msParser = {\n"
                                    "    parse: function (request) {\n"
                                    "        return launchPythonScript(request.requestId, false, \"%1\", [\"%2\"]);\n"
                                    "    }\n"
                                    "};\n")
                         .arg(script, canary)
                         .toUtf8());
        // Closing flushes the script to disk before the other process reads it.
        parser.close();
        const ParseRun run = runScriptParse({plugin, "http://127.0.0.1:1/watch", "parser.js"});
        QCOMPARE(run.exitCode, 1);
        QVERIFY2(run.out.contains("Access denied: the script is outside the add-on's folder"),
                 (run.out + run.err).right(3000).constData());
        // The message alone would not show that the script was held back; the missing file does.
        QVERIFY(!QFileInfo::exists(canary));
    }
};

QTEST_MAIN(tst_e2escriptparse)
#include "tst_e2escriptparse.moc"
