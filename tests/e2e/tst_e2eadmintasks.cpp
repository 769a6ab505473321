// The admin-tasks client against a stand-in admin service in a process of
// its own, on the service's socket in a folder the test names.
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <thread>
#include <unistd.h>

#include "e2euser.h"
#include "qt/admintasksprocessor/admintasksprocessorclient.h"
#include "qt/admintasksprocessor/admintasksserverpath.h"

class TestE2eAdminTasks : public QObject
{
    Q_OBJECT

    QTemporaryDir m_home;

    // The stand-in service, once it listens.
    std::unique_ptr<QProcess> startService(const QStringList& answers)
    {
        auto service = std::make_unique<QProcess>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), m_home.path());
        service->setProcessEnvironment(env);
        service->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // The folder has to be the one given to setFolder in initTestCase, or client and service
        // would not meet. The answers follow as the last arguments.
        service->start(E2eUser::program(QStringLiteral("fakeadminsvc")),
                       QStringList{QStringLiteral("--folder"), m_home.filePath("run"),
                                   m_home.filePath(QStringLiteral("tasks.txt"))} +
                           answers);
        // Waiting for the "listening" line keeps a client from connecting before the socket is
        // there. On failure the process is destroyed with the local pointer, which also kills it.
        if (!service->waitForStarted(10000) || !service->waitForReadyRead(10000) ||
            !service->readLine().startsWith("listening"))
            return nullptr;
        return service;
    }

    std::unique_ptr<AdminTasksProcessorClient> connectedClient()
    {
        // The program's client: a bare name in the folder the test set.
        auto client = std::make_unique<AdminTasksProcessorClient>(QString::fromLatin1(AdminTasksServerPath::serverName));
        client->setExpectedServerUid(::getuid());
        client->connectToServer();
        return client->waitForConnected(10000) ? std::move(client) : nullptr;
    }

private slots:
    void initTestCase();
    void updateTaskArrivesAndIsAnswered();
    void serviceKilledWhileTheClientWaits();
};

void TestE2eAdminTasks::initTestCase()
{
    QVERIFY(m_home.isValid());
    QVERIFY(QDir(m_home.path()).mkpath(QStringLiteral("run")));
    AdminTasksServerPath::setFolder(m_home.filePath("run"));
}

void TestE2eAdminTasks::updateTaskArrivesAndIsAnswered()
{
    // With this answer the result below has an empty error and exit code 0.
    auto service = startService({QStringLiteral(":0")});
    QVERIFY(service);
    auto client = connectedClient();
    QVERIFY(client);
    AdminTask task;
    task.type = AdminTaskUpdateApp;
    task.id = 17;
    // Just a recognisable number, not a running client's pid; the record has to show it unchanged.
    task.clientPid = 4242;
    task.createProcess.exe = "/tmp/veltrane-setup";
    task.createProcess.args = "--quiet";
    task.createProcess.wait = true;
    task.updateApp.createProcessAfterUpdate = true;
    task.updateApp.createProcess.exe = "/opt/veltrane/vlt";
    task.updateApp.createProcess.asClientUser = true;
    client->sendTask(task);
    AdminTaskResult result;
    QVERIFY(client->waitForTaskResult(result, 10000));
    QCOMPARE(result.type, AdminTaskUpdateApp);
    QCOMPARE(result.id, 17u);
    QCOMPARE(result.error, std::string());
    QCOMPARE(result.createProcess.exitCode, 0);

    QFile record(m_home.filePath(QStringLiteral("tasks.txt")));
    QVERIFY(record.open(QIODevice::ReadOnly));
    // The exact bytes fix the format: keys in alphabetical order, numbers and flags as strings,
    // slashes escaped. Fields the test left alone appear too, such as "wait":"0" in the inner
    // createProcess. A second recorded task would also fail the comparison.
    QCOMPARE(record.readAll(),
             QByteArray(R"({"clientPid":"4242","createProcess":{"args":"--quiet","asClientUser":"0",)"
                        R"("exe":"\/tmp\/veltrane-setup","wait":"1"},"id":"17","type":"update_app",)"
                        R"("updateApp":{"createProcess":{"args":"","asClientUser":"1","exe":"\/opt\/veltrane\/vlt",)"
                        R"("wait":"0"},"createProcessAfterUpdate":"1","restartServerAfterUpdate":"0"}})"
                        "\n"));
    service->kill();
    service->waitForFinished(5000);
}

// The service dies while the client waits: a clean false within one
// wait, never a hang.
void TestE2eAdminTasks::serviceKilledWhileTheClientWaits()
{
    // Without answers the task stays open, so only the service's death can end the client's wait
    // early.
    auto service = startService({});
    QVERIFY(service);
    auto client = connectedClient();
    QVERIFY(client);
    AdminTask task;
    task.type = AdminTaskUpdateApp;
    client->sendTask(task);
    // The task has left the client before the countdown starts, so the kill falls into the wait
    // and not into the sending.
    QVERIFY(client->waitForBytesWritten(5000));
    const qint64 pid = service->processId();
    // waitForTaskResult blocks this thread, so another one has to kill. It gets only the pid and
    // leaves the QProcess object to its own thread.
    std::thread killer([pid] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        ::kill(pid_t(pid), SIGKILL);
    });
    QElapsedTimer timer;
    timer.start();
    AdminTaskResult result;
    const bool got = client->waitForTaskResult(result, 20000);
    const qint64 waited = timer.elapsed();
    // Joined before the first check: a failing QVERIFY returns at once, and destroying a thread
    // not yet joined would end the whole test program.
    killer.join();
    QVERIFY(!got);
    // The kill comes after about 300 ms. A client that notices it is back far below 10000 ms,
    // while one that sits out its timeout needs 20000 and fails here.
    QVERIFY2(waited < 10000, qPrintable(QStringLiteral("waited %1 ms").arg(waited)));
    QVERIFY(!client->isConnected());
    service->waitForFinished(5000);
    // A death by signal counts as CrashExit, which shows that the kill ended the service and not
    // an exit of its own.
    QCOMPARE(service->exitStatus(), QProcess::CrashExit);
}

QTEST_MAIN(TestE2eAdminTasks)
#include "tst_e2eadmintasks.moc"
