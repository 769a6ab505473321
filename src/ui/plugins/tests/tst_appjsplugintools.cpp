/*
 * Tests the plug-in signing helpers: reading an RSA public key from PEM, choosing the key to check
 * with, digesting a folder, and deciding whether a folder's "signature.dat" fits its files.
 * initTestCase() makes two RSA keys in a temporary folder shared by the tests; plug-ins are signed
 * with the first, and the second plays a foreign signer. The signing test runs from a table: each
 * row writes the same small plug-in anew, signs it, alters it in at most one way and then checks
 * it, so a wrong result points at that one change.
 */
#include "js/appjsplugintools.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <openssl/evp.h>

#include "testfiles.h"
#include "testlogcapture.h"
#include "testpluginsigning.h"

namespace {

// A small plug-in with CRLF text, a sub-folder and a hidden file.
void makePlugin(const QString& dir)
{
    // The CRLF endings matter: signedPlugin() later rewrites a text file with bare LF, and that
    // shows a difference between the raw and the normalised digest only if CRLF was there at
    // signing.
    writeFile(dir + "/manifest.json", "{\r\n  \"uuid\": \"p\"\r\n}\r\n");
    writeFile(dir + "/lib/main.js", "var a = 1;\r\nvar b = 2;\r\n");
    writeFile(dir + "/.hidden", "x");
    writeFile(dir + "/empty.txt", "");
}

} // namespace

// Qt Test runs the private slots as tests in the order they are declared, with initTestCase()
// first; signedPlugin_data() is no test but fills the table of signedPlugin().
class TestAppJsPluginTools : public QObject
{
    Q_OBJECT
private slots:
    // A failed check here makes Qt Test skip the tests below, so none of them runs with a key
    // missing.
    void initTestCase()
    {
        QVERIFY(m_keys.isValid());
        QVERIFY(TestPluginSigning::makeRsaKey(key()));
        QVERIFY(TestPluginSigning::makeRsaKey(otherKey()));
        m_publicKey = TestPluginSigning::publicKeyOf(key());
        QVERIFY(m_publicKey.startsWith("-----BEGIN RSA PUBLIC KEY-----"));
    }

    void keys()
    {
        // The built-in key: a 3072-bit RSA public key in the PKCS#1 form.
        const QByteArray builtIn = pluginsSigningPublicKey();
        QVERIFY(builtIn.startsWith("-----BEGIN RSA PUBLIC KEY-----\r\n"));
        const AppEvpPkeyPtr builtInKey = rsaKeyFromPem(builtIn);
        QVERIFY(builtInKey);
        QCOMPARE(EVP_PKEY_get_bits(builtInKey.get()), 3072);

        QVERIFY(rsaKeyFromPem(m_publicKey));
        QVERIFY(!rsaKeyFromPem("garbage"));
        QVERIFY(!rsaKeyFromPem({}));
        // Half of the PEM text has lost its END line, so there is no complete block to decode.
        QVERIFY(!rsaKeyFromPem(m_publicKey.left(m_publicKey.size() / 2)));

        // An EC key is no RSA key, in either PEM form.
        const QString ec = m_keys.filePath("ec.pem");
        // One process object runs both commands in turn, so the first must have finished before
        // the second start(), which also reads the file the first one wrote.
        QProcess p;
        p.start("openssl", {"ecparam", "-genkey", "-name", "prime256v1", "-noout", "-out", ec});
        QVERIFY(p.waitForFinished(30000) && p.exitCode() == 0);
        p.start("openssl", {"ec", "-in", ec, "-pubout"});
        QVERIFY(p.waitForFinished(30000) && p.exitCode() == 0);
        const QByteArray ecPublic = p.readAllStandardOutput();
        // Shows that openssl did print a key, so the refusal below is due to the key's type and
        // not to empty input.
        QVERIFY(ecPublic.contains("BEGIN PUBLIC KEY"));
        QVERIFY(!rsaKeyFromPem(ecPublic));
        QVERIFY(!rsaKeyFromPem(readFile(ec), true));
        // The signature is a genuine RSA one over the same message; only the key is of the wrong
        // type.
        QVERIFY(!verifySha256RsaSignature("m", ecPublic, TestPluginSigning::sign("m", key())));

        const QByteArray signature = TestPluginSigning::sign("message", key());
        // An RSA signature is as long as the modulus: 3072 bits / 8 = 384 bytes.
        QCOMPARE(signature.size(), 384);
        QVERIFY(verifySha256RsaSignature("message", m_publicKey, signature));
        // From here each call changes one input of the accepted one: a letter's case, the whole
        // message, then the key.
        QVERIFY(!verifySha256RsaSignature("messagE", m_publicKey, signature));
        QVERIFY(!verifySha256RsaSignature({}, m_publicKey, signature));
        QVERIFY(!verifySha256RsaSignature("message", builtIn, signature));
    }

    // The INI key names another PEM; unset or empty, the built-in one holds.
    void keyFromIni()
    {
        QTemporaryDir dir;
        const QString pem = dir.filePath("author.pem");
        writeFile(pem, m_publicKey);
        QSettings ini(dir.filePath("settings.ini"), QSettings::IniFormat);
        QCOMPARE(pluginsSigningPublicKey(&ini), readFile(":/key.pub.pem"));
        QCOMPARE(pluginsSigningPublicKey(&ini).size(), 612);
        ini.setValue("pluginsSigningPublicKeyFile", pem);
        QCOMPARE(pluginsSigningPublicKey(&ini), m_publicKey);

        TestLogCapture log;
        // A path without a file gives an empty key and does not fall back to the built-in one.
        // keys() shows that an empty PEM is not taken as a key.
        ini.setValue("pluginsSigningPublicKeyFile", dir.filePath("missing.pem"));
        QVERIFY(pluginsSigningPublicKey(&ini).isEmpty());
        QVERIFY(log.text().contains("ASSERTION FAILED: pubKey.open(QFile::ReadOnly)"));
    }

    void digests()
    {
        QTemporaryDir dir;
        // An empty folder gives two empty byte arrays, the same answer as for an unreadable file
        // further down.
        QCOMPARE(folderDigests(dir.path(), "signature.dat", QCryptographicHash::Sha256),
                 (std::pair<QByteArray, QByteArray>()));
        writeFile(dir.filePath("signature.dat"), "sig");
        const auto onlySignature = folderDigests(dir.path(), "signature.dat", QCryptographicHash::Sha256);
        // Now a file exists but is left out, so the digest is that of zero bytes and not an empty
        // array.
        QCOMPARE(onlySignature.first, QCryptographicHash::hash({}, QCryptographicHash::Sha256));

        // Bytes moved between a name and its file change the normalised digest (the raw one keeps its form).
        QTemporaryDir a, b;
        // Name and content simply joined would be "abc" in both folders: "a" + "bc" here, "ab" +
        // "c" in the other.
        writeFile(a.filePath("a"), "bc");
        writeFile(b.filePath("ab"), "c");
        const auto da = folderDigests(a.path(), {}, QCryptographicHash::Sha256);
        const auto db = folderDigests(b.path(), {}, QCryptographicHash::Sha256);
        QCOMPARE(da.first.size(), 32);
        QVERIFY(da.second != db.second);

        // Only the top-level "signature.dat" is left out; empty folders count for nothing.
        QTemporaryDir c;
        makePlugin(c.path());
        const auto before = folderDigests(c.path(), "signature.dat", QCryptographicHash::Sha256);
        QVERIFY(QDir(c.path()).mkpath("empty/folder"));
        QCOMPARE(folderDigests(c.path(), "signature.dat", QCryptographicHash::Sha256), before);
        writeFile(c.filePath("signature.dat"), "x");
        QCOMPARE(folderDigests(c.path(), "signature.dat", QCryptographicHash::Sha256), before);
        writeFile(c.filePath("lib/signature.dat"), "x");
        QVERIFY(folderDigests(c.path(), "signature.dat", QCryptographicHash::Sha256) != before);

        // A file that cannot be read empties both.
        QVERIFY(QFile::link(c.filePath("gone"), c.filePath("dangling")));
        QCOMPARE(folderDigests(c.path(), "signature.dat", QCryptographicHash::Sha256),
                 (std::pair<QByteArray, QByteArray>()));
    }

    void signedPlugin_data()
    {
        QTest::addColumn<bool>("overNormalised");
        QTest::addColumn<QString>("change");
        QTest::addColumn<bool>("result");
        for (const bool normalised : {false, true}) {
            const char* n = normalised ? "normalised: " : "raw: ";
            QTest::newRow(qPrintable(n + QString("signed"))) << normalised << "" << true;
            // Expected to pass only over the normalised digest. The raw one sees main.js shrink
            // from 24 to 22 bytes as its two CRs go.
            QTest::newRow(qPrintable(n + QString("CRLF to LF"))) << normalised << "lf" << normalised;
            QTest::newRow(qPrintable(n + QString("renamed file"))) << normalised << "rename" << false;
            QTest::newRow(qPrintable(n + QString("changed byte"))) << normalised << "byte" << false;
            QTest::newRow(qPrintable(n + QString("file added"))) << normalised << "add" << false;
            QTest::newRow(qPrintable(n + QString("another key"))) << normalised << "otherkey" << false;
            QTest::newRow(qPrintable(n + QString("truncated signature"))) << normalised << "truncate" << false;
            QTest::newRow(qPrintable(n + QString("over the hex digest"))) << normalised << "hex" << false;
        }
        QTest::newRow("no signature") << false << "nosig" << false;
        QTest::newRow("empty signature") << false << "emptysig" << false;
        QTest::newRow("unreadable file") << false << "unreadable" << false;
    }

    void signedPlugin()
    {
        QFETCH(bool, overNormalised);
        QFETCH(QString, change);
        QFETCH(bool, result);
        QTemporaryDir dir;
        const QString p = dir.path();
        makePlugin(p);
        // The foreign signer makes a well-formed signature over the right files; the check below
        // still uses the first key's public half.
        const QString signer = change == "otherkey" ? otherKey() : key();
        QVERIFY(TestPluginSigning::signFolder(p, signer, overNormalised));
        const QString sig = dir.filePath("signature.dat");
        if (change == "lf") {
            writeFile(dir.filePath("lib/main.js"), "var a = 1;\nvar b = 2;\n");
        } else if (change == "rename") {
            // "lib/main.js" to "lib/mainx.js" keeps its place in the sorted order.
            QVERIFY(QFile::rename(dir.filePath("lib/main.js"), dir.filePath("lib/mainx.js")));
        } else if (change == "byte") {
            // "1" becomes "3" with length and line endings kept, so normalising cannot hide the
            // change.
            writeFile(dir.filePath("lib/main.js"), "var a = 3;\r\nvar b = 2;\r\n");
        } else if (change == "add") {
            writeFile(dir.filePath("lib/evil.js"), "fetch()");
        } else if (change == "truncate") {
            writeFile(sig, readFile(sig).chopped(1));
        } else if (change == "hex") {
            // Writing the signature below does not alter these digests, since the top-level
            // "signature.dat" is left out of them.
            const auto d = folderDigests(p, "signature.dat", QCryptographicHash::Sha256);
            // Signs the 64 hex characters instead of the 32 digest bytes, with the right key and
            // untouched files.
            writeFile(sig, TestPluginSigning::sign((overNormalised ? d.second : d.first).toHex(), key()));
        } else if (change == "nosig") {
            QVERIFY(QFile::remove(sig));
        } else if (change == "emptysig") {
            writeFile(sig, {});
        } else if (change == "unreadable") {
            QVERIFY(QFile::link(dir.filePath("gone"), dir.filePath("lib/link.js")));
        }
        TestLogCapture log;
        QCOMPARE(isPluginSigned(p, m_publicKey), result);
        // The caller's trailing "/" changes nothing.
        QCOMPARE(isPluginSigned(p + "/", m_publicKey), result);
        QVERIFY(log.text().contains(QString("[GENERIC] checking if a plugin is signed (%1)").arg(p)));
        QVERIFY(log.text().contains(QString("[GENERIC] done checking if a plugin is signed (%1): %2")
                                            .arg(p).arg(result ? 1 : 0)));
        // The built-in key's private half is nobody's here: never signed by the test key.
        QVERIFY(!isPluginSigned(p));
    }

private:
    QString key() const { return m_keys.filePath("author.pem"); }
    QString otherKey() const { return m_keys.filePath("other.pem"); }

    // The folder is deleted with this object, so the key files last for the whole run.
    QTemporaryDir m_keys;
    QByteArray m_publicKey;
};

QTEST_GUILESS_MAIN(TestAppJsPluginTools)
#include "tst_appjsplugintools.moc"
