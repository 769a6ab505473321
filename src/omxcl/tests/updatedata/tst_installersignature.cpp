/*
 * Signs small files with throwaway certificates and checks which of them the update code accepts
 * as an installer or as a program. initTestCase() must run first, as it makes the signers and sets
 * the trust file and name lists that the later checks read. The data-driven tests hand each file
 * to QtAppModuleUpdateDataChecker, whose answer and error text must agree with the row. Further
 * tests change the trust file, cut a file during its check and sign with the openssl tool.
 */
#include "../updatemanager/fakeupdatehost.h"
#include "testcodesigning.h"
#include "update/qt/codesignatureverifier.h"
#include "update/qt/datafileprovider.h"
#include "update/qt/qtappmoduleupdatedatachecker.h"
#include "update/qt/signedfileparts.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <atomic>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Stands in for a download: provide() succeeds without doing anything, so the checker goes
// straight to the preset path.
class PresetFileProvider : public DataFileProvider
{
public:
    explicit PresetFileProvider(QString path) : m_path(std::move(path)) {}
    bool provide() override { return true; }
    std::string filePath() const override { return m_path.toStdString(); }

private:
    QString m_path;
};

// The tests compare errorText() with these word for word, so a change to either text in the
// checker must be made here too.
const char* const kFailure = "Signature check failure.";
const char* const kInvalid = "Invalid version.";

} // namespace

class TestInstallerSignature : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QVERIFY(dir.isValid());
        keys.makeCa("ca", "Test Root");
        keys.makeCa("foreign", "Foreign Root");
        keys.makeSigner("maker", "Veltrane Updates", "ca");
        keys.makeSigner("programs", "Veltrane Programs", "ca");
        keys.makeSigner("other", "Other Corp", "ca");
        keys.makeSigner("contains", "Veltrane Updates Evil Ltd", "ca");
        keys.makeSigner("stranger", "Veltrane Updates", "foreign");
        keys.makeSigner("expired", "Veltrane Updates", "ca", true);
        // The lower-case name equals an accepted one, so only the revocation list can be the
        // reason for a refusal.
        keys.makeSigner("revoked", "veltrane updates", "ca");
        trust = dir.filePath("trust.pem");
        QVERIFY(keys.writeTrustFile(trust, {"ca"}, {"revoked"}));
        CodeSignatureSettings::setTrustFile(trust);
        // The accepted name is in lower case while the certificate of maker says Veltrane Updates:
        // names match without regard to case.
        CodeSignatureSettings::setInstallerSignerNames({"veltrane updates"});
        CodeSignatureSettings::setExecutableSignerNames({"Veltrane Programs"});
    }

    // Each row gives a file and two expected answers, against the installer names and against the
    // program names. Only the first row passes as an installer, and only the row of the program
    // signer passes as a program.
    void signatures_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<bool>("installer");
        QTest::addColumn<bool>("executable");
        const QByteArray payload = QByteArray("#!/bin/sh\nexit 0\n").repeated(50);
        const QByteArray record = TestCodeSigning::versionRecord("2.5.0.101", "2.5.0.101");
        // The signed layout is payload, record, signature, trailer. The rows that damage one of
        // these parts find it by its offset, so they depend on that order.
        const QByteArray good = keys.sign(payload, record, "maker");
        QTest::newRow("signed, name in another case") << good << true << false;
        QTest::newRow("unsigned") << payload << false << false;
        QTest::newRow("program signer") << keys.sign(payload, record, "programs") << false << true;
        QTest::newRow("another signer, valid chain") << keys.sign(payload, record, "other") << false << false;
        QTest::newRow("name containing the accepted one") << keys.sign(payload, record, "contains") << false << false;
        QTest::newRow("signer outside the trust file") << keys.sign(payload, record, "stranger") << false << false;
        QTest::newRow("expired signer") << keys.sign(payload, record, "expired") << false << false;
        QTest::newRow("revoked in the trust file's CRL") << keys.sign(payload, record, "revoked") << false << false;
        QByteArray flipped = good;
        // Byte 10 is the e of exit, which becomes d: one flipped bit is enough to break the
        // signature.
        flipped[10] = flipped[10] ^ 1;
        QTest::newRow("one payload byte changed") << flipped << false << false;
        QByteArray recordFlipped = good;
        // The payload is 17 * 50 = 850 bytes, so index 853 is the fourth byte of the version
        // record. The record is covered by the signature just as the payload is.
        recordFlipped[payload.size() + 3] = recordFlipped[payload.size() + 3] ^ 1;
        QTest::newRow("one version byte changed") << recordFlipped << false << false;
        QTest::newRow("no trailer") << good.left(good.size() - SignedFileParts::kTrailerSize) << false << false;
        QByteArray tooLong = good;
        // One byte inside the trailer becomes 0x7f, so a length stored there runs beyond the end
        // of the file.
        tooLong[good.size() - SignedFileParts::kTrailerSize + 8] = char(0x7f);
        QTest::newRow("length outside the file") << tooLong << false << false;
        // The lengths in this trailer are right, so the parts can be split and the refusal has to
        // come from the 300 bytes that are no CMS.
        QByteArray garbage = payload + record + QByteArray(300, 'x') + SignedFileParts::trailer(record.size(), 300);
        QTest::newRow("CMS that does not parse") << garbage << false << false;
        QTest::newRow("empty file") << QByteArray() << false << false;
        // A signature of other bytes, moved onto this payload.
        const QByteArray otherSigned = keys.sign("other payload", record, "maker");
        SignedFileParts parts;
        // read() splits a signed file into its parts; only the signature is used here, an intact
        // one by maker that covers other content.
        QVERIFY(parts.read(otherSigned));
        QTest::newRow("signature over other bytes")
            << payload + record + parts.signature + SignedFileParts::trailer(record.size(), parts.signature.size())
            << false << false;
    }

    void signatures()
    {
        QFETCH(QByteArray, file);
        QFETCH(bool, installer);
        QFETCH(bool, executable);
        const QString path = dir.filePath("signed.bin");
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(file) == file.size());
        f.close();
        QCOMPARE(checkInstallerSignature(path.toStdString()), installer);
        QCOMPARE(verifyExecutableSignature(path), executable);
        RecordingModuleManager running;
        running.moduleVersion = "2.5.0.100";
        // The module manager lives on the stack, so the shared pointer gets a deleter that does
        // nothing. running is declared before the checker and outlives it.
        QtAppModuleUpdateDataChecker checker(std::make_shared<PresetFileProvider>(path),
                                             std::shared_ptr<ModuleManager>(&running, [](ModuleManager*) {}), true);
        QCOMPARE(checker.check(), installer);
        QCOMPARE(QString::fromStdString(checker.errorText()), installer ? QString() : QString(kFailure));
        if (installer)
            QCOMPARE(installerSignerName(path.toStdString()).second, QString("Veltrane Updates"));
    }

    void versions_data()
    {
        QTest::addColumn<QByteArray>("record");
        QTest::addColumn<bool>("checkVersion");
        QTest::addColumn<QString>("error");
        const auto r = [](const char* p, const char* f) { return TestCodeSigning::versionRecord(p, f); };
        QTest::newRow("product newer") << r("2.5.0.101", "1.0") << true << QString();
        QTest::newRow("both the same") << r("2.5.0.100", "2.5.0.100") << true << QString(kInvalid);
        QTest::newRow("file version counts when greater") << r("2.5", "2.6.0.1") << true << QString();
        QTest::newRow("five parts, not greater") << r("2.5.0.100.0", "2.5.0.99") << true << QString(kInvalid);
        QTest::newRow("older") << r("2.4.9", "2.4.9") << true << QString(kInvalid);
        QTest::newRow("no number in either") << r("beta", "none") << true << QString(kInvalid);
        QTest::newRow("no version record") << QByteArray() << true << QString(kInvalid);
        QTest::newRow("record that does not read") << QByteArray("{\"ProductName\":") << true << QString(kInvalid);
        QTest::newRow("no record, version off") << QByteArray() << false << QString();
    }

    void versions()
    {
        QFETCH(QByteArray, record);
        QFETCH(bool, checkVersion);
        QFETCH(QString, error);
        const QString path = dir.filePath("versioned.bin");
        // Every file here carries a good signature, so the result rests on the version alone.
        QVERIFY(keys.signFile(path, "payload", record, "maker"));
        RecordingModuleManager running;
        running.moduleVersion = "2.5.0.100";
        QtAppModuleUpdateDataChecker checker(std::make_shared<PresetFileProvider>(path),
                                             std::shared_ptr<ModuleManager>(&running, [](ModuleManager*) {}),
                                             checkVersion);
        QCOMPARE(checker.check(), error.isEmpty());
        QCOMPARE(QString::fromStdString(checker.errorText()), error);
    }

    void trustFileProblems()
    {
        const QString path = dir.filePath("t.bin");
        QVERIFY(keys.signFile(path, "payload", {}, "maker"));
        QVERIFY(CodeSignatureVerifier(trust, {"Veltrane Updates"}).verify(path));
        // No trust file, or one with no certificate: nothing is trusted.
        QVERIFY(!CodeSignatureVerifier(QString(), {"Veltrane Updates"}).verify(path));
        QVERIFY(!CodeSignatureVerifier(dir.filePath("none.pem"), {"Veltrane Updates"}).verify(path));
        // An empty list accepts nobody.
        QVERIFY(!CodeSignatureVerifier(trust, {}).verify(path));
        QVERIFY(!CodeSignatureVerifier(trust, {""}).verify(path));
    }

    void aFileCutUnderTheCheckFails()
    {
        // The trust file is a pipe: the check waits on it after reading the
        // trailer and before reading the signed bytes, and the file is cut then.
        const QString path = dir.filePath("cut.bin");
        const QByteArray payload(4 * 1024 * 1024, 'x');
        QVERIFY(keys.signFile(path, payload, TestCodeSigning::versionRecord("2.5.0.101", "2.5.0.101"), "maker"));
        const QString pipe = dir.filePath("trust.pipe");
        QCOMPARE(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
        QFile pem(trust);
        QVERIFY(pem.open(QIODevice::ReadOnly));
        const QByteArray trustBytes = pem.readAll();
        CodeSignatureSettings::setTrustFile(pipe);
        RecordingModuleManager running;
        running.moduleVersion = "2.5.0.100";
        QtAppModuleUpdateDataChecker checker(std::make_shared<PresetFileProvider>(path),
                                             std::shared_ptr<ModuleManager>(&running, [](ModuleManager*) {}), true);
        std::atomic<int> result{-1};
        QThread* worker = QThread::create([&] { result = checker.check() ? 1 : 0; });
        worker->start();
        // Opens once the check has opened its end.
        int fd = -1;
        // Opening a pipe for writing without blocking fails until a reader has it open, so the
        // loop retries. It also ends when the check finishes without ever touching the pipe.
        QTest::qWaitFor([&] {
            fd = ::open(QFile::encodeName(pipe).constData(), O_WRONLY | O_NONBLOCK);
            return fd >= 0 || result.load() != -1;
        }, 10000);
        // The cut must come before the write: once the PEM bytes arrive and the pipe is closed,
        // the check goes on to the signed bytes.
        const bool cut = fd >= 0 && ::truncate(QFile::encodeName(path).constData(), payload.size() / 2) == 0;
        if (fd >= 0) {
            QCOMPARE(::write(fd, trustBytes.constData(), size_t(trustBytes.size())), ssize_t(trustBytes.size()));
            ::close(fd);
        }
        // Joined, and the usual trust file restored, before the result is judged, because a
        // failing check leaves the method at once.
        worker->wait();
        delete worker;
        CodeSignatureSettings::setTrustFile(trust);
        QVERIFY2(cut, "the check never read its trust file");
        QCOMPARE(result.load(), 0);
        QCOMPARE(QString::fromStdString(checker.errorText()), QString(kFailure));
    }

    void signedWithTheOpensslCommand()
    {
        // The form the admin service's tests make with the openssl tool.
        const QString folder = dir.filePath("cli");
        QVERIFY(QDir().mkpath(folder));
        const auto openssl = [&](const QStringList& args) {
            QProcess p;
            p.setWorkingDirectory(folder);
            p.start("openssl", args);
            return p.waitForFinished(30000) && p.exitCode() == 0;
        };
        QVERIFY(openssl({"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes", "-keyout",
                         "ca.key", "-out", "ca.pem", "-days", "2", "-subj", "/CN=Cli Root"}));
        QVERIFY(openssl({"req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes", "-keyout", "s.key",
                         "-out", "s.csr", "-subj", "/CN=Veltrane Updates"}));
        QVERIFY(openssl({"x509", "-req", "-in", "s.csr", "-CA", "ca.pem", "-CAkey", "ca.key", "-CAcreateserial",
                         "-out", "s.pem", "-days", "2"}));
        const QByteArray payload = "#!/bin/sh\nexit 0\n";
        const QByteArray record = TestCodeSigning::versionRecord("3.0", "3.0");
        QFile content(QDir(folder).filePath("content"));
        QVERIFY(content.open(QIODevice::WriteOnly) && content.write(payload + record) > 0);
        content.close();
        // -binary keeps the tool from rewriting line ends, so the signature covers exactly the
        // bytes of payload and record. The trailer is added later and is not signed.
        QVERIFY(openssl({"cms", "-sign", "-binary", "-in", "content", "-signer", "s.pem", "-inkey", "s.key",
                         "-outform", "DER", "-out", "sig.der"}));
        QFile sig(QDir(folder).filePath("sig.der"));
        QVERIFY(sig.open(QIODevice::ReadOnly));
        const QByteArray der = sig.readAll();
        QFile out(QDir(folder).filePath("installer"));
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(payload + record + der + SignedFileParts::trailer(record.size(), der.size()));
        out.close();
        QVERIFY(CodeSignatureVerifier(QDir(folder).filePath("ca.pem"), {"Veltrane Updates"}).verify(out.fileName()));
        // Same name, but this trust file holds another root, so the chain decides against it.
        QVERIFY(!CodeSignatureVerifier(trust, {"Veltrane Updates"}).verify(out.fileName()));
    }

private:
    QTemporaryDir dir;
    TestCodeSigning keys;
    // Path of the trust file made in initTestCase(); a test that switches the settings to another
    // one sets them back to this.
    QString trust;
};

QTEST_MAIN(TestInstallerSignature)
#include "tst_installersignature.moc"
