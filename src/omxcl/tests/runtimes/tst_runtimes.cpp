/*
 * Checks how the Python and Deno managers find an interpreter, remember it, derive sandbox
 * settings from it and launch it. Most tests write small shell scripts into a fresh subfolder of
 * one shared temporary directory, then point PATH or the manager's folder argument at them. The
 * manager's path, version and allowed folders are compared with what the scripts answer, and
 * launches are judged by the text a script prints back. PATH belongs to the whole process, so
 * tests that change it hold a guard object until they end.
 */
#include "qt/misc/qtdenomanager.h"
#include "qt/misc/qtpythonmanager.h"

#include "../process/testscripts.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {

// PATH for one test, restored at the end of the scope.
struct ScopedPath
{
    // This initialiser runs before the constructor body, so the old PATH is read before it is
    // overwritten.
    QByteArray old = qgetenv("PATH");
    explicit ScopedPath(const QString& path) { qputenv("PATH", QFile::encodeName(path)); }
    ~ScopedPath() { qputenv("PATH", old); }
};

// Starts with a colon so that it can be appended to a folder: "/tmp/t/f0" becomes
// "/tmp/t/f0:/usr/bin:/bin". The test folder comes first, so its fake python3 wins over an
// installed one.
const QString kSystemPath = ":/usr/bin:/bin";

// Connects the output handler and the spy before calling start, since a launch may report its end
// inside that call. Returns whatever output came within 10 seconds; error keeps its old value if
// no finished signal arrived.
QString launchOutput(QtProcessLaunchManager& m, const std::function<void(int)>& start, AbstractError* error = nullptr)
{
    QByteArray out;
    auto c = QObject::connect(&m, &QtProcessLaunchManager::dataFromProcess, [&](int, QByteArray d) { out += d; });
    QSignalSpy finished(&m, &QtProcessLaunchManager::finished);
    start(m.nextId());
    // QSignalSpy::wait waits for a new emission, so calling it after the signal has come would use
    // up the full 10 seconds.
    if (finished.isEmpty())
        finished.wait(10000);
    // The handler writes to the local out, while the manager lives on after this call; a later
    // launch would otherwise write to a dead variable.
    QObject::disconnect(c);
    if (error && !finished.isEmpty())
        *error = finished.at(0).at(1).value<AbstractError>();
    return QString::fromUtf8(out);
}

} // namespace

class TestRuntimes : public QObject
{
    Q_OBJECT
private:
    QTemporaryDir m_dir;
    int m_counter = 0;

    QString newFolder()
    {
        const QString f = m_dir.filePath(QString("f%1").arg(m_counter++));
        QDir().mkpath(f);
        return f;
    }

    // A python3 that answers its version and, for -c, the interpreter path given.
    QString fakePython(const QString& folder, const QString& version, const QString& realPath = "$0",
                       const QString& name = "python3")
    {
        // With the default realPath the shell expands "$0" in the echo, so the script answers -c
        // with its own path. Other calls print each argument followed by a bar: "-m pip" gives
        // "-m|pip|".
        return writeScript(folder, name, QString(
            "case \"$1\" in\n"
            "  --version) echo 'Python %1';;\n"
            "  -c) echo \"%2\";;\n"
            "  *) printf '%s|' \"$@\";;\n"
            "esac").arg(version, realPath));
    }

private slots:
    // QTest runs none of the test functions when initTestCase fails, so they can rely on the
    // directory.
    void initTestCase() { QVERIFY(m_dir.isValid()); }

    void pythonVersionDecidesSandboxKind_data()
    {
        QTest::addColumn<QString>("reply");
        QTest::addColumn<bool>("sandboxed");
        // The expected kind is 2 up to and including 3.12.3 and 1 from 3.12.4 on; a version with
        // no third part sorts below 3.12.3.
        QTest::addColumn<int>("kind");
        QTest::newRow("3.12.3 stays in the container") << "3.12.3" << true << 2;
        QTest::newRow("3.12 is below 3.12.3") << "3.12" << true << 2;
        QTest::newRow("3.12.4 runs restricted") << "3.12.4" << true << 1;
        QTest::newRow("3.13.0 runs restricted") << "3.13.0" << true << 1;
        QTest::newRow("unsandboxed ignores the version") << "3.13.0" << false << 2;
    }

    void pythonVersionDecidesSandboxKind()
    {
        QFETCH(QString, reply);
        QFETCH(bool, sandboxed);
        QFETCH(int, kind);
        const QString folder = newFolder();
        fakePython(folder, reply);
        ScopedPath path(folder + kSystemPath);

        // Names are tried in the order given. The test folder has no "py", so the search has to go
        // on to "python3".
        QtPythonManager m({}, {"py", "python3"}, nullptr);
        const auto sandbox = m.buildSandboxSettings(sandboxed);
        // A program found through PATH is reported by its bare name, not by its full path.
        QCOMPARE(m.pythonPath(), QString("python3"));
        QCOMPARE(m.pythonVersion(), reply);
        QCOMPARE(sandbox.enabled, sandboxed);
        QCOMPARE(sandbox.kind, kind);
        QCOMPARE(sandbox.allowedPaths.size(), 1);
        QCOMPARE(sandbox.allowedPaths.at(0).path, folder);
        QVERIFY(sandbox.allowedPaths.at(0).read && sandbox.allowedPaths.at(0).execute);
        QVERIFY(!sandbox.allowedPaths.at(0).write);
    }

    void realInterpreterFolderIsTheSandboxFolder()
    {
        const QString shim = newFolder();
        const QString realFolder = newFolder();
        // printf reuses its format for each argument, so this output stays readable with one
        // argument only: "-V" gives "real|-V|".
        const QString real = writeScript(realFolder, "python3.12", "printf 'real|%s|' \"$@\"");
        fakePython(shim, "3.12.1", real);
        ScopedPath path(shim + kSystemPath);

        QtPythonManager m({}, {"python3"}, nullptr);
        auto sandbox = m.buildSandboxSettings(true);
        QCOMPARE(sandbox.allowedPaths.size(), 1);
        QCOMPARE(sandbox.allowedPaths.at(0).path, realFolder);

        // Sandboxed launches run the interpreter itself; plain ones what was found.
        const QString sandboxedOut = launchOutput(m, [&](int id) {
            // Version 3.12.1 leads to kind 2, so kind 1 is set by hand, on a copy that leaves the
            // built settings alone.
            auto s = sandbox;
            s.enabled = true;
            s.kind = 1;
            m.launchPython(id, {"-V"}, {}, true, false, s);
        });
        // No sandbox manager: the launch is plain, but the program is the real interpreter.
        QCOMPARE(sandboxedOut, QString("real|-V|"));
        QCOMPARE(launchOutput(m, [&](int id) { m.launchPython(id, {"x"}, {}, true, false, {}); }), QString("x|"));

        // The interpreter went away: the next sandboxed build looks again.
        QFile::remove(real);
        sandbox = m.buildSandboxSettings(true);
        QCOMPARE(sandbox.allowedPaths.size(), 1);
        // The shim still answers with the deleted path, so the expected folder is now that of the
        // shim itself.
        QCOMPARE(sandbox.allowedPaths.at(0).path, shim);
    }

    void interpreterInABinFolderGetsItsWholePrefix()
    {
        const QString shim = newFolder();
        const QString prefix = newFolder();
        QDir().mkpath(prefix + "/bin");
        // The interpreter lies in prefix/bin, but the one allowed path has to be the prefix, which
        // also covers the folders beside bin.
        const QString real = writeScript(prefix + "/bin", "python3.12", "true");
        fakePython(shim, "3.12.1", real);
        ScopedPath path(shim + kSystemPath);

        QtPythonManager m({}, {"python3"}, nullptr);
        const auto sandbox = m.buildSandboxSettings(true);
        QCOMPARE(sandbox.allowedPaths.size(), 1);
        QCOMPARE(sandbox.allowedPaths.at(0).path, prefix);
    }

    void searchResultIsCached()
    {
        const QString folder = newFolder();
        const QString counter = m_dir.filePath("runs");
        // Each run adds a line to the counter file, so its line count tells how often the manager
        // really started the program. The reply holds no version, so the search fails, and that
        // failure has to be cached too.
        writeScript(folder, "mypython", QString("echo run >> '%1'; echo 'not a python'").arg(counter));
        QtPythonManager m(folder + "/", {"mypython"}, nullptr);
        QVERIFY(!m.isPythonInstalled(false));
        QVERIFY(!m.isPythonInstalled(false));
        QCOMPARE(lines(counter), 1);
        QVERIFY(!m.isPythonInstalled(true));
        QCOMPARE(lines(counter), 2);
        QVERIFY(m.pythonPath().isEmpty());

        // The script is replaced under the same name; only a forced search can notice, as the
        // failed result is remembered.
        fakePython(folder, "3.11.2", "$0", "mypython");
        QVERIFY(m.isPythonInstalled(true));
        QCOMPARE(m.pythonPath(), folder + "/mypython"); // no doubled separator
    }

    void launchPythonWithoutPython()
    {
        QtPythonManager m({}, {"python3"}, nullptr);
        QSignalSpy finished(&m, &QtProcessLaunchManager::finished);
        QSignalSpy launching(&m, &QtProcessLaunchManager::launching);
        m.launchPython(7, {"x.py"}, {}, true, false, {});
        QCOMPARE(finished.size(), 1); // at once, in the caller's thread
        QCOMPARE(finished.at(0).at(0).toInt(), 7);
        const auto error = finished.at(0).at(1).value<AbstractError>();
        QCOMPARE(error.code, 2);
        QCOMPARE(error.category, std::string("GenericError"));
        QCOMPARE(finished.at(0).at(2).toInt(), 0);
        // Runs the event loop for a moment, so that a launching signal queued by the call would
        // still be caught.
        QTest::qWait(20);
        QVERIFY(launching.isEmpty());
        QVERIFY(!m.isRunning());
    }

    void pyLauncherGetsQuietFlag_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("passed");
        // The flag goes in front unless the first argument is itself an option; an empty list
        // gives the flag alone.
        QTest::newRow("script") << QStringList{"/s/run.py", "x"} << "-q|/s/run.py|x|";
        QTest::newRow("option first") << QStringList{"-m", "pip"} << "-m|pip|";
        QTest::newRow("nothing") << QStringList{} << "-q|";
    }

    void pyLauncherGetsQuietFlag()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, passed);
        const QString folder = newFolder();
        fakePython(folder, "3.12.0", "", "py");
        QtPythonManager m(folder, {"py"}, nullptr);
        QVERIFY(m.isPythonInstalled(false));
        QCOMPARE(launchOutput(m, [&](int id) { m.launchPython(id, args, {}, true, false, {}); }), passed);
    }

    void denoIsFoundOnPath()
    {
        const QString empty = newFolder();
        const QString notExecutable = newFolder();
        QFile f(notExecutable + "/deno");
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.close();
        const QString folder = newFolder();
        writeScript(folder, "deno", "[ \"$1\" = --version ] && printf 'deno 1.46.3 (stable, release)\\nv8 12.9\\n'");
        // The search must pass a folder without deno, an empty entry and a file that lacks the
        // execute bit before it reaches the right folder. The script uses shell builtins only, so
        // PATH needs no system folders.
        ScopedPath path(empty + "::" + notExecutable + ":" + folder + "/");

        QtDenoManager m(nullptr);
        QVERIFY(m.isDenoInstalled(false));
        QCOMPARE(m.denoPath(), folder + "/deno");
        QCOMPARE(m.denoVersion(), QString("1.46.3"));
        const auto sandbox = m.buildSandboxSettings(true);
        QVERIFY(sandbox.enabled);
        QCOMPARE(sandbox.kind, 2);
        QCOMPARE(sandbox.allowedPaths.size(), 1);
        QCOMPARE(sandbox.allowedPaths.at(0).path, folder + "/"); // as written in PATH
        QVERIFY(sandbox.allowedPaths.at(0).execute && sandbox.allowedPaths.at(0).read);

        // Changes PATH again inside the guard's scope; the guard still restores the value from
        // before the test.
        qputenv("PATH", QFile::encodeName(empty));
        QVERIFY(m.isDenoInstalled(false)); // remembered
        QVERIFY(!m.isDenoInstalled(true));
        QVERIFY(m.denoPath().isEmpty() && m.denoVersion().isEmpty());
        QVERIFY(m.buildSandboxSettings(false).allowedPaths.isEmpty());
    }

private:
    static int lines(const QString& file) { return readAllText(file).count('\n'); }
};

QTEST_GUILESS_MAIN(TestRuntimes)
#include "tst_runtimes.moc"
