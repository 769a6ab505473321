/*
 * Stores and reads back logins, certificates and known host keys through their SQLite tables.
 * Tests write through a table or the password keeper, or put damaged rows in with plain SQL, and
 * then compare what is loaded. Where the file itself matters, its raw bytes are searched for text
 * that must not be there. Each test has its own database file; reopen() swaps the connection
 * halfway through to show that data comes from disk, so tables on the old connection must be gone
 * by then.
 */
#include <QtTest>
#include "dbtesthelpers.h"
#include "qt/db/blowfishcipher.h"
#include "qt/db/network/qtknownsslhostssqltable.h"
#include "qt/db/network/qtnetworkpasswordskeeperinsql.h"
#include "qt/db/network/qtnetworkpasswordssqltable.h"
#include "qt/db/network/qtsslcertificatessqltable.h"
#include "qt/db/sqldatabasemanager.h"

namespace {

// Two self-signed certificates made for these tests.
const char* CertA =
    "-----BEGIN CERTIFICATE-----\n"
    "MIIBiTCCAS+gAwIBAgIUZSO4VFWSrT7q7XvHaCvKZOaHoE0wCgYIKoZIzj0EAwIw\n"
    "GTEXMBUGA1UEAwwOdGVzdC1hLmludmFsaWQwIBcNMjYxMjE2MjIzNDU5WhgPMjEy\n"
    "NjExMjIyMjM0NTlaMBkxFzAVBgNVBAMMDnRlc3QtYS5pbnZhbGlkMFkwEwYHKoZI\n"
    "zj0CAQYIKoZIzj0DAQcDQgAEzV+fAJyn/+1abwthkxu9c5frkYuncZdRCEGBgL/r\n"
    "qaiZoocAcoUeydpJr120zC66iymvYv3TZ8WqygASpBdDvqNTMFEwHQYDVR0OBBYE\n"
    "FG+Y8NlDsh2rHv2MFDFz8589LqRRMB8GA1UdIwQYMBaAFG+Y8NlDsh2rHv2MFDFz\n"
    "8589LqRRMA8GA1UdEwEB/wQFMAMBAf8wCgYIKoZIzj0EAwIDSAAwRQIgDN3X/5/2\n"
    "rQ25cWA/wUwtoW/1djbg+L0D/BJDorlEao4CIQDwbiXD6tSbcqpSBaqQP+Waq9aj\n"
    "taayBKW6spsVJMr44g==\n"
    "-----END CERTIFICATE-----\n";
const char* CertB =
    "-----BEGIN CERTIFICATE-----\n"
    "MIIBijCCAS+gAwIBAgIUWlOBnZr2emdx2/2MIg/AgMbPuXAwCgYIKoZIzj0EAwIw\n"
    "GTEXMBUGA1UEAwwOdGVzdC1iLmludmFsaWQwIBcNMjYxMjE2MjIzNDU5WhgPMjEy\n"
    "NjExMjIyMjM0NTlaMBkxFzAVBgNVBAMMDnRlc3QtYi5pbnZhbGlkMFkwEwYHKoZI\n"
    "zj0CAQYIKoZIzj0DAQcDQgAElDk0TC64JtsmNyqz4Ip+XLrzGsj8kLZVGmN/oGJK\n"
    "mNI8ZDsnvLDtu8B9HhFZhHeMwuCVTdtXfxqL9aBE4qhBTqNTMFEwHQYDVR0OBBYE\n"
    "FJWdaz54jcDjHJRo/bi9Qx7bQIyMMB8GA1UdIwQYMBaAFJWdaz54jcDjHJRo/bi9\n"
    "Qx7bQIyMMA8GA1UdEwEB/wQFMAMBAf8wCgYIKoZIzj0EAwIDSQAwRgIhALPFRfHK\n"
    "cgJ8CSxk/dh1lWqaEGzWoBzzKQf1oUIuUWJLAiEA/OWZOPxcKOZKaWPvWz0QKPQA\n"
    "Fl8OpF2JmdbKiYAfosU=\n"
    "-----END CERTIFICATE-----\n";

} // namespace

class TstNetworkTables : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void credentialsPerScopeAndEnciphered();
    void removedLoginLeavesNoBytesInTheFile();
    void certificatesSkipRowsThatAreNoCertificate();
    void knownHostsSkipBadRows_data();
    void knownHostsSkipBadRows();
    void knownHostsReplaceAndRemove();

private:
    void exec(const QString& text, const QVariantMap& bindings = {});
    QSharedPointer<SqlDatabaseManager> reopen();

    QTemporaryDir m_dir;
    QString m_path;
    QSharedPointer<SqlDatabaseManager> m_db;
    // The key stays the same for the whole run, so rows written before a reopen() can still be
    // deciphered after it.
    QSharedPointer<const BlowfishCipher> m_cipher = QSharedPointer<const BlowfishCipher>::create(QByteArray("k"));
};

void TstNetworkTables::init()
{
    static int n = 0;
    m_path = m_dir.filePath(QStringLiteral("net%1.sqlite").arg(++n));
    reopen();
}

void TstNetworkTables::cleanup()
{
    m_db.reset();
}

// Drops the old connection before making the next, since both use the name "net" and Qt keeps its
// connections by name. Callers end their tables and keepers first by closing the block these live
// in.
QSharedPointer<SqlDatabaseManager> TstNetworkTables::reopen()
{
    m_db.reset();
    m_db = QSharedPointer<SqlDatabaseManager>::create(m_path, QStringLiteral("net"), QSharedPointer<QRecursiveMutex>());
    m_db->openDatabase();
    return m_db;
}

void TstNetworkTables::exec(const QString& text, const QVariantMap& bindings)
{
    auto [q, ok] = m_db->createQuery(text);
    // The keys carry their leading colon, as in ":c", because that is how the placeholder is
    // written in the statement.
    for (auto it = bindings.cbegin(); it != bindings.cend(); ++it)
        q.bindValue(it.key(), it.value());
    // The message shows the statement alone, without the bound values. On failure this returns to
    // the caller, which goes on.
    QVERIFY2(ok && q.exec(), qPrintable(text));
}

void TstNetworkTables::credentialsPerScopeAndEnciphered()
{
    // Created before any table, so that it takes in what is logged during the saves as well.
    TestLogCapture log;
    const QUrl url(QStringLiteral("https://example.invalid:8443"));
    const QtNetworkAuthScope server(false, url, QStringLiteral("Realm ü"));
    // Differs from server in its first argument alone. The two must still be kept as separate
    // entries.
    const QtNetworkAuthScope proxy(true, url, QStringLiteral("Realm ü"));
    {
        QtNetworkPasswordsSqlTable table(m_db, m_cipher);
        QVERIFY(!table.failed);
        QVERIFY(table.save(server, {QStringLiteral("alice"), QStringLiteral("s3cret-server")}));
        QVERIFY(table.save(proxy, {QStringLiteral("bob"), QStringLiteral("s3cret-proxy")}));
        // The same scope again: this replaces the first login, so three saves leave two rows.
        QVERIFY(table.save(server, {QStringLiteral("alice"), QStringLiteral("s3cret-new")}));
    }
    // Nothing readable is stored, and nothing of it reaches the log.
    QFile file(m_path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    // The address, realm and user name must be as unreadable as the password. "s3cret" begins all
    // three passwords, so one search covers them.
    for (const char* plain : {"s3cret", "alice", "example.invalid", "Realm"})
        QVERIFY2(!bytes.contains(plain), plain);

    reopen();
    QtNetworkPasswordsSqlTable table(m_db, m_cipher);
    const auto all = table.readAll();
    QCOMPARE(all.size(), 2);
    QCOMPARE(all.value(server), QtNetworkAuthRecord(QStringLiteral("alice"), QStringLiteral("s3cret-new")));
    QCOMPARE(all.value(proxy), QtNetworkAuthRecord(QStringLiteral("bob"), QStringLiteral("s3cret-proxy")));
    QVERIFY(!log.text().contains(QStringLiteral("s3cret")));
}

void TstNetworkTables::removedLoginLeavesNoBytesInTheFile()
{
    const QtNetworkAuthScope site(false, QUrl(QStringLiteral("http://site.test:8080")), QStringLiteral("files"));
    const QtNetworkAuthScope proxy(true, QUrl(QStringLiteral("http://proxy.test:3128")), QString());
    // The cipher gives equal bytes for equal texts: these are what the rows hold.
    const QByteArray oldBytes = m_cipher->encryptString(QStringLiteral("first-pa55word"));
    const QByteArray newBytes = m_cipher->encryptString(QStringLiteral("second-pa55word"));
    const QByteArray keptBytes = m_cipher->encryptString(QStringLiteral("proxy-pa55word"));
    // Opens the file by its path on each call. The tests close the database first, so that the
    // file is complete and no connection is still holding changes.
    const auto fileHolds = [&](const QByteArray& bytes) {
        QFile file(m_path);
        return file.open(QIODevice::ReadOnly) && file.readAll().contains(bytes);
    };
    {
        QtNetworkPasswordsKeeperInSql keeper(m_db, m_cipher);
        keeper.save(site, {QStringLiteral("joe"), QStringLiteral("first-pa55word")}, true);
        keeper.save(proxy, {QStringLiteral("px"), QStringLiteral("proxy-pa55word")}, true);
    }
    m_db.reset();
    // Shows that the search does find a stored password; without this, the checks for missing
    // bytes below would prove little.
    QVERIFY(fileHolds(oldBytes));
    reopen();
    {
        QtNetworkPasswordsKeeperInSql keeper(m_db, m_cipher);
        // This keeper is new and the database was reopened, so the login must come from the file.
        QCOMPARE(keeper.auth(site, false).password, QStringLiteral("first-pa55word"));
        // A changed password replaces the row; the old one is gone from the file too.
        keeper.save(site, {QStringLiteral("joe"), QStringLiteral("second-pa55word")}, true);
        // Set up after the save, so that it counts the signal from remove() and nothing earlier.
        QSignalSpy changed(&keeper, &QtAbstractNetworkPasswordsKeeper::authChanged);
        keeper.remove(site);
        QCOMPARE(changed.size(), 1);
        QVERIFY(keeper.auth(site, true).isEmpty());
    }
    m_db.reset();
    // SQLite by default just marks the space of a deleted row as free and leaves its bytes. They
    // have to be overwritten for these two checks to hold.
    QVERIFY(!fileHolds(oldBytes));
    QVERIFY(!fileHolds(newBytes));
    // The other login is still there, so the bytes above did not vanish because the whole table
    // was emptied.
    QVERIFY(fileHolds(keptBytes));

    reopen();
    QtNetworkPasswordsKeeperInSql restarted(m_db, m_cipher);
    QVERIFY(restarted.auth(site, true).isEmpty());
    QCOMPARE(restarted.auth(proxy, false).password, QStringLiteral("proxy-pa55word"));
}

void TstNetworkTables::certificatesSkipRowsThatAreNoCertificate()
{
    const QSslCertificate a(QByteArray(CertA), QSsl::Pem);
    const QSslCertificate b(QByteArray(CertB), QSsl::Pem);
    QVERIFY(!a.isNull() && !b.isNull());
    QtSslCertificatesSqlTable table(m_db);
    // The highest of the 64 bits is set. SQLite integers are signed, so this shows that the value
    // survives the way through a negative number.
    QVERIFY(table.save(a, {0x8000000000000001ULL, {QStringLiteral("a.test:443")}}));
    QVERIFY(table.save(b, {2, {}}));
    // Saving the same certificate again replaces both its flags and its hosts.
    QVERIFY(table.save(b, {3, {QStringLiteral("b.test:443"), QStringLiteral("b.test:8443")}}));
    // Goes around save() to store a row that holds no certificate.
    exec(QStringLiteral("INSERT INTO sslCertificates (cert, flags) VALUES (:c, 1)"), {{":c", QByteArray("not a pem")}});

    // Starts as true, so a readAll() that forgot to report the bad row would be noticed.
    bool allValid = true;
    auto all = table.readAll(&allValid);
    QVERIFY(!allValid);
    // The bad row is left out and the two good ones are still loaded.
    QCOMPARE(all.size(), 2);
    QCOMPARE(all.value(a).flags, 0x8000000000000001ULL);
    QCOMPARE(all.value(a).hosts, QStringList{QStringLiteral("a.test:443")});
    QCOMPARE(all.value(b).flags, 3ULL);
    QCOMPARE(all.value(b).hosts, (QStringList{QStringLiteral("b.test:443"), QStringLiteral("b.test:8443")}));

    QVERIFY(table.remove(a));
    QVERIFY(table.remove(a)); // not stored any more: still true
    // The validity flag can be omitted; the bad row is still in the table and is skipped as
    // before.
    all = table.readAll();
    QCOMPARE(all.keys(), QList<QSslCertificate>{b});
}

void TstNetworkTables::knownHostsSkipBadRows_data()
{
    QTest::addColumn<QVariant>("host");
    QTest::addColumn<QVariant>("port");
    QTest::addColumn<QVariant>("algorithm");
    QTest::addColumn<QVariant>("publicKey");
    QTest::addColumn<bool>("loaded");
    const QVariant key = QByteArray("\x30\x59\x01", 3);
    QTest::newRow("good") << QVariant("h.invalid") << QVariant(443) << QVariant(2) << key << true;
    // From here on, each row spoils a single column, so a failure points to the check that is
    // missing.
    QTest::newRow("empty host") << QVariant("") << QVariant(443) << QVariant(2) << key << false;
    // SQLite keeps a text it cannot convert even in an integer column, so such a row can really be
    // stored.
    QTest::newRow("port not a number") << QVariant("h.invalid") << QVariant("https") << QVariant(2) << key << false;
    QTest::newRow("empty key") << QVariant("h.invalid") << QVariant(443) << QVariant(2) << QVariant(QByteArray())
                               << false;
    QTest::newRow("algorithm not a number") << QVariant("h.invalid") << QVariant(443) << QVariant("rsa") << key
                                            << false;
}

void TstNetworkTables::knownHostsSkipBadRows()
{
    QFETCH(QVariant, host);
    QFETCH(QVariant, port);
    QFETCH(QVariant, algorithm);
    QFETCH(QVariant, publicKey);
    QFETCH(bool, loaded);
    QtKnownSslHostsSqlTable table(m_db);
    // A good row that must load whatever the other one holds: a bad neighbour is skipped and does
    // not end the reading.
    QVERIFY(table.save({QStringLiteral("other.invalid"), 1}, {QByteArray("k"), 1}));
    exec(QStringLiteral("INSERT INTO sslKnownHosts (host, port, algorithm, publicKey) VALUES (:h, :p, :a, :k)"),
         {{":h", host}, {":p", port}, {":a", algorithm}, {":k", publicKey}});
    // Starts as false, so the good row also shows that readAll() sets it to true.
    bool allValid = false;
    const auto all = table.readAll(&allValid);
    QCOMPARE(allValid, loaded);
    QCOMPARE(all.size(), loaded ? 2 : 1);
    if (loaded)
        QCOMPARE(all.value({host.toString(), port.toInt()}), QtSslHostPublicKey(publicKey.toByteArray(), 2));
}

void TstNetworkTables::knownHostsReplaceAndRemove()
{
    QtKnownSslHostsSqlTable table(m_db);
    const QtHostAndPort hp(QStringLiteral("h.invalid"), 443);
    QVERIFY(table.save(hp, {QByteArray("first"), 1}));
    // Host and port together are the key, so this replaces the row, algorithm included, while port
    // 8443 below gets a row of its own.
    QVERIFY(table.save(hp, {QByteArray("second"), 2}));
    QVERIFY(table.save({QStringLiteral("h.invalid"), 8443}, {QByteArray("other"), 1}));
    QCOMPARE(table.readAll().value(hp), QtSslHostPublicKey(QByteArray("second"), 2));
    QVERIFY(table.remove(hp));
    // Removing a host that was never stored counts as success.
    QVERIFY(table.remove({QStringLiteral("never.invalid"), 1}));
    // What remains is the entry for port 8443, untouched by the removal of port 443.
    QCOMPARE(table.readAll().size(), 1);
}

QTEST_GUILESS_MAIN(TstNetworkTables)
#include "tst_networktables.moc"
