#include "qt/admintasksprocessor/admintask.h"
#include "qt/admintasksprocessor/admintaskresult.h"
#include "qt/admintasksprocessor/qtappmoduleupdatedataasexecutableinstaller.h"
#include "qt/admintasksprocessor/qtappmoduleupdatedataasexecutableinstaller2.h"
#include "qt/admintasksprocessor/tasksprocessorlocalserverconnection.h"
#include "update/qt/omxjsonserializeobject.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QMutex>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <atomic>
#include <sstream>
#include <unistd.h>

namespace {

// A fake installer: writes its arguments, one a line, then ends as told.
QString writeInstaller(const QString& folder, const QString& name, const QString& ending)
{
    // The arguments are written before the ending runs, so they are recorded even when the script
    // exits with an error or kills itself. The redirection truncates the file, so a second run
    // replaces the first one's arguments.
    const QString path = QDir(folder).filePath(name);
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return {};
    // QString::arg fills in %1 and leaves the %s alone, which the shell's printf needs.
    f.write(QString("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$0.args\"\n%1\n")
                .arg(ending)
                .toUtf8());
    // The file has to be closed before it is started: this flushes the text, and Linux refuses to
    // execute a file that is still open for writing.
    f.close();
    f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return path;
}

// Gives one entry per recorded line. "<not run>" keeps a script that did not start apart from one
// started without arguments, which gives an empty list. Empty arguments are dropped along with the
// end of the last line, so they can't be checked this way.
QStringList argsOf(const QString& installer)
{
    QFile f(installer + ".args");
    if (!f.open(QIODevice::ReadOnly))
        return {"<not run>"};
    return QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts);
}

// The admin service's socket, served in a thread of its own because the
// service installer blocks its caller. Answers each task as `mode` says.
class FakeAdminService
{
public:
    enum Mode { Answer, Silent, Close };

    // Returns once the thread has passed its listen call, or after five seconds, so that a client
    // created next finds the socket. The thread takes path, mode and answer by copy because the
    // constructor's parameters are gone while it still runs.
    FakeAdminService(const QString& path, Mode mode, QByteArray answer = {})
    {
        m_thread = QThread::create([this, path, mode, answer] {
            // The server and its connections are created inside the thread so that their signals
            // are handled by the loop below, not by the main thread that install() blocks.
            QLocalServer server;
            // Rows of one test reuse the same path, and a socket file left there would make listen
            // fail.
            QLocalServer::removeServer(path);
            server.listen(path);
            m_listening = true;
            QObject::connect(&server, &QLocalServer::newConnection, [&] {
                QLocalSocket* socket = server.nextPendingConnection();
                auto* c = new TasksProcessorLocalServerConnection(socket, socket);
                QObject::connect(c, &TasksProcessorLocalServerConnection::messageReceived, [=](const QString& m) {
                    {
                        // The task is stored before the answer or the disconnect, so a client that
                        // has seen either can count on finding it in tasks(). The inner scope
                        // releases the lock before anything is sent.
                        QMutexLocker lock(&m_mutex);
                        m_tasks << m;
                    }
                    if (mode == Answer)
                        c->sendMessage(QString::fromUtf8(answer));
                    else if (mode == Close)
                        socket->disconnectFromServer();
                });
            });
            // The loop pointer is published after m_listening, so the constructor can return while
            // m_loop is still null; the destructor allows for that.
            QEventLoop loop;
            m_loop = &loop;
            loop.exec();
            m_loop = nullptr;
        });
        m_thread->start();
        QTest::qWaitFor([this] { return m_listening.load(); }, 5000);
    }
    ~FakeAdminService()
    {
        // Waits for the loop to exist, or for the thread to have ended, before asking it to quit.
        while (!m_loop && m_thread->isRunning())
            QThread::msleep(1);
        // A direct quit() before exec() has started would have no effect. The queued call stays in
        // the thread's event queue until the loop runs, so it isn't lost in that gap.
        QMetaObject::invokeMethod(m_loop, "quit", Qt::QueuedConnection);
        // A QThread must not be deleted while it runs, and the lambda uses this object's members
        // until it returns.
        m_thread->wait();
        delete m_thread;
    }
    QStringList tasks()
    {
        // The list is filled in the service thread and read from test threads, so a copy is taken
        // under the lock.
        QMutexLocker lock(&m_mutex);
        return m_tasks;
    }

private:
    QThread* m_thread = nullptr;
    std::atomic<bool> m_listening{false};
    std::atomic<QEventLoop*> m_loop{nullptr};
    QMutex m_mutex;
    QStringList m_tasks;
};

// Serializes an app update result with the product's own writer, so the fake's answer has the
// format the installer parses. The error text and the exit code are set separately because the
// service can report either one.
QByteArray resultText(const std::string& error, int exitCode)
{
    AdminTaskResult r;
    r.type = AdminTaskUpdateApp;
    r.error = error;
    r.createProcess.exitCode = exitCode;
    std::ostringstream out;
    omxJsonSerializeObject(r, out, 0);
    return QByteArray::fromStdString(out.str());
}

} // namespace

class TestUpdateInstallers : public QObject
{
    Q_OBJECT
private slots:
    // An empty ending stands for a program that doesn't exist. For the signal row the number in
    // the error is the signal itself: "kill -9 $$" gives 9, just as "exit 3" gives 3.
    void direct_data()
    {
        QTest::addColumn<QString>("ending");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("error");
        QTest::newRow("exit 0") << "exit 0" << true << QString();
        QTest::newRow("exit 3") << "exit 3" << false << "unknown setup error: 3";
        QTest::newRow("killed by a signal") << "kill -9 $$" << false << "unknown setup error: 9";
        QTest::newRow("missing program") << QString() << false << "Failed to start installer. Error: 0";
    }

    void direct()
    {
        QFETCH(QString, ending);
        QFETCH(bool, ok);
        QFETCH(QString, error);
        const QString path = ending.isEmpty() ? dir.filePath("absent-installer") : writeInstaller(dir.path(), "i.sh", ending);
        // The argument with a space has to arrive as one entry; a join and split on the way would
        // turn three arguments into four.
        const QStringList args{"/S", "two words", "/DIR=/opt/vlt"};
        QtAppModuleUpdateDataAsExecutableInstaller installer(path, args, true);
        QCOMPARE(installer.install(), ok);
        QCOMPARE(QString::fromStdString(installer.errorText()), error);
        // Holds for every row, the failing ones included: the restart flag doesn't depend on the
        // outcome.
        QVERIFY(installer.restartRequired());
        if (!ending.isEmpty())
            QCOMPARE(argsOf(path), args);
        QCOMPARE(installer.progress()->maximum(), quint64(0));
    }

    void directWithoutWaiting()
    {
        // The script would need five seconds and then fail with 3. Success in under three seconds
        // shows that install() neither waited for it nor looked at its exit code.
        const QString slow = writeInstaller(dir.path(), "slow.sh", "sleep 5; exit 3");
        QtAppModuleUpdateDataAsExecutableInstaller detached(slow, {"a"}, false);
        QElapsedTimer clock;
        clock.start();
        QVERIFY(detached.install());
        QVERIFY(clock.elapsed() < 3000);
        // Even without waiting, a program that can't be started is reported as a failure.
        QtAppModuleUpdateDataAsExecutableInstaller missing(dir.filePath("absent"), {}, false);
        QVERIFY(!missing.install());
        QCOMPARE(missing.errorText(), std::string("unknown error"));
    }

    void abortEndsTheWait()
    {
        // An abort from another thread ends the wait; the program goes on.
        const QString slow = writeInstaller(dir.path(), "slow.sh", "sleep 5; exit 3");
        QElapsedTimer clock;
        QtAppModuleUpdateDataAsExecutableInstaller waiting(slow, {}, true);
        QThread* other = QThread::create([&] {
            // The delay gives install() time to start the program and begin waiting. The abort
            // then comes at about 200 ms, well below the 3000 ms limit and the script's five
            // seconds.
            QThread::msleep(200);
            waiting.progress()->abort();
        });
        clock.restart();
        other->start();
        QVERIFY(!waiting.install());
        QVERIFY(clock.elapsed() < 3000);
        // An abort here leaves the error text empty, unlike the service installer, which reports
        // "aborted".
        QCOMPARE(waiting.errorText(), std::string());
        other->wait();
        delete other;
    }

    // The exit code counts when the caller waits: 3 fails with wait set and passes without it. An
    // error named by the service is passed on as it stands, even with exit code 0. The empty
    // answer of the last row is not sent, since that mode disconnects instead.
    void service_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<bool>("wait");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("error");
        using S = FakeAdminService;
        QTest::newRow("success") << int(S::Answer) << resultText("", 0) << true << true << QString();
        QTest::newRow("service's error") << int(S::Answer) << resultText("signature_check_failure", 0) << true
                                         << false << "signature_check_failure";
        QTest::newRow("exit 3 waited") << int(S::Answer) << resultText("", 3) << true << false
                                       << "Unknown setup error: 3";
        QTest::newRow("exit 3 not waited") << int(S::Answer) << resultText("", 3) << false << true << QString();
        QTest::newRow("service closes") << int(S::Close) << QByteArray() << true << false << "Unexpected Error";
    }

    void service()
    {
        QFETCH(int, mode);
        QFETCH(QByteArray, answer);
        QFETCH(bool, wait);
        QFETCH(bool, ok);
        QFETCH(QString, error);
        const QString socket = dir.filePath("admin");
        FakeAdminService fake(socket, FakeAdminService::Mode(mode), answer);
        const QString installer = writeInstaller(dir.path(), "svc.sh", "exit 0");
        QtAppModuleUpdateDataAsExecutableInstaller2 service(socket, installer.toStdString(),
                                                            "/S \"/D=a b\"", wait, true);
        // The fake runs in this process, so its socket belongs to the current user, and that is
        // the owner the client has to expect.
        service.setExpectedServerUid(qint64(::getuid()));
        service.setResultWaitMs(50);
        QCOMPARE(service.install(), ok);
        QCOMPARE(QString::fromStdString(service.errorText()), error);
        // The service gets the task and the raw parameters; nothing ran here.
        QCOMPARE(fake.tasks().size(), 1);
        AdminTask task;
        QVERIFY(task.fromJson(fake.tasks().first().toStdString()));
        QCOMPARE(task.type, AdminTaskUpdateApp);
        QCOMPARE(task.createProcess.exe, installer.toStdString());
        QCOMPARE(task.createProcess.args, std::string("/S \"/D=a b\""));
        QCOMPARE(task.createProcess.wait, wait);
        QVERIFY(task.updateApp.restartServerAfterUpdate);
        // The script would have left an argument file had the installer started it itself, so this
        // shows that the work was handed to the service.
        QCOMPARE(argsOf(installer), QStringList{"<not run>"});
    }

    void silentServiceEndsInAbort()
    {
        const QString socket = dir.filePath("admin-silent");
        FakeAdminService fake(socket, FakeAdminService::Silent);
        QtAppModuleUpdateDataAsExecutableInstaller2 service(socket, "/bin/true", "", true, true);
        service.setExpectedServerUid(qint64(::getuid()));
        service.setResultWaitMs(20);
        QThread* other = QThread::create([&] {
            // Aborting only after the task has arrived makes sure that install() is waiting for
            // the answer, not still connecting.
            QTest::qWaitFor([&] { return !fake.tasks().isEmpty(); }, 5000);
            service.abort();
        });
        other->start();
        QVERIFY(!service.install());
        QCOMPARE(service.errorText(), std::string("aborted"));
        other->wait();
        delete other;
    }

    void unreachableService_data()
    {
        QTest::addColumn<bool>("required");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("error");
        QTest::newRow("required") << true << false << "Update service is not available";
        QTest::newRow("falls back") << false << true << QString();
    }

    // Nothing listens on the socket path, so the last constructor argument decides: with the
    // service required the installer fails and the script stays unrun, otherwise it is started
    // directly.
    void unreachableService()
    {
        QFETCH(bool, required);
        QFETCH(bool, ok);
        QFETCH(QString, error);
        const QString installer = writeInstaller(dir.path(), "fb.sh", "exit 0");
        // Both rows use the same script name, so an argument file from an earlier row would look
        // like a run of this one.
        QFile::remove(installer + ".args");
        QtAppModuleUpdateDataAsExecutableInstaller2 service(dir.filePath("nobody-listens"), installer.toStdString(),
                                                            "/S \"/D=a b\" 'c'", true, required);
        service.setConnectWaitMs(500);
        QCOMPARE(service.install(), ok);
        QCOMPARE(QString::fromStdString(service.errorText()), error);
        // The fallback gets the parameters split and no folder argument.
        const QStringList expected = required ? QStringList{"<not run>"} : QStringList{"/S", "/D=a b", "c"};
        QCOMPARE(argsOf(installer), expected);
    }

    void serviceOfAnotherUserIsNotUsed()
    {
        // The fake runs as this user; the service is expected to run as another.
        const QString socket = dir.filePath("admin-other");
        // The fake would answer with success, so a client that ignored the owner would make
        // install() pass and this test fail.
        FakeAdminService fake(socket, FakeAdminService::Answer, resultText("", 0));
        QtAppModuleUpdateDataAsExecutableInstaller2 service(socket, "/bin/true", "", true, true);
        service.setExpectedServerUid(qint64(::getuid()) + 1);
        service.setConnectWaitMs(500);
        QVERIFY(!service.install());
        QCOMPARE(service.errorText(), std::string("Update service is not available"));
        // The owner is checked before anything is sent: the service has seen no task, and the
        // error is the same as for a service that isn't there.
        QVERIFY(fake.tasks().isEmpty());
    }

private:
    // Shared by all test functions of the object and removed with it.
    QTemporaryDir dir;
};

QTEST_MAIN(TestUpdateInstallers)
#include "tst_updateinstallers.moc"
