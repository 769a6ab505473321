#include "qt/process/omxcommandline.h"
#include "qt/process/qtprocesslaunchmanager.h"
#include "qt/process/qtuserumaskprocess.h"
#include "fs/qt/qtuserfilemode.h"

#include "testlogcapture.h"
#include "testscripts.h"

#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <atomic>
#include <sys/stat.h>
#include <thread>

Q_DECLARE_METATYPE(QList<int>)

namespace {

using Sandbox = QtProcessLaunchManager::Sandbox;

// Every signal of a manager as one line of text, in order.
struct EventLog
{
    QStringList events;
    explicit EventLog(QtProcessLaunchManager& m)
    {
        QObject::connect(&m, &QtProcessLaunchManager::running, [this](bool r) { events << (r ? "running" : "idle"); });
        QObject::connect(&m, &QtProcessLaunchManager::launching, [this](int id) { events << QString("L%1").arg(id); });
        QObject::connect(&m, &QtProcessLaunchManager::finished, [this](int id, AbstractError e, int code) {
            events << QString("F%1:%2:%3").arg(id).arg(e.code).arg(code);
        });
    }
};

} // namespace

class TestProcessLaunch : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        m_echo = writeScript(m_dir.path(), "echo.sh", "echo \"out:$1\"");
        m_sleep = writeScript(m_dir.path(), "sleep.sh", "exec sleep 30");
    }

    void queueWithLimitOneRunsLaunchesInTurn()
    {
        QtProcessLaunchManager m(nullptr);
        m.setDelayedCall([](int, std::function<void()>) { QFAIL("a normal end must not delay the queue"); });
        EventLog log(m);
        QStringList outputs;
        connect(&m, &QtProcessLaunchManager::dataFromProcess, [&](int id, QByteArray d) {
            outputs << QString("%1=%2").arg(id).arg(QString::fromUtf8(d).trimmed());
        });
        for (int i = 0; i < 3; ++i) {
            const int id = m.nextId();
            m.launch(id, m_echo, {QString::number(id)}, {}, true, true, Sandbox(), 1);
        }
        QTRY_COMPARE(log.events.size(), 8);
        QCOMPARE(log.events, QStringList({"running", "L1", "F1:0:0", "L2", "F2:0:0", "L3", "F3:0:0", "idle"}));
        QCOMPARE(outputs, QStringList({"1=out:1", "2=out:2", "3=out:3"}));
        QVERIFY(!m.isRunning());
    }

    void ownHigherLimitPassesBlockedLaunchAndAbortDelaysTheQueue()
    {
        QtProcessLaunchManager m(nullptr);
        QList<int> delays;
        std::function<void()> pending;
        m.setDelayedCall([&](int ms, std::function<void()> fn) { delays << ms; pending = std::move(fn); });
        EventLog log(m);

        m.launch(1, m_sleep, {}, {}, true, true, Sandbox(), 1);
        m.launch(2, m_echo, {"2"}, {}, true, true, Sandbox(), 1);
        m.launch(3, m_sleep, {}, {}, true, true, Sandbox(), 3);
        m.launch(4, m_echo, {"4"}, {}, true, false, Sandbox());
        // 2 waits for 1; 3 has room under its own limit; 4 does not queue at all.
        QCOMPARE(log.events, QStringList({"running", "L1", "L3", "L4"}));
        QTRY_VERIFY(log.events.contains("F4:0:0"));

        m.abort(1);
        QTRY_VERIFY(log.events.contains("F1:4:0"));
        QCOMPARE(delays, QList<int>({QtProcessLaunchManager::kQueueRestartDelayMs}));
        pending();
        // 3 still holds a queue slot, and 2 allows only one.
        QVERIFY(!log.events.contains("L2"));

        m.abort(3);
        QTRY_VERIFY(log.events.contains("F3:4:0"));
        QCOMPARE(delays.size(), 2);
        QVERIFY(!log.events.contains("L2"));
        pending();
        QVERIFY(log.events.contains("L2"));
        QTRY_COMPARE(log.events.last(), QString("idle"));
        QCOMPARE(log.events.count("F2:0:0"), 1);
        QCOMPARE(log.events.count("F3:4:0"), 1);
    }

    void abortingQueuedLaunchEndsItAtOnce()
    {
        QtProcessLaunchManager m(nullptr);
        m.setDelayedCall([](int, std::function<void()>) {});
        EventLog log(m);
        m.launch(1, m_sleep, {}, {}, true, true, Sandbox(), 1);
        m.launch(2, m_echo, {"2"}, {}, true, true, Sandbox(), 1);

        m.abortList({2, 99});
        QCOMPARE(log.events, QStringList({"running", "L1", "F2:4:0"}));
        m.abortList({2, 42}); // already gone, never launched: nothing happens
        QCOMPARE(log.events.size(), 3);

        m.abortAll();
        QTRY_COMPARE(log.events, QStringList({"running", "L1", "F2:4:0", "F1:4:0", "idle"}));
    }

    void endOfLaunch_data()
    {
        QTest::addColumn<QString>("body");
        QTest::addColumn<bool>("missingProgram");
        QTest::addColumn<int>("errorCode");
        QTest::addColumn<int>("exitCode");
        QTest::newRow("normal exit, non-zero code") << "exit 3" << false << 0 << 3;
        QTest::newRow("crash") << "kill -SEGV $$" << false << 1 << 0;
        QTest::newRow("missing program") << "" << true << 1 << 0;
    }

    void endOfLaunch()
    {
        QFETCH(QString, body);
        QFETCH(bool, missingProgram);
        QFETCH(int, errorCode);
        QFETCH(int, exitCode);
        const QString program = missingProgram ? m_dir.filePath("nothing-here")
                                               : writeScript(m_dir.path(), "end.sh", body);
        QtProcessLaunchManager m(nullptr);
        QSignalSpy finished(&m, &QtProcessLaunchManager::finished);
        m.launch(7, program, {}, {}, true, false, Sandbox());
        QTRY_COMPARE(finished.size(), 1);
        QTest::qWait(50); // a second end notification must not end it twice
        QCOMPARE(finished.size(), 1);
        QCOMPARE(finished.at(0).at(1).value<AbstractError>().code, errorCode);
        QCOMPARE(finished.at(0).at(2).toInt(), exitCode);
        QTRY_VERIFY(!m.isRunning());
    }

    void channelsAreKeptApartOrMerged()
    {
        const QString both = writeScript(m_dir.path(), "both.sh", "echo out; echo err >&2");
        for (bool merge : {true, false}) {
            QtProcessLaunchManager m(nullptr);
            QByteArray out, err;
            connect(&m, &QtProcessLaunchManager::dataFromProcess, [&](int, QByteArray d) { out += d; });
            connect(&m, &QtProcessLaunchManager::errorDataFromProcess, [&](int, QByteArray d) { err += d; });
            QSignalSpy finished(&m, &QtProcessLaunchManager::finished);
            m.launch(1, both, {}, {}, merge, false, Sandbox());
            QTRY_COMPARE(finished.size(), 1);
            if (merge) {
                QCOMPARE(out, QByteArray("out\nerr\n"));
                QVERIFY(err.isEmpty());
            } else {
                QCOMPARE(out, QByteArray("out\n"));
                QCOMPARE(err, QByteArray("err\n"));
            }
        }
    }

    // vlt runs under umask 077; what it starts for the user gets the user's umask,
    // detached starts too, their arguments untouched by the shell they pass through.
    void childrenGetTheUsersUmask()
    {
        ::umask(022);
        QtUserFileMode::restrictProcess();
        QCOMPARE(QtUserFileMode::userUmask(), mode_t(022));
        const QString tell = writeScript(m_dir.path(), "umask.sh", "umask; printf '%s|' \"$@\"");
        QtProcessLaunchManager m(nullptr);
        QByteArray out;
        connect(&m, &QtProcessLaunchManager::dataFromProcess, [&](int, QByteArray d) { out += d; });
        QSignalSpy finished(&m, &QtProcessLaunchManager::finished);
        m.launch(1, tell, {"x"}, {}, true, false, Sandbox());
        QTRY_COMPARE(finished.size(), 1);
        QCOMPARE(out, QByteArray("0022\nx|"));

        const QString result = m_dir.filePath("detached.txt");
        const QString marker = m_dir.filePath("injected");
        const QString evil = QString("$(touch %1); \"`touch %1`").arg(marker);
        const QString detached = writeScript(m_dir.path(), "detached.sh",
                                             QString("{ umask; printf '%s|' \"$@\"; } > %1.tmp && mv %1.tmp %1").arg(result));
        qint64 pid = 0;
        QVERIFY(QtUserUmaskProcess::startDetached(detached, {evil, "a b"}, m_dir.path(), &pid));
        QVERIFY(pid > 0);
        QTRY_VERIFY(QFile::exists(result));
        QFile file(result);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(QString::fromUtf8(file.readAll()), "0022\n" + evil + "|a b|");
        QVERIFY(!QFile::exists(marker));
        QVERIFY(!QtUserUmaskProcess::startDetached(m_dir.filePath("missing.sh"), {}));
        QVERIFY(!QtUserUmaskProcess::startDetached("no-such-program-anywhere", {}));
    }

    // A batch-file name or shell syntax in an argument is never run through a shell.
    void programsRunWithoutShell()
    {
        const QString bat = writeScript(m_dir.path(), "tool.BAT", "printf '%s|' \"$@\"");
        const QString marker = m_dir.filePath("injected");
        QtProcessLaunchManager m(nullptr);
        QByteArray out;
        connect(&m, &QtProcessLaunchManager::dataFromProcess, [&](int, QByteArray d) { out += d; });
        QSignalSpy finished(&m, &QtProcessLaunchManager::finished);
        const QString evil = QString("$(touch %1); `touch %1`").arg(marker);
        m.launch(1, bat, {evil, "a b"}, m_dir.path(), true, false, Sandbox());
        QTRY_COMPARE(finished.size(), 1);
        QCOMPARE(QString::fromUtf8(out), evil + "|a b|");
        QVERIFY(!QFile::exists(marker));
    }

    void sandboxRequestWithoutSandboxManagerStartsPlainly()
    {
        QtProcessLaunchManager m(nullptr);
        Sandbox sandbox;
        sandbox.enabled = true;
        sandbox.allowUnsandboxedStart = false;
        QSignalSpy finished(&m, &QtProcessLaunchManager::finished);
        m.launch(1, m_echo, {"x"}, {}, true, false, sandbox);
        QTRY_COMPARE(finished.size(), 1);
        QCOMPARE(finished.at(0).at(1).value<AbstractError>().code, 0);
    }

    void launchFromAnotherThreadRunsInManagerThread()
    {
        QtProcessLaunchManager m(nullptr);
        QSignalSpy finished(&m, &QtProcessLaunchManager::finished);
        QThread* launchedIn = nullptr;
        connect(&m, &QtProcessLaunchManager::launching, [&] { launchedIn = QThread::currentThread(); });
        std::unique_ptr<QThread> t(QThread::create([&] { m.launch(5, m_echo, {"t"}, {}, true, true, Sandbox()); }));
        t->start();
        QVERIFY(t->wait(5000));
        QTRY_COMPARE(finished.size(), 1);
        QCOMPARE(launchedIn, QThread::currentThread());
    }

    void childStartedBesideOtherThreadsKeepsTheirOrder()
    {
        // A child started while other threads run must not cost the parent
        // its ordering: what the worker wrote before its flag is seen after it
        // (a thread-sanitizer build reports a race here if the start breaks it).
        std::atomic<bool> stop{false};
        std::thread busy([&] {
            while (!stop)
                std::this_thread::yield();
        });
        int written = 0;
        int exitCode = -1;
        std::atomic<bool> done{false};
        std::thread worker([&] {
            written = 1;
            QProcess p;
            p.start("/bin/sh", {"-c", "exit 4"});
            if (p.waitForFinished(10000))
                exitCode = p.exitCode();
            written = 2;
            done = true;
        });
        while (!done)
            std::this_thread::yield();
        const int seen = written;
        written = 3;
        worker.join();
        stop = true;
        busy.join();
        QCOMPARE(seen, 2);
        QCOMPARE(exitCode, 4);
        // A thread started after the child still runs.
        std::thread([&] { written = 4; }).join();
        QCOMPARE(written, 4);
    }

    void logLinesHideUrlSecrets_data()
    {
        QTest::addColumn<QString>("arg");
        QTest::addColumn<QString>("shown");
        QTest::newRow("plain") << "-i" << "-i";
        QTest::newRow("file path with ?") << "/tmp/a?b.mp4" << "/tmp/a?b.mp4";
        QTest::newRow("url") << "https://user:secret@example.org/v.m3u8?token=abc#t" << "https://example.org/v.m3u8#t";
        QTest::newRow("url inside option") << "--url=ftp://u:p@h.example/x?k=1 and more"
                                           << "--url=ftp://h.example/x and more";
        QTest::newRow("two urls") << "http://a.example/?q=1 http://me@b.example/p"
                                  << "http://a.example/ http://b.example/p";
    }

    void logLinesHideUrlSecrets()
    {
        QFETCH(QString, arg);
        QFETCH(QString, shown);
        QCOMPARE(QtProcessLaunchManager::loggableArgument(arg), shown);
    }

    void launchLogLineCarriesNoSecret()
    {
        TestLogCapture log;
        QtProcessLaunchManager m(nullptr);
        QSignalSpy finished(&m, &QtProcessLaunchManager::finished);
        m.launch(1, m_echo, {"https://bob:hunter2@example.org/a?sig=xyz"}, {}, true, false, Sandbox());
        QTRY_COMPARE(finished.size(), 1);
        const QString text = log.text();
        QVERIFY2(text.contains("[QtProcessLaunchManager #1]: launching process: " + m_echo
                               + ", with args: https://example.org/a"), qPrintable(text));
        QVERIFY(!text.contains("hunter2"));
        QVERIFY(!text.contains("sig=xyz"));
    }

    void commandLineRunner()
    {
        const QString script = writeScript(m_dir.path(), "code.sh", "exit \"$1\"");
        int code = -1;
        QString error;
        QVERIFY(omxCommandLine(script, {"5"}).execute(omxCommandLine::Wait | omxCommandLine::HideWindow, &code));
        QCOMPARE(code, 5);
        QVERIFY(!omxCommandLine(script, {"0"}).execute(0xA2, &code, nullptr, &error));
        QVERIFY(!error.isEmpty());
        QVERIFY(!omxCommandLine().execute(omxCommandLine::Wait));
        QVERIFY(!omxCommandLine(m_dir.filePath("absent"), {}).execute(omxCommandLine::Wait));
        const QString marker = m_dir.filePath("detached");
        QVERIFY(omxCommandLine("/bin/sh", {"-c", "echo > \"$0\"", marker}).execute(0));
        QTRY_VERIFY(QFile::exists(marker));
        int calls = 0;
        QVERIFY(!omxCommandLine(m_sleep, {}).execute(omxCommandLine::Wait, nullptr, nullptr, &error,
                                                      [&] { return ++calls > 1; }));
    }

private:
    QTemporaryDir m_dir;
    QString m_echo;
    QString m_sleep;
};

QTEST_GUILESS_MAIN(TestProcessLaunch)
#include "tst_processlaunch.moc"
