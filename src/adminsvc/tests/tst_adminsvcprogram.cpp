/*
 * Starts the built service as a separate process and judges it from outside, by its exit code, its
 * log and the files in its socket folder. Each test picks a socket folder, startAdminService
 * installs a program for it and launches that, and the test then polls the socket until it answers
 * or waits for the process to end. Tests that leave the service running end it with
 * stopAdminService.
 */
#include <QElapsedTimer>
#include <QLocalSocket>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>
#include <sys/stat.h>
#include <unistd.h>

#include "adminsvctestrig.h"
#include "qt/misc/qtlocalserverpath.h"

namespace {

// Both names must match those the service creates in its socket folder.
const char adminLockName[] = "C6BD7C17-F6E4-4B61-83AC-741301CFCC2C.lock";
const char adminSocketName[] = "1617A0A5-A727-4999-A0B6-B91188BE0F91";

QString adminProgram()
{
    const QString bin = qEnvironmentVariable("VLT_BIN_DIR", QCoreApplication::applicationDirPath() + "/../bin");
    return bin + QStringLiteral("/adminsvc");
}

mode_t adminModeOf(const QString& path)
{
    // lstat looks at a link itself, not at its target. Zero means failure, as an existing file has
    // nonzero type bits.
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode : 0;
}

// A copy of the built service in a program folder of its own, whose
// adminsvc.ini names the socket folder as an installation names it.
QString adminInstallation(const QString& root, const QString& folder)
{
    // The hash ties one program folder to one socket folder, so a second start for the same folder
    // reuses the installation.
    const QString program = root + QStringLiteral("/program-") + QString::number(qHash(folder));
    if (QFileInfo::exists(program + "/adminsvc"))
        return program;
    QDir().mkpath(program);
    const QFileInfo built(adminProgram());
    // The program is copied, not linked: a linked one would resolve its own path to the build
    // folder, away from the adminsvc.ini written below.
    QFile::copy(built.absoluteFilePath(), program + "/adminsvc");
    for (const QString& library : QDir(built.path()).entryList({QStringLiteral("*.so*")}, QDir::Files))
        QFile::link(built.path() + '/' + library, program + '/' + library);
    adminTestWriteFile(program + "/adminsvc.ini", "[General]\nsocketFolder=" + folder.toUtf8() + "\n");
    return program;
}

// Returns without waiting for the service to be ready; callers poll the socket or wait for the
// exit.
std::unique_ptr<QProcess> startAdminService(const QString& root, const QString& folder)
{
    auto process = std::make_unique<QProcess>();
    process->start(adminInstallation(root, folder) + "/adminsvc", QStringList());
    return process;
}

// Asks for an orderly end first and kills after three seconds. The last wait collects the exit;
// output already buffered stays readable in the object.
void stopAdminService(QProcess& process)
{
    if (process.state() != QProcess::NotRunning) {
        process.terminate();
        if (!process.waitForFinished(3000))
            process.kill();
        process.waitForFinished(3000);
    }
}

} // namespace

// The built adminsvc as its administrator starts it.
class TestAdminSvcProgram : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

    QString path(const QString& name) const { return m_dir.filePath(name); }

private slots:
    void initTestCase();
    void preparesItsFolders();
    void refusesAnUnsafeFolder_data();
    void refusesAnUnsafeFolder();
    void aSecondInstanceEndsAtOnce();
    void servesNobodyWithoutItsSettings();
};

void TestAdminSvcProgram::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QVERIFY2(QFileInfo(adminProgram()).isExecutable(), qPrintable(adminProgram()));
}

void TestAdminSvcProgram::preparesItsFolders()
{
    const QString folder = path("run/veltrane");
    QVERIFY(QDir().mkpath(path("run")));
    QVERIFY(QDir().mkpath(folder + "/programs/task-old"));
    QVERIFY(adminTestWriteFile(folder + "/programs/task-old/setup", "left over"));
    // A socket file nobody serves any more.
    QVERIFY(adminTestWriteFile(folder + '/' + adminSocketName, "stale"));
    // Starting from 0700 makes the 0755 found later show that the service sets the mode itself.
    QVERIFY(::chmod(QFile::encodeName(folder).constData(), 0700) == 0);
    auto service = startAdminService(m_dir.path(), folder);
    // An answering socket is the sign that preparation is over, so the checks below need this wait
    // first.
    QTRY_VERIFY(QtLocalServerPath::isServerAlive(folder + '/' + adminSocketName));
    // The mask drops the file type: 040755 becomes 0755.
    QCOMPARE(adminModeOf(folder) & 07777, mode_t(0755));
    QCOMPARE(adminModeOf(folder + "/programs") & 07777, mode_t(0700));
    QCOMPARE(adminTestEntries(folder + "/programs"), QStringList());
    QVERIFY(S_ISSOCK(adminModeOf(folder + '/' + adminSocketName)));
    // Just the read and write bits are compared; the execute bits may differ.
    QCOMPARE(adminModeOf(folder + '/' + adminSocketName) & 0666, mode_t(0666));
    QVERIFY(S_ISREG(adminModeOf(folder + '/' + adminLockName)));
    QCOMPARE(service->state(), QProcess::Running);
    stopAdminService(*service);

    // A missing folder is made.
    const QString fresh = path("fresh");
    service = startAdminService(m_dir.path(), fresh);
    QTRY_VERIFY(QtLocalServerPath::isServerAlive(fresh + '/' + adminSocketName));
    QCOMPARE(adminModeOf(fresh) & 07777, mode_t(0755));
    stopAdminService(*service);
}

void TestAdminSvcProgram::refusesAnUnsafeFolder_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("writable by others") << "open";
    QTest::newRow("writable by the group") << "group";
    QTest::newRow("owned by another user") << "other";
    QTest::newRow("a link to a good folder") << "link";
    QTest::newRow("a lock that cannot be opened") << "lock";
}

void TestAdminSvcProgram::refusesAnUnsafeFolder()
{
    QFETCH(QString, kind);

    QString folder = path("unsafe-" + kind);
    QVERIFY(QDir().mkpath(folder));
    QVERIFY(::chmod(QFile::encodeName(folder).constData(), 0755) == 0);
    // Each kind spoils one thing about the 0755 folder. Giving a folder away needs root, so
    // without root the "other" kind uses the system's own / instead. The "lock" kind puts a
    // directory where the lock file should be.
    if (kind == "open")
        QVERIFY(::chmod(QFile::encodeName(folder).constData(), 0777) == 0);
    else if (kind == "group")
        QVERIFY(::chmod(QFile::encodeName(folder).constData(), 0775) == 0);
    else if (kind == "other" && ::geteuid() == 0)
        QVERIFY(::chown(QFile::encodeName(folder).constData(), 65534, 65534) == 0);
    else if (kind == "other")
        folder = QStringLiteral("/");
    else if (kind == "link") {
        QVERIFY(QFile::link(folder, folder + "-link"));
        folder += "-link";
    } else if (kind == "lock")
        QVERIFY(QDir().mkdir(folder + '/' + adminLockName));

    auto service = startAdminService(m_dir.path(), folder);
    // A refusal ends the process by itself. Exit code 1 with NormalExit tells it from a crash and
    // from the 0 of a second instance.
    QVERIFY(service->waitForFinished(5000));
    QCOMPARE(service->exitStatus(), QProcess::NormalExit);
    QCOMPARE(service->exitCode(), 1);
    QVERIFY(!QFile::exists(folder + '/' + adminSocketName));
}

void TestAdminSvcProgram::aSecondInstanceEndsAtOnce()
{
    const QString folder = path("single");
    auto first = startAdminService(m_dir.path(), folder);
    const QString socket = folder + '/' + adminSocketName;
    QTRY_VERIFY(QtLocalServerPath::isServerAlive(socket));
    // The inode number identifies the socket file: one removed and bound again would normally get
    // another number, though its path stays the same.
    const ino_t served = [&] {
        struct stat st {};
        ::stat(QFile::encodeName(socket).constData(), &st);
        return st.st_ino;
    }();

    QElapsedTimer timer;
    timer.start();
    auto second = startAdminService(m_dir.path(), folder);
    QVERIFY(second->waitForFinished(5000));
    // Finding the service already running counts as a normal end, hence 0.
    QCOMPARE(second->exitCode(), 0);
    QVERIFY(timer.elapsed() < 3000);
    // It left the first one's socket alone.
    QCOMPARE(first->state(), QProcess::Running);
    struct stat st {};
    QVERIFY(::stat(QFile::encodeName(socket).constData(), &st) == 0);
    QCOMPARE(st.st_ino, served);
    QVERIFY(QtLocalServerPath::isServerAlive(socket));

    // Once the first has ended, a start holds the lock again.
    stopAdminService(*first);
    auto third = startAdminService(m_dir.path(), folder);
    QTRY_VERIFY(QtLocalServerPath::isServerAlive(socket));
    QCOMPARE(third->state(), QProcess::Running);
    stopAdminService(*third);
}

void TestAdminSvcProgram::servesNobodyWithoutItsSettings()
{
    const QString folder = path("verifier");
    auto service = startAdminService(m_dir.path(), folder);
    const QString socket = folder + '/' + adminSocketName;
    QTRY_VERIFY(QtLocalServerPath::isServerAlive(socket));
    QLocalSocket client;
    client.connectToServer(socket);
    QVERIFY(client.waitForConnected(3000));
    // With no trust file named, the client is connected and then dropped, while the service itself
    // keeps running.
    QTRY_COMPARE(client.state(), QLocalSocket::UnconnectedState);
    QCOMPARE(service->state(), QProcess::Running);
    // Ending the service first means its whole log has arrived before it is read.
    stopAdminService(*service);
    // The program folder's settings name no trust file: the log says so.
    QVERIFY(service->readAllStandardError().contains("adminsvc.ini: trustFile missing"));
}

QTEST_MAIN(TestAdminSvcProgram)
#include "tst_adminsvcprogram.moc"
