// The built adminsvc in an installation folder of its own, with its settings
// and trust file beside it, serving a signed vlt; an update replaces the
// service's file and the service restarts into it.
#include <QElapsedTimer>
#include <QLocalSocket>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <fcntl.h>
#include <sstream>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "e2euser.h"
#include "qt/admintasksprocessor/admintask.h"
#include "qt/admintasksprocessor/admintaskresult.h"
#include "qt/admintasksprocessor/admintasksserverpath.h"
#include "testcodesigning.h"
#include "update/qt/omxjsonserializeobject.h"

namespace {
// lockIsHeld opens this name in the run folder, so it has to match the file the service locks
// there; with another name the lock would look free and the test would time out.
const char serviceLockName[] = "C6BD7C17-F6E4-4B61-83AC-741301CFCC2C.lock";

// A missing or unreadable file gives the same empty array as an empty one, so initTestCase checks
// the service's bytes before it copies them.
QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The file is closed before chmod, which runs only if every byte was accepted. An explicit chmod
// gives exactly the asked mode, whatever the umask.
bool writeFile(const QString& path, const QByteArray& bytes, mode_t mode)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size() &&
           (file.close(), ::chmod(QFile::encodeName(path).constData(), mode) == 0);
}

// stat follows links, so a /proc/<pid>/exe path gives the inode of the file that process runs. A
// failed stat gives 0.
ino_t inodeOf(const QString& path)
{
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_ino : 0;
}

// Empty when the process is gone or its link may not be read. Linux adds " (deleted)" to the link
// once the file has been replaced, so a process still running the old service file no longer
// matches the installed path.
QString exeOf(qint64 pid)
{
    return QFile::symLinkTarget(QStringLiteral("/proc/%1/exe").arg(pid));
}

// The processes running this file, as /proc names them.
QList<qint64> processesOf(const QString& program)
{
    QList<qint64> found;
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        // Entries such as "self" or "sys" are not numbers and are skipped.
        bool number = false;
        const qint64 pid = entry.toLongLong(&number);
        if (number && exeOf(pid) == program)
            found << pid;
    }
    return found;
}

// The signed vlt: the test client, one frame a "send" line, one "result" line a frame.
class SignedVlt
{
public:
    // The signal is connected before the start so that no output is missed. m_output grows only
    // while events are processed, which is why the test polls it with the QTRY macros.
    SignedVlt(const QString& program, const QString& socket)
    {
        QObject::connect(&m_process, &QProcess::readyReadStandardOutput,
                         [this] { m_output += m_process.readAllStandardOutput(); });
        m_process.start(program, {socket});
    }
    // After an explicit close this second one returns quickly: waiting for or killing a process
    // that has ended does nothing.
    ~SignedVlt() { close(); }

    // Compares whole lines of all output so far, so it stays true even after the connection has
    // ended; closedByService tells that.
    bool connected() const { return m_output.split('\n').contains("connected"); }
    void send(const AdminTask& task)
    {
        AdminTask copy = task;
        std::ostringstream out;
        omxJsonSerializeObject(copy, out, 0);
        // The line break ends the frame, so the JSON itself has to stay on one line. The write is
        // buffered and goes out as events are processed.
        m_process.write("send " + QByteArray::fromStdString(out.str()) + '\n');
    }
    // Parses the whole output anew on each call, so a line that had only half arrived is looked at
    // again when complete. mid(7) drops the seven characters of "result ".
    QList<AdminTaskResult> results() const
    {
        QList<AdminTaskResult> found;
        for (const QByteArray& line : m_output.split('\n')) {
            AdminTaskResult result;
            if (line.startsWith("result ") && result.fromJson(line.mid(7).toStdString()))
                found << result;
        }
        return found;
    }
    bool closedByService() const { return m_output.split('\n').contains("closed"); }
    qint64 pid() const { return m_process.processId(); }
    // The end of its input is the client's cue to finish. It gets three seconds, then it is
    // killed, and the last wait collects the process.
    void close()
    {
        m_process.closeWriteChannel();
        if (!m_process.waitForFinished(3000))
            m_process.kill();
        m_process.waitForFinished(2000);
    }

private:
    QProcess m_process;
    QByteArray m_output;
};
} // namespace

// Builds one installation in a temporary folder and takes a service through an update in it. The
// installation, the socket and the lock are all below m_home, and the first service, its successor
// and both clients share them, so the steps of the test depend on their order.
class TestE2eAdminSvc : public QObject
{
    Q_OBJECT

    QTemporaryDir m_home;
    TestCodeSigning m_keys;
    QList<qint64> m_restarted;

    // Without a name this is the folder with a trailing slash, which the update's arguments cut
    // off again.
    QString install(const QString& name = QString()) const { return m_home.filePath("install/" + name); }
    QString runFolder() const { return m_home.filePath(QStringLiteral("run")); }
    // The folder has to be the one adminsvc.ini gives as socketFolder.
    QString socket() const { return runFolder() + '/' + QString::fromLatin1(AdminTasksServerPath::serverName); }

    // HOME points into the temporary folder, so the service does not see the real user's home. The
    // caller owns the process, and destroying a QProcess that still runs kills it.
    std::unique_ptr<QProcess> startService()
    {
        auto service = std::make_unique<QProcess>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), m_home.path());
        service->setProcessEnvironment(env);
        service->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        service->start(install(QStringLiteral("adminsvc")), QStringList());
        return service;
    }

    bool lockIsHeld() const
    {
        const int fd = ::open(QFile::encodeName(runFolder() + '/' + serviceLockName).constData(), O_RDONLY);
        if (fd < 0)
            return false;
        // Probes by trying to take the lock without waiting: only EWOULDBLOCK means that somebody
        // else holds it. If the probe succeeds, the close below gives the lock back.
        const bool held = ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
        ::close(fd);
        return held;
    }

    // wait is set so that the result can carry the program's exit code, as the last check of the
    // test needs.
    AdminTask task(uint32_t id, AdminTaskType type, const QString& exe, const QString& args) const
    {
        AdminTask t;
        t.type = type;
        t.id = id;
        t.clientPid = uint32_t(::getpid());
        t.createProcess.exe = exe.toStdString();
        t.createProcess.args = args.toStdString();
        t.createProcess.wait = true;
        return t;
    }

private slots:
    void initTestCase();
    void cleanupTestCase();
    void anUpdateRestartsTheServiceIntoItsNewFile();
};

void TestE2eAdminSvc::initTestCase()
{
    QVERIFY(m_home.isValid());
    QVERIFY(QDir().mkpath(install()));
    // The CA comes first because both signers are issued by it, and it is the only certificate
    // named for the trust file.
    m_keys.makeCa(QStringLiteral("ca"), QStringLiteral("Installation Root"));
    m_keys.makeSigner(QStringLiteral("vlt"), QStringLiteral("Veltrane"), QStringLiteral("ca"));
    m_keys.makeSigner(QStringLiteral("setup"), QStringLiteral("Veltrane Setup"), QStringLiteral("ca"));
    QVERIFY(m_keys.writeTrustFile(install(QStringLiteral("trust.pem")), {QStringLiteral("ca")}));
    QVERIFY(::chmod(QFile::encodeName(install(QStringLiteral("trust.pem"))).constData(), 0644) == 0);
    // The two signer names repeat those given to makeSigner above: "Veltrane" signs the client,
    // "Veltrane Setup" signs the installer scripts.
    QVERIFY(writeFile(install(QStringLiteral("adminsvc.ini")),
                      "[General]\ntrustFile=trust.pem\nexecutableSignerNames=Veltrane\n"
                      "installerSignerNames=Veltrane Setup\nsocketFolder=" + runFolder().toUtf8() + "\n",
                      0644));

    // The service and what it loads, as an installation holds them.
    const QString bin = QFileInfo(E2eUser::program(QStringLiteral("adminsvc"))).path();
    // The service is copied while its libraries are only linked. Through a link, /proc would name
    // the file in the build folder and processesOf would not find the service under its installed
    // path.
    const QByteArray service = fileBytes(bin + QStringLiteral("/adminsvc"));
    QVERIFY(!service.isEmpty());
    QVERIFY(writeFile(install(QStringLiteral("adminsvc")), service, 0755));
    for (const QString& library : QDir(bin).entryList({QStringLiteral("*.so*")}, QDir::Files))
        QVERIFY(QFile::link(bin + '/' + library, install(library)));
    // The update's new service file: other bytes, so the new file is told apart.
    QVERIFY(writeFile(install(QStringLiteral("adminsvc.new")), service + QByteArray(16, '\0'), 0755));

    QVERIFY(m_keys.signFile(install(QStringLiteral("vlt")), fileBytes(bin + QStringLiteral("/adminsvc_testclient")),
                            QByteArray(), QStringLiteral("vlt")));
    QVERIFY(::chmod(QFile::encodeName(install(QStringLiteral("vlt"))).constData(), 0755) == 0);
    // The fake installer puts the new service in place; its signature follows its last command.
    QVERIFY(m_keys.signFile(install(QStringLiteral("setup")),
                            "#!/bin/sh\nmv \"$1/adminsvc.new\" \"$1/adminsvc\" && echo installed > \"$2\"\nexit 0\n",
                            QByteArray(), QStringLiteral("setup")));
    // Exit code 3 cannot be mistaken for a default of 0 when it comes back in the result.
    QVERIFY(m_keys.signFile(install(QStringLiteral("exit3")), "#!/bin/sh\nexit 3\n", QByteArray(),
                            QStringLiteral("setup")));
    QVERIFY(::chmod(QFile::encodeName(install(QStringLiteral("setup"))).constData(), 0755) == 0);
    QVERIFY(::chmod(QFile::encodeName(install(QStringLiteral("exit3"))).constData(), 0755) == 0);
}

void TestE2eAdminSvc::cleanupTestCase()
{
    // The restarted service is no child of ours: ended by its pid.
    for (qint64 pid : m_restarted)
        ::kill(pid_t(pid), SIGTERM);
}

void TestE2eAdminSvc::anUpdateRestartsTheServiceIntoItsNewFile()
{
    auto first = startService();
    QVERIFY(first->waitForStarted(5000));
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(socket()).exists() && lockIsHeld(), 10000);
    const qint64 firstPid = first->processId();
    // Taken before the update for the comparison after it. The old and the new file exist side by
    // side until the mv, so their inodes cannot be equal.
    const ino_t oldFile = inodeOf(install(QStringLiteral("adminsvc")));

    SignedVlt vlt(install(QStringLiteral("vlt")), socket());
    QTRY_VERIFY_WITH_TIMEOUT(vlt.connected(), 10000);

    // A second service meanwhile ends at once and leaves the first one's client alone.
    QElapsedTimer timer;
    timer.start();
    // Started only once the lock is seen held; earlier, this one could have been the service that
    // gets it.
    auto second = startService();
    QVERIFY(second->waitForFinished(5000));
    QCOMPARE(second->exitStatus(), QProcess::NormalExit);
    QCOMPARE(second->exitCode(), 0);
    QVERIFY(timer.elapsed() < 3000);

    // The script gets the installation folder as $1, without its trailing slash, and the marker
    // file as $2. The quotes keep a path with spaces in one argument.
    AdminTask update = task(7, AdminTaskUpdateApp, install(QStringLiteral("setup")),
                            QStringLiteral("\"%1\" \"%2\"").arg(install(QString()).chopped(1),
                                                                m_home.filePath(QStringLiteral("installed"))));
    update.updateApp.restartServerAfterUpdate = true;
    vlt.send(update);
    QTRY_COMPARE_WITH_TIMEOUT(vlt.results().size(), 1, 10000);
    const AdminTaskResult result = vlt.results().first();
    QCOMPARE(result.id, 7u);
    QCOMPARE(result.type, AdminTaskUpdateApp);
    QCOMPARE(QString::fromStdString(result.error), QString());
    // The script writes this only after its mv succeeded, and echo adds the line break.
    QCOMPARE(fileBytes(m_home.filePath(QStringLiteral("installed"))), QByteArray("installed\n"));
    QVERIFY(inodeOf(install(QStringLiteral("adminsvc"))) != oldFile);
    QVERIFY(!vlt.closedByService());
    // The restart waits for the client.
    QTest::qWait(300);
    // The 300 ms wait also processes events, so an early end of the service would show in its
    // state here.
    QCOMPARE(first->state(), QProcess::Running);

    // Closing the only client is what lets the old service end and the new one start.
    vlt.close();
    QVERIFY(first->waitForFinished(10000));
    QCOMPARE(first->exitCode(), 0);
    QTRY_VERIFY_WITH_TIMEOUT(!processesOf(install(QStringLiteral("adminsvc"))).isEmpty(), 10000);
    // Stored before the checks that follow, so that cleanupTestCase ends the new service even if
    // one of them fails.
    m_restarted = processesOf(install(QStringLiteral("adminsvc")));
    QCOMPARE(m_restarted.size(), 1);
    QVERIFY(m_restarted.first() != firstPid);
    QTRY_VERIFY_WITH_TIMEOUT(lockIsHeld(), 10000);
    // Compares the file the process really runs with the installed one; a matching path alone
    // would not prove that.
    QCOMPARE(inodeOf(QStringLiteral("/proc/%1/exe").arg(m_restarted.first())),
             inodeOf(install(QStringLiteral("adminsvc"))));

    // The new one answers a signed vlt on the same socket.
    SignedVlt next(install(QStringLiteral("vlt")), socket());
    QTRY_VERIFY_WITH_TIMEOUT(next.connected(), 10000);
    next.send(task(8, AdminTaskCreateProcess, install(QStringLiteral("exit3")), QString()));
    QTRY_COMPARE_WITH_TIMEOUT(next.results().size(), 1, 10000);
    QCOMPARE(next.results().first().id, 8u);
    QCOMPARE(QString::fromStdString(next.results().first().error), QString());
    // The script's own exit code has come back through the new service, so it ran the task and
    // waited for its end.
    QCOMPARE(next.results().first().createProcess.exitCode, 3);
}

QTEST_MAIN(TestE2eAdminSvc)
#include "tst_e2eadminsvc.moc"
