/*
 * Runs the host process against a real vlt binary and checks that downloads requested through the
 * host's frames end as byte-identical files. A loopback HTTP server serves the payloads from a
 * folder inside the host's home, a stored setting keeps vlt from asking, and a shell wrapper
 * records vlt's pid. The first request finds no vlt running, the second meets the one already
 * started. Settings, wrapper and environment have to be in place before the host process starts.
 */
#include <QtTest>

#include <csignal>

#include "appdataaccesshelper.h"
#include "appsettingsmanager.h"
#include "bhhostprocess.h"
#include "qt/misc/portablepathsmapper.h"

namespace {

// A loopback HTTP server in a process of its own, serving a folder.
class VhHttpServer
{
public:
    explicit VhHttpServer(const QString& folder)
    {
        m_process.setWorkingDirectory(folder);
        // Port 0 lets the system pick a free port, and -u keeps Python from buffering the line
        // that announces it.
        m_process.start("python3", {"-u", "-m", "http.server", "0", "--bind", "127.0.0.1"});
        QElapsedTimer timer;
        timer.start();
        // waitForStarted returns false when python3 is missing or has exited, so the loop then
        // ends early and the port stays empty.
        while (m_port.isEmpty() && timer.elapsed() < 10000 && m_process.waitForStarted(1000)) {
            m_process.waitForReadyRead(200);
            const auto match = QRegularExpression("port (\\d+)").match(QString::fromLatin1(m_process.readAllStandardOutput()));
            if (match.hasMatch())
                m_port = match.captured(1);
        }
    }
    ~VhHttpServer()
    {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
    QString base() const { return m_port.isEmpty() ? QString() : "http://127.0.0.1:" + m_port + "/"; }

private:
    QProcess m_process;
    QString m_port;
};

bool vhWrite(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

QByteArray vhReadFile(const QString& path)
{
    // A file that does not exist yet reads as empty, so polling code can compare contents without
    // a separate existence check.
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

class TestBhVlt : public QObject
{
    Q_OBJECT
private slots:
    void hostStartsVltAndTheFileArrives();
};

void TestBhVlt::hostStartsVltAndTheFileArrives()
{
    const QString vlt = qEnvironmentVariable("VLT_BIN_DIR") + "/vlt";
    if (!QFileInfo(vlt).isExecutable())
        QSKIP("vlt is not built");
    HostProcess host({}, {}, QString(), false);
    QByteArray payload;
    // The bytes follow from the index alone, so every run serves the same data: index 1 gives 7919
    // >> 3 = 989, stored as its low byte 221.
    for (int i = 0; i < 200000; ++i)
        payload.append(char((quint32(i) * 7919u) >> 3));
    const QString www = host.home.filePath("www");
    QVERIFY(vhWrite(www + "/vlt6/checkupdate/index.html", "{}"));
    QVERIFY(vhWrite(www + "/f.bin", payload));
    QVERIFY(vhWrite(www + "/g.bin", payload));
    VhHttpServer http(www);
    QVERIFY(!http.base().isEmpty());

    // vlt's database says: add downloads without asking.
    const QString dataDir = host.home.filePath("data/Ombrix/Veltrane");
    QDir().mkpath(dataDir);
    {
        // The inner scope destroys the helper before the host starts, so this process is done with
        // the settings when vlt opens them.
        AppDataAccessHelper data(QDir(dataDir), QSharedPointer<PortablePathsMapper>::create(false));
        data.settingsManager()->setValues({{"SilentModeForNewDownloads", "1"}}, "test");
    }
    // vlt beside the host copy: the real one, noting its pid for the end.
    const QString pidFile = host.home.filePath("vlt.pid");
    // exec replaces the shell and keeps its pid, so the number written from $$ is that of vlt
    // itself; without it SIGTERM would reach only the shell.
    QVERIFY(vhWrite(host.home.filePath("bin/vlt"),
                    QString("#!/bin/sh\necho $$ > '%1'\nexec '%2' \"$@\"\n").arg(pidFile, vlt).toUtf8()));
    QFile::setPermissions(host.home.filePath("bin/vlt"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // Starting from the environment already set on the process keeps the entries it has.
    QProcessEnvironment env = host.process.processEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("VLT_SERVICES_BASE_URL", http.base());
    host.process.setProcessEnvironment(env);
    host.process.setWorkingDirectory(host.home.path());
    host.process.start();
    QVERIFY(host.started());

    // vlt is not running: the host starts it, and the answer still arrives.
    host.send(bhBinaryFrame(R"({"id":"v","type":"create_downloads","create_downloads":{"downloads":[{"url":")"
                            + (http.base() + "f.bin").toUtf8() + R"("}]}})"));
    const QByteArray answer = host.readFrame(60000);
    // A missing or empty pid file converts to 0, and the check matters because kill with pid 0
    // would signal the test's own process group.
    const auto stopVlt = [&] {
        const qint64 pid = vhReadFile(pidFile).trimmed().toLongLong();
        if (pid > 0)
            ::kill(pid_t(pid), SIGTERM);
    };
    // QCOMPARE returns from the function on a mismatch, so vlt is stopped first or it would
    // outlive the test.
    if (answer != hostAnswer("", "v", "create_downloads").replace(R"("result":"")", R"("result":"1")"))
        stopVlt();
    QCOMPARE(answer, hostAnswer("", "v", "create_downloads").replace(R"("result":"")", R"("result":"1")"));
    const QString downloaded = host.home.filePath("Downloads/f.bin");
    QElapsedTimer wait;
    wait.start();
    // Polls for the full contents, since the file may exist before its last byte is written.
    while (vhReadFile(downloaded) != payload && wait.elapsed() < 30000)
        QTest::qWait(100);
    // The result is only noted here, so that a failed download still reaches stopVlt below.
    bool arrived = vhReadFile(downloaded) == payload;
    // With vlt running, the next download goes straight to it.
    QByteArray second;
    if (arrived) {
        host.send(bhBinaryFrame(R"({"id":"w","type":"create_downloads","create_downloads":{"downloads":[{"url":")"
                                + (http.base() + "g.bin").toUtf8() + R"("}]}})"));
        second = host.readFrame(30000);
        wait.restart();
        while (vhReadFile(host.home.filePath("Downloads/g.bin")) != payload && wait.elapsed() < 30000)
            QTest::qWait(100);
        arrived = vhReadFile(host.home.filePath("Downloads/g.bin")) == payload;
    }
    stopVlt();
    QVERIFY2(arrived, "both files arrive byte-identical");
    QCOMPARE(second, hostAnswer("", "w", "create_downloads").replace(R"("result":"")", R"("result":"1")"));
    QVERIFY(host.finish());
    // vlt ends on SIGTERM; wait for it so the temporary home can go.
    const qint64 pid = vhReadFile(pidFile).trimmed().toLongLong();
    QElapsedTimer ending;
    ending.start();
    // Signal 0 delivers nothing and only reports whether the process still exists; after 30
    // seconds the wait ends without failing the test.
    while (pid > 0 && ::kill(pid_t(pid), 0) == 0 && ending.elapsed() < 30000)
        QTest::qWait(100);
}

QTEST_GUILESS_MAIN(TestBhVlt)
#include "tst_bhvlt.moc"
