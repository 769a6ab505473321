/*
 * Runs Python scripts on behalf of a JavaScript parser plug-in and checks what comes back, which
 * scripts are refused, and what the sandbox grants. A page request enters through
 * QtMsJsEngine::parseMsPage, the parser calls launchPythonScript with the page URL as script name,
 * and the outcome arrives in parseMsPageFinished, whose arguments 0, 1 and 3 are read here as
 * request id, JSON answer and error. Most tests share m_fake, a manager for a shell script posing
 * as python3, which initTestCase() must set up first. The last test uses the real interpreter
 * inside a sandbox.
 */
#include "qt/misc/qtpythonmanager.h"
#include "qt/network/networkaccesschief.h"
#include "qt/process/qtprocesssandboxmanager.h"
#include "qtmsjspythoninstancemanager.h"
#include "qtmsjspythonmanager.h"
#include "qtmsparserequestscontextsmanager.h"
#include "scriptplugin.h"
#include "testrequiredtools.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QtTest>

namespace {
using Files = QList<std::pair<QString, QByteArray>>;

// A parser that runs the script its page URL names, with the request id and
// a blank-holding argument, and answers with what the run reported.
const QByteArray kRunningParser =
    "var msParser = { parse: function(request) {"
    "  return launchPythonScript(request.requestId, false, request.url, [String(request.requestId), 'a b'])"
    "    .then(function(r) { return JSON.stringify(r); },"
    "          function(e) { return Promise.reject({error: e.error, isParseError: false}); }); } };";

// Adds the owner's execute bit to the permissions the file already has, so its read and write bits
// stay. The shell script posing as python3 needs that bit to be launched.
void writeExecutable(const QString& path, const QByteArray& text)
{
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(text);
    f.close();
    f.setPermissions(f.permissions() | QFileDevice::ExeOwner);
}

// Compares the rights exactly, so a right too many fails just like a missing one. The first entry
// with the path decides; a later duplicate is not looked at.
bool hasPath(const QtProcessLaunchManager::Sandbox& sandbox, const QString& path, bool execute, bool read, bool write)
{
    for (const auto& p : sandbox.allowedPaths) {
        if (p.path == path)
            return p.execute == execute && p.read == read && p.write == write;
    }
    return false;
}

// Ignores the rights. Checks for absence need this one, because !hasPath() would also hold for a
// path that is listed with other rights.
bool listsPath(const QtProcessLaunchManager::Sandbox& sandbox, const QString& path)
{
    for (const auto& p : sandbox.allowedPaths) {
        if (p.path == path)
            return true;
    }
    return false;
}
}

class tst_mspythonruns : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void runsThroughTheScriptLibrary();
    void abortEndsOnlyItsRequest();
    void sandboxGrants();
    void realPythonInTheSandbox();

private:
    // Holds the python3 script that m_fake launches, so it has to live as long as the tests do.
    QTemporaryDir m_bin;
    QSharedPointer<QtPythonManager> m_fake;
};

void tst_mspythonruns::initTestCase()
{
    // QSignalSpy can only record the AbstractError argument of parseMsPageFinished if the type is
    // registered.
    qRegisterMetaType<AbstractError>();
    // The interpreter: its version, and for a script the arguments and an exit code of 3.
    writeExecutable(m_bin.filePath("python3"),
                    "#!/bin/sh\n"
                    "case \"$1\" in\n"
                    "  --version) echo 'Python 3.11.2'; exit 0;;\n"
                    "  -c) echo \"$0\"; exit 0;;\n"
                    "esac\n"
                    "case \"$1\" in *slow.py) sleep 1;; esac\n"
                    "printf '%s|' \"$@\"; echo oops >&2; exit 3\n");
    // No sandbox manager is passed, unlike in realPythonInTheSandbox(), so these runs test the
    // script handling alone.
    m_fake = QSharedPointer<QtPythonManager>::create(m_bin.path() + "/", QStringList{"python3"}, nullptr);
    // If this fails, Qt Test runs none of the other slots, so they can count on a working m_fake.
    QVERIFY(m_fake->isPythonInstalled(true));
}

void tst_mspythonruns::runsThroughTheScriptLibrary()
{
    ScriptPlugin plugin(Files{{"p.js", kRunningParser}});
    plugin.addFile("tool.PY", "print(1)");
    plugin.addFile("notes.txt", "");
    // Scripts that exist, but outside the plug-in's folder.
    const QString outside = QFileInfo(plugin.root() + "/../outside.py").absoluteFilePath();
    // A sibling of the plug-in's folder: a real script, so a refusal below is due to its place and
    // not to a missing file.
    writeExecutable(outside, "print(2)");
    // Runs on early returns as well, which a failing QVERIFY or QCOMPARE causes. The path is
    // captured by value.
    const auto removeOutside = qScopeGuard([outside] { QFile::remove(outside); });
    // The link's own path lies inside the folder and only its target is outside, so comparing path
    // text would not be enough to refuse it.
    QVERIFY(QFile::link(outside, plugin.root() + "/linked.py"));
    QtMsJsEngine engine(3, 5, {}, {}, {}, plugin.loadedProvider(), m_fake, {}, {}, {}, {}, plugin.root(), {}, "",
                        plugin.path("tmp"));
    QVERIFY(!engine.initialize().isError());
    QSignalSpy finished(&engine, &QtMsJsEngine::parseMsPageFinished);
    struct Case
    {
        QString script;
        QString json;
        QString error;
    };
    // An empty error marks a run that must succeed. "tool.PY" shows that the extension is matched
    // regardless of case. The last entry climbs out, re-enters by the folder's name and climbs out
    // again: appended to a root /tmp/p it gives /tmp/p/../p/../outside.py, which starts with the
    // root but resolves to /tmp/outside.py.
    const QList<Case> cases{
        {"tool.PY", "", ""},
        {"notes.txt", "", "Invalid argument"},
        {"missing.py", "", "Script not found: " + plugin.root() + "/missing.py"},
        {"../outside.py", "", "Access denied: the script is outside the add-on's folder"},
        {"linked.py", "", "Access denied: the script is outside the add-on's folder"},
        {"/../" + QFileInfo(plugin.root()).fileName() + "/../outside.py", "",
         "Access denied: the script is outside the add-on's folder"},
    };
    for (int i = 0; i < cases.size(); ++i) {
        // Drops the previous case's signal, so that at(0) below belongs to this request.
        finished.clear();
        engine.parseMsPage(i + 1, false, cases[i].script, {}, -1, "", false);
        // A refusal may be signalled before parseMsPage() returns. wait() only notices later
        // signals, so the spy is looked at first.
        QVERIFY(!finished.isEmpty() || finished.wait(10000));
        const AbstractError error = finished.at(0).at(3).value<AbstractError>();
        QCOMPARE(QString::fromStdString(error.description), cases[i].error);
        if (cases[i].error.isEmpty()) {
            const QJsonObject r = QJsonDocument::fromJson(finished.at(0).at(1).toString().toUtf8()).object();
            // A nonzero exit code is still a completed run: it is reported in the answer and not
            // as an error. The script prints each argument followed by "|", so request 1 gives the
            // script path, "1" and "a b", with the blank kept inside one argument.
            QCOMPARE(r.value("exitCode").toInt(), 3);
            // Below plug-in API 6 the error output joins the output.
            QCOMPARE(r.value("output").toString(), plugin.path("tool.PY") + "|1|a b|oops\n");
            QCOMPARE(r.value("errorOutput").toString(), QString());
            QCOMPARE(r.value("error").toString(), QString());
        }
    }
}

void tst_mspythonruns::abortEndsOnlyItsRequest()
{
    ScriptPlugin plugin(Files{{"p.js", kRunningParser}});
    // The name alone matters: the shell script sleeps one second for arguments ending in "slow.py"
    // and never opens the file.
    plugin.addFile("slow.py", "");
    QtMsJsEngine engine(3, 6, {}, {}, {}, plugin.loadedProvider(), m_fake, {}, {}, {}, {}, plugin.root(), {}, "",
                        plugin.path("tmp"));
    QVERIFY(!engine.initialize().isError());
    QSignalSpy finished(&engine, &QtMsJsEngine::parseMsPageFinished);
    engine.parseMsPage(5, false, "slow.py", {}, -1, "", false);
    engine.parseMsPage(6, false, "slow.py", {}, -1, "", false);
    // Gives both runs time to start, so that the abort meets a running process.
    QTest::qWait(200);
    QElapsedTimer t;
    t.start();
    engine.abortParseMsPage(5);
    QVERIFY(QTest::qWaitFor([&] { return !finished.isEmpty(); }, 5000));
    QCOMPARE(finished.at(0).at(0).toInt(), 5);
    // The sleep lasts 1000 ms and about 200 ms have passed, so an undisturbed run would end some
    // 800 ms after the abort. Finishing under 700 ms shows that the abort ended it.
    QVERIFY(t.elapsed() < 700);
    QVERIFY(QTest::qWaitFor([&] { return finished.size() == 2; }, 5000));
    // The other request must run to its normal end, with its own id in the output.
    QCOMPARE(finished.at(1).at(0).toInt(), 6);
    const QJsonObject r = QJsonDocument::fromJson(finished.at(1).at(1).toString().toUtf8()).object();
    QCOMPARE(r.value("output").toString(), plugin.path("slow.py") + "|6|a b|");
    // With API level 6 the error output has its own field, while the test with level 5 finds it
    // appended to the output.
    QCOMPARE(r.value("errorOutput").toString(), QString("oops\n"));
}

void tst_mspythonruns::sandboxGrants()
{
    QTemporaryDir home;
    // Later cases must not write into this home once it is gone.
    const QByteArray oldHome = qgetenv("HOME");
    const QByteArray oldConfig = qgetenv("XDG_CONFIG_HOME");
    // qgetenv() returns an empty value for an unset variable too, so this flag is needed to
    // restore "unset" as such.
    const bool hadConfig = qEnvironmentVariableIsSet("XDG_CONFIG_HOME");
    const auto restore = qScopeGuard([&] {
        qputenv("HOME", oldHome);
        if (hadConfig)
            qputenv("XDG_CONFIG_HOME", oldConfig);
        else
            qunsetenv("XDG_CONFIG_HOME");
    });
    // Both variables are redirected because the Chrome folder is expected below .config and the
    // Firefox one directly below the home.
    qputenv("HOME", home.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", (home.path() + "/.config").toUtf8());
    const QString chrome = home.path() + "/.config/google-chrome";
    const QString firefox = home.path() + "/.mozilla/firefox";
    QVERIFY(QDir().mkpath(chrome) && QDir().mkpath(firefox) && QDir().mkpath(home.path() + "/data"));
    ScriptPlugin plugin(Files{{"p.js", ""}});
    const QString tmp = plugin.path("tmp/run");
    // The first two entries name the same existing folder in two spellings. The relative one and
    // the one that does not exist must not reach the sandbox.
    const QStringList allowed{"$HOME/data", "~/data", "relative/data", "/no/such/folder"};

    auto contexts = QSharedPointer<QtMsParseRequestsContextsManager>::create();
    // The two requests differ only in the first value, which decides below whether the browser
    // folders are granted.
    contexts->setContext(1, {true, 2});
    contexts->setContext(2, {false, 2});
    QtMsJsPythonManager python(m_fake, {}, {}, plugin.root(), tmp, allowed, false, true, contexts);
    auto* allowedRun = qobject_cast<QtMsJsPythonInstanceManager*>(python.newInstance(1));
    auto* refusedRun = qobject_cast<QtMsJsPythonInstanceManager*>(python.newInstance(2));
    QVERIFY(allowedRun && refusedRun);
    const auto sandbox = allowedRun->buildSandbox();
    // The plug-in's folder can be executed and read but not written; the temporary folder can be
    // written but not executed from.
    QVERIFY(hasPath(sandbox, plugin.root(), true, true, false));
    QVERIFY(hasPath(sandbox, tmp, false, true, true));
    QVERIFY(QFileInfo(tmp).isDir());
    QVERIFY(hasPath(sandbox, chrome, false, true, false));
    QVERIFY(hasPath(sandbox, firefox, false, true, false));
    QVERIFY(hasPath(sandbox, home.path() + "/data", false, true, false));
    for (const auto& p : sandbox.allowedPaths)
        QVERIFY2(QDir::isAbsolutePath(p.path) && !p.path.contains("no/such"), qPrintable(p.path));
    const auto refused = refusedRun->buildSandbox();
    QVERIFY(!listsPath(refused, chrome) && !listsPath(refused, firefox));
    QVERIFY(!sandbox.requireLoopbackExemption);

    // A proxy on this machine needs the loopback network inside the sandbox.
    qputenv("http_proxy", "http://127.0.0.1:3128");
    // The same instance answered false above, so the environment is read on each buildSandbox()
    // call and not kept from construction.
    QVERIFY(allowedRun->buildSandbox().requireLoopbackExemption);
    // Cleared before the next check, so that only the chief's proxy can be the cause there. That
    // one uses the IPv6 loopback address.
    qunsetenv("http_proxy");
    auto chief = QSharedPointer<NetworkAccessChief>::create();
    chief->setProxy(QNetworkProxy(QNetworkProxy::HttpProxy, "::1", 8080));
    QtMsJsPythonInstanceManager viaChief(m_fake, {}, chief, plugin.root(), tmp, {}, false, true, {});
    QVERIFY(viaChief.buildSandbox().requireLoopbackExemption);
    // The instances made by newInstance() are deleted here by hand, while the manager that made
    // them still exists.
    delete allowedRun;
    delete refusedRun;
}

void tst_mspythonruns::realPythonInTheSandbox()
{
    TEST_REQUIRE(testMissingTools({QStringLiteral("python3")}));
    auto sandboxes = QSharedPointer<QtProcessSandboxManager>::create("vlt-test");
    auto python = QSharedPointer<QtPythonManager>::create(QString(), QStringList{"python3"}, sandboxes);
    QVERIFY(python->isPythonInstalled(true));
    ScriptPlugin plugin(Files{{"p.js", kRunningParser}});
    // Printing sys.argv as a list shows where each argument ends: 'a b' must arrive as one element
    // after the request id.
    plugin.addFile("hello.py", "import sys\nprint('hello', sys.argv[1:])\n");
    QtMsJsEngine engine(3, 6, {}, {}, {}, plugin.loadedProvider(), python, {}, {}, {}, {}, plugin.root(), {}, "",
                        plugin.path("tmp"));
    QVERIFY(!engine.initialize().isError());
    QSignalSpy finished(&engine, &QtMsJsEngine::parseMsPageFinished);
    engine.parseMsPage(1, false, "hello.py", {}, -1, "", false);
    QVERIFY(finished.wait(30000));
    const QJsonObject r = QJsonDocument::fromJson(finished.at(0).at(1).toString().toUtf8()).object();
    // On failure the whole JSON answer is printed, including any error output from the
    // interpreter.
    QVERIFY2(r.value("exitCode").toInt() == 0, qPrintable(finished.at(0).at(1).toString()));
    QCOMPARE(r.value("output").toString(), QString("hello ['1', 'a b']\n"));
}

QTEST_MAIN(tst_mspythonruns)
#include "tst_mspythonruns.moc"
