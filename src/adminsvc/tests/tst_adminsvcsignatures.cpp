/*
 * Puts real signed files through the service's two signature checks: callers() tests who may
 * connect, taskPrograms() tests what may run. initTestCase makes one CA, three signers and four
 * copies of the client that differ only in their signature. A row then writes a settings folder,
 * loads it with loadSettings, and only after that takes the check from AdminServiceSignatures. The
 * check is given no folder, so it depends on the load that came before it.
 */
#include <QLocalServer>
#include <QLocalSocket>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

#include "adminservicesignatures.h"
#include "admintaskscallercheck.h"
#include "adminsvctestrig.h"
#include "qt/admintasksprocessor/createprocesstaskprocessor.h"
#include "testcodesigning.h"

// The service's two checks over real signatures, with the settings file and
// trust file as the administrator installs them beside the program.
class TestAdminSvcSignatures : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    TestCodeSigning m_keys;

    QString path(const QString& name) const { return m_dir.filePath(name); }

    // Empty when the test client can't be read; initTestCase stops the run on that.
    static QByteArray clientBytes()
    {
        return adminTestReadFile(QCoreApplication::applicationDirPath() + "/../bin/adminsvc_testclient");
    }

    // An empty signer writes the bytes unsigned. Either way the file ends up with owner read,
    // write and execute, so it can be started.
    bool signedFile(const QString& file, const QByteArray& bytes, const QString& signer)
    {
        QFile::remove(file);
        if (!QDir().mkpath(QFileInfo(file).path()))
            return false;
        if (signer.isEmpty())
            return adminTestWriteFile(file, bytes);
        return m_keys.signFile(file, bytes, QByteArray(), signer) &&
               QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    // An installation's settings: "good", or one thing an attacker could have changed.
    bool settings(const QString& folder, const QString& kind)
    {
        if (!QDir().mkpath(folder))
            return false;
        const QString ini = folder + QStringLiteral("/adminsvc.ini");
        const QString trust = folder + QStringLiteral("/trust.pem");
        // Written for each kind, so with "missing" only the ini is absent.
        if (!m_keys.writeTrustFile(trust, {QStringLiteral("ca")}))
            return false;
        // The ini names the trust file relative to its own folder. Client and installer signers
        // are separate lists, and the second holds two names parted by a comma.
        if (kind != QLatin1String("missing") &&
            !adminTestWriteFile(ini, "[General]\ntrustFile=trust.pem\nexecutableSignerNames=Veltrane Client\n"
                                     "installerSignerNames=Veltrane Installers, Veltrane Setup\n",
                                QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther))
            return false;
        // A known starting mode, from which a kind changes one thing: 0646 lets others write the
        // ini, 0664 lets the group write the trust file.
        if (::chmod(QFile::encodeName(trust).constData(), 0644) != 0)
            return false;
        if (kind == QLatin1String("open"))
            return ::chmod(QFile::encodeName(ini).constData(), 0646) == 0;
        if (kind == QLatin1String("group trust"))
            return ::chmod(QFile::encodeName(trust).constData(), 0664) == 0;
        // Needs root; callers() skips the owner rows otherwise.
        if (kind == QLatin1String("other owner"))
            return ::chown(QFile::encodeName(ini).constData(), 65534, 65534) == 0;
        if (kind == QLatin1String("other trust owner"))
            return ::chown(QFile::encodeName(trust).constData(), 65534, 65534) == 0;
        return true;
    }

private slots:
    void initTestCase();
    void callers_data();
    void callers();
    void taskPrograms_data();
    void taskPrograms();
};

void TestAdminSvcSignatures::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // The CA comes first, as each signer below refers to it.
    m_keys.makeCa(QStringLiteral("ca"), QStringLiteral("Test Root"));
    m_keys.makeSigner(QStringLiteral("client"), QStringLiteral("Veltrane Client"), QStringLiteral("ca"));
    // This signer's name stands second in the installer list, so the accepted task row also needs
    // the list to be split at its comma.
    m_keys.makeSigner(QStringLiteral("installer"), QStringLiteral("Veltrane Setup"), QStringLiteral("ca"));
    m_keys.makeSigner(QStringLiteral("other"), QStringLiteral("Other Corp"), QStringLiteral("ca"));
    const QByteArray client = clientBytes();
    QVERIFY(!client.isEmpty());
    QVERIFY(signedFile(path("signed/vlt"), client, QStringLiteral("client")));
    QVERIFY(signedFile(path("unsigned/vlt"), client, QString()));
    QVERIFY(signedFile(path("other/vlt"), client, QStringLiteral("other")));
    QVERIFY(signedFile(path("installer/vlt"), client, QStringLiteral("installer")));
}

void TestAdminSvcSignatures::callers_data()
{
    QTest::addColumn<QString>("client");
    QTest::addColumn<QString>("settings");
    QTest::addColumn<bool>("admitted");

    QTest::newRow("signed vlt") << "signed" << "good" << true;
    QTest::newRow("unsigned vlt") << "unsigned" << "good" << false;
    QTest::newRow("vlt of another signer") << "other" << "good" << false;
    QTest::newRow("vlt signed as an installer") << "installer" << "good" << false;
    QTest::newRow("no settings file") << "signed" << "missing" << false;
    QTest::newRow("settings writable by others") << "signed" << "open" << false;
    QTest::newRow("trust file writable by the group") << "signed" << "group trust" << false;
    QTest::newRow("settings owned by another") << "signed" << "other owner" << false;
    QTest::newRow("trust file owned by another") << "signed" << "other trust owner" << false;
}

void TestAdminSvcSignatures::callers()
{
    QFETCH(QString, client);
    QFETCH(QString, settings);
    QFETCH(bool, admitted);

    // Both rows that change an owner have "owner" in their kind, and giving a file to another user
    // needs root.
    if (settings.contains(QLatin1String("owner")) && ::geteuid() != 0)
        QSKIP("only root gives a file away");
    // A folder for each row, named by its tag, such as settings-no-settings-file, so changed modes
    // and owners don't reach the next row.
    const QString folder = path("settings-" + QString(QTest::currentDataTag()).replace(' ', '-'));
    // this-> is needed because the fetched column hides the method of the same name.
    QVERIFY(this->settings(folder, settings));
    // A refused load must not leave an earlier row's settings in force: the signed client of the
    // first row would still be admitted.
    QCOMPARE(AdminServiceSignatures::loadSettings(folder), settings == QLatin1String("good"));

    QLocalServer server;
    QVERIFY(server.listen(path("socket")));
    const AdminTasksCallerCheck check(path(client + "/vlt"), AdminServiceSignatures::clientCheck());
    QProcess peer;
    peer.start(path(client + "/vlt"), {server.fullServerName()});
    QVERIFY(server.waitForNewConnection(5000));
    QLocalSocket* socket = server.nextPendingConnection();
    // The client must still be running here, as the check looks up the process at the other end;
    // it is ended only afterwards. The server owns the socket, so nothing here deletes it.
    QCOMPARE(check.admits(socket->socketDescriptor()), admitted);
    peer.closeWriteChannel();
    if (!peer.waitForFinished(3000))
        peer.kill();
    peer.waitForFinished(2000);
}

void TestAdminSvcSignatures::taskPrograms_data()
{
    QTest::addColumn<QString>("signer");
    QTest::addColumn<QString>("error");

    QTest::newRow("installer signer") << "installer" << "";
    QTest::newRow("signer of vlt only") << "client" << "signature_check_failure";
    QTest::newRow("another signer") << "other" << "signature_check_failure";
    QTest::newRow("unsigned") << "" << "signature_check_failure";
}

void TestAdminSvcSignatures::taskPrograms()
{
    QFETCH(QString, signer);
    QFETCH(QString, error);

    QVERIFY(settings(path("settings-tasks"), QStringLiteral("good")));
    QVERIFY(AdminServiceSignatures::loadSettings(path("settings-tasks")));
    const QString marker = path("task-ran");
    QFile::remove(marker);
    // The signature trailer follows the script's last command, so the shell never reads it.
    const QString program = path("task/setup");
    QVERIFY(signedFile(program, "#!/bin/sh\necho ran > \"$1\"\nexit 4\n", signer));
    const QString copies = path("copies");
    QVERIFY(QDir().mkpath(copies));
    QVERIFY(QFile::setPermissions(copies, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));

    AdminTaskPrograms programs;
    programs.checkSignature = AdminServiceSignatures::taskProgramCheck();
    programs.copiesFolder = copies;
    CreateProcessTaskProcessor processor(programs);
    int finished = 0;
    // Connected before run, so a finish signalled inside run is counted too.
    connect(&processor, &AdminTaskProcessor::finished, this, [&finished] { ++finished; });
    processor.run(adminTestTask(3, program, '"' + marker + '"', true));
    QTRY_COMPARE(finished, 1);
    QCOMPARE(QString::fromStdString(processor.result().error), error);
    // Marker, exit code and error must agree: with no error the script ran and returned 4,
    // otherwise there is no marker and the code stays 0.
    QCOMPARE(QFile::exists(marker), error.isEmpty());
    QCOMPARE(processor.result().createProcess.exitCode, error.isEmpty() ? 4 : 0);
}

QTEST_MAIN(TestAdminSvcSignatures)
#include "tst_adminsvcsignatures.moc"
