#include <QtTest>

#include <QSslCertificate>
#include <QSslKey>
#include <QSslSocket>

#include "apprcmslxipcidentitygen.h"
#include "apprcpeersslsocketsidentitymanager.h"
#include "qt/db/qtappmiscdatasqltable.h"
#include "rctestidentity.h"

// The instance identity in a real misc-data table: applying it to TLS
// configurations, the enciphered key row, the sockets that follow a new
// identity, and the identity generation part with its certificate checks.
class TstRcIdentity : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void applyTo_data();
    void applyTo();
    void keyRowIsEncipheredAndPlainRowsStillApply();
    void emptyIdentityReachesRegisteredSockets();
    void deadSocketsAreSkippedThenDropped();
    void generationStoresOnlyAMatchingCertificate();
    void signReplyErrors_data();
    void signReplyErrors();
    void namesThatAllowNoRequest_data();
    void namesThatAllowNoRequest();

private:
    QTemporaryDir m_dir;
    RcTestPki m_pki{m_dir.path()};
};

namespace {

QSslConfiguration configurationWithOther(const RcTestPki& pki)
{
    QSslConfiguration c = QSslConfiguration::defaultConfiguration();
    c.setLocalCertificate(QSslCertificate(RcTestPki::read(pki.certPath("other")), QSsl::Pem));
    c.setPrivateKey(QSslKey(RcTestPki::read(pki.keyPath("other")), QSsl::Rsa, QSsl::Pem, QSsl::PrivateKey));
    return c;
}

// Issues a certificate for a request with the test authority.
QByteArray issueForRequest(const RcTestPki& pki, const QString& folder, const QByteArray& csr, const QString& base)
{
    QFile f(folder + "/" + base + ".csr");
    if (!f.open(QIODevice::WriteOnly))
        return {};
    f.write(csr);
    f.close();
    QProcess openssl;
    openssl.start("openssl", {"x509", "-req", "-in", f.fileName(), "-CA", pki.caCertPath(), "-CAkey", pki.caKeyPath(),
                              "-CAcreateserial", "-out", folder + "/" + base + ".cer", "-days", "1"});
    if (!openssl.waitForFinished(20000) || openssl.exitCode() != 0)
        return {};
    return RcTestPki::read(folder + "/" + base + ".cer");
}

QString requestCommonName(const QByteArray& csr, const QString& folder)
{
    QFile f(folder + "/probe.csr");
    if (!f.open(QIODevice::WriteOnly))
        return {};
    f.write(csr);
    f.close();
    QProcess openssl;
    openssl.start("openssl", {"req", "-in", f.fileName(), "-noout", "-subject", "-nameopt", "multiline"});
    openssl.waitForFinished(10000);
    const QString out = QString::fromUtf8(openssl.readAllStandardOutput());
    const qsizetype at = out.indexOf("commonName");
    return at < 0 ? QString() : out.mid(at).section('=', 1).trimmed();
}

QVariantHash signReply(const QVariant& result, const QVariant& error = {})
{
    QVariantHash m{{"name", "identityGen"}, {"reason", "sign"}};
    if (result.isValid())
        m.insert("result", result);
    if (error.isValid())
        m.insert("error", error);
    return m;
}

} // namespace

void TstRcIdentity::initTestCase()
{
    QVERIFY(QSslSocket::supportsSsl());
    QVERIFY(m_pki.makeCa());
    QVERIFY(m_pki.issue("other", "VLT-OTHER"));
    QVERIFY(m_pki.issue("id1", "VLT-ID1"));
}

void TstRcIdentity::applyTo_data()
{
    QTest::addColumn<QByteArray>("cert");
    QTest::addColumn<QByteArray>("key");
    QTest::addColumn<bool>("startWithOther");
    // "none": no local certificate left; "other": unchanged; "stored": the stored one.
    QTest::addColumn<QString>("expected");
    QTest::addColumn<QString>("id");
    const QByteArray cert = RcTestPki::read(m_pki.certPath("id1"));
    const QByteArray key = RcTestPki::read(m_pki.keyPath("id1"));
    const QByteArray otherKey = RcTestPki::read(m_pki.keyPath("other"));
    QTest::newRow("none stored, local one cleared") << QByteArray() << QByteArray() << true << "none" << "";
    QTest::newRow("none stored, nothing to clear") << QByteArray() << QByteArray() << false << "none" << "";
    QTest::newRow("whole identity") << cert << key << true << "stored" << "VLT-ID1";
    QTest::newRow("certificate does not parse") << QByteArray("-----BEGIN CERTIFICATE-----\nzz\n") << key << true
                                                << "other" << "";
    QTest::newRow("key does not parse") << cert << QByteArray("not a key") << true << "other" << "";
    QTest::newRow("key of another identity") << cert << otherKey << true << "other" << "";
}

void TstRcIdentity::applyTo()
{
    QFETCH(QByteArray, cert);
    QFETCH(QByteArray, key);
    QFETCH(bool, startWithOther);
    QFETCH(QString, expected);
    QFETCH(QString, id);
    RcTestIdentityStore store;
    store.keeper->setIdentity(cert, key);
    QSslConfiguration c = startWithOther ? configurationWithOther(m_pki) : QSslConfiguration::defaultConfiguration();
    const QSslKey keyBefore = c.privateKey();
    store.keeper->applyTo(c);
    if (expected == "none") {
        QVERIFY(c.localCertificate().isNull());
        QCOMPARE(c.privateKey(), keyBefore);
    } else if (expected == "other") {
        QCOMPARE(c.localCertificate().subjectDisplayName(), QString("VLT-OTHER"));
        QCOMPARE(c.privateKey(), keyBefore);
    } else {
        QCOMPARE(c.localCertificate(), QSslCertificate(cert, QSsl::Pem));
        QCOMPARE(c.privateKey(), QSslKey(key, QSsl::Rsa, QSsl::Pem, QSsl::PrivateKey));
    }
    QCOMPARE(store.keeper->id(), id);
    QCOMPARE(store.keeper->isEmpty(), cert.isEmpty());
}

void TstRcIdentity::keyRowIsEncipheredAndPlainRowsStillApply()
{
    RcTestIdentityStore store;
    QVERIFY(store.storeIdentity("VLT-SAVED"));
    // The row as it is stored, not deciphered.
    auto rawKey = [&store] { return QtAppMiscDataSqlTable(store.database.db()).read("remoteControlPeerKey").toString(); };
    QVERIFY(!rawKey().isEmpty());
    QVERIFY(!rawKey().contains("PRIVATE KEY"));

    // An older version wrote the key in the clear: it still applies, and the
    // next store enciphers it.
    const QByteArray pem = RcTestPki::read(store.pki.keyPath("id"));
    QVERIFY(store.table->write("remoteControlPeerKey", QString::fromLatin1(pem)));
    QVERIFY(rawKey().contains("PRIVATE KEY"));
    QCOMPARE(store.keeper->id(), QString("VLT-SAVED"));
    QSslConfiguration c;
    store.keeper->applyTo(c);
    QCOMPARE(c.localCertificate().subjectDisplayName(), QString("VLT-SAVED"));
    store.keeper->setIdentity(store.misc->remoteControlPeerCert(), pem);
    QVERIFY(!rawKey().contains("PRIVATE KEY"));

    // A fresh keeper over the reopened file reads the same identity.
    store.database.reopen();
    auto misc = QSharedPointer<AppMiscData>::create(
        QSharedPointer<QtAppMiscDataCachedSqlTable>::create(store.database.db()));
    QCOMPARE(AppRcPeerIdentityKeeper(misc).id(), QString("VLT-SAVED"));
}

void TstRcIdentity::emptyIdentityReachesRegisteredSockets()
{
    RcTestIdentityStore store;
    QVERIFY(store.storeIdentity("VLT-GONE"));
    AppRcPeerSslSocketsIdentityManager manager(store.keeper);
    QSslSocket socket;
    QSslConfiguration c = socket.sslConfiguration();
    store.keeper->applyTo(c);
    socket.setSslConfiguration(c);
    manager.addSocket(&socket);
    QSignalSpy changed(store.keeper.data(), &AppRcPeerIdentityKeeper::identityChanged);
    store.keeper->setIdentity({}, {});
    QCOMPARE(changed.count(), 1);
    QVERIFY(store.keeper->isEmpty());
    QVERIFY(store.keeper->id().isEmpty());
    QVERIFY(socket.sslConfiguration().localCertificate().isNull());
}

void TstRcIdentity::deadSocketsAreSkippedThenDropped()
{
    RcTestIdentityStore store;
    AppRcPeerSslSocketsIdentityManager manager(store.keeper);
    QSslSocket live;
    auto* dead = new QSslSocket;
    manager.addSocket(dead);
    manager.addSocket(&live);
    delete dead;
    QVERIFY(store.storeIdentity("VLT-NEW"));
    QCOMPARE(live.sslConfiguration().localCertificate().subjectDisplayName(), QString("VLT-NEW"));
    QCOMPARE(live.sslConfiguration().privateKey(),
             QSslKey(RcTestPki::read(store.pki.keyPath("id")), QSsl::Rsa, QSsl::Pem, QSsl::PrivateKey));
    QCOMPARE(manager.socketsCount(), 2);
    QSslSocket third;
    manager.addSocket(&third);
    QCOMPARE(manager.socketsCount(), 2);
}

void TstRcIdentity::generationStoresOnlyAMatchingCertificate()
{
    RcTestIdentityStore store;
    QVERIFY(store.storeIdentity("VLT-FIRST", "first"));
    AppRcMsLxIpcIdentityGen part(store.keeper);
    QList<QVariantHash> sent;
    connect(&part, &QtAbstractLxIpcPart::sendLx, this, [&sent](const QVariantHash& m) { sent.append(m); });
    QStringList order;
    connect(store.keeper.data(), &AppRcPeerIdentityKeeper::identityChanged, this, [&order] { order << "changed"; });
    connect(&part, &AppRcMsLxIpcIdentityGen::requestNewIdentityFinished, this,
            [&order](const AbstractError& e) { order << QString("finished %1").arg(e.code); });

    part.requestNewIdentity();
    QCOMPARE(sent.takeFirst(), (QVariantHash{{"name", "identityGen"}, {"reason", "gen"}}));
    part.processLx({{"name", "identityGen"}, {"reason", "gen"}, {"result", QString("VLT-SECOND")}});
    QCOMPARE(sent.size(), 1);
    QCOMPARE(sent.first().value("reason").toString(), QString("sign"));
    const QByteArray csr = sent.takeFirst().value("csr").toByteArray();
    QVERIFY(csr.startsWith("-----BEGIN CERTIFICATE REQUEST-----"));
    QCOMPARE(requestCommonName(csr, store.dir.path()), QString("VLT-SECOND"));
    const QByteArray pendingKey = part.pendingPrivateKey();
    QVERIFY(pendingKey.startsWith("-----BEGIN PRIVATE KEY-----"));
    QVERIFY(!QSslKey(pendingKey, QSsl::Rsa, QSsl::Pem, QSsl::PrivateKey).isNull());

    // A certificate for some other key would pair the wrong halves.
    const QByteArray otherCert = RcTestPki::read(store.pki.certPath("first"));
    part.processLx(signReply(otherCert));
    QCOMPARE(order.takeFirst(), QString("finished 1"));
    QCOMPARE(store.keeper->id(), QString("VLT-FIRST"));
    QCOMPARE(part.pendingPrivateKey(), pendingKey);
    // No PEM certificate at all takes the same path.
    part.processLx(signReply(QByteArray("garbage")));
    QCOMPARE(order.takeFirst(), QString("finished 1"));

    const QByteArray issued = issueForRequest(store.pki, store.dir.path(), csr, "second");
    QVERIFY(!issued.isEmpty());
    part.processLx(signReply(issued));
    QCOMPARE(order, (QStringList{"changed", "finished 0"}));
    order.clear();
    QCOMPARE(store.keeper->id(), QString("VLT-SECOND"));
    QVERIFY(part.pendingPrivateKey().isEmpty());

    // The reply again, as a master repeating itself sends it: no key is
    // pending, and the stored identity stays.
    part.processLx(signReply(issued));
    QCOMPARE(order, QStringList{"finished 1"});
    QCOMPARE(store.keeper->id(), QString("VLT-SECOND"));
    QSslConfiguration c;
    store.keeper->applyTo(c);
    QCOMPARE(c.privateKey(), QSslKey(pendingKey, QSsl::Rsa, QSsl::Pem, QSsl::PrivateKey));
}

void TstRcIdentity::signReplyErrors_data()
{
    QTest::addColumn<QVariantHash>("reply");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("category");
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("description");
    QTest::newRow("no result, no error") << signReply({}) << 1 << "GenericError" << "apprcmslxipcidentitygen,46" << "";
    QTest::newRow("empty result") << signReply(QByteArray()) << 1 << "GenericError" << "apprcmslxipcidentitygen,46"
                                  << "";
    const QVariantHash err{{"code", 9}, {"category", "Master"}, {"source", "ms,1"}, {"description", "busy"}};
    QTest::newRow("master's error") << signReply(QByteArray(), err) << 9 << "Master" << "ms,1" << "busy";
    QVariantMap errMap;
    for (auto it = err.cbegin(); it != err.cend(); ++it)
        errMap.insert(it.key(), it.value());
    QTest::newRow("error map in a CBOR map") << signReply({}, errMap) << 9
                                             << "Master" << "ms,1" << "busy";
    QTest::newRow("error not a map") << signReply({}, QString("busy")) << 1 << "GenericError"
                                     << "apprcmslxipcidentitygen,46" << "";
    QTest::newRow("result as text") << signReply(QString("-----BEGIN CERTIFICATE-----")) << 1 << "GenericError"
                                    << "apprcmslxipcidentitygen,46" << "";
}

void TstRcIdentity::signReplyErrors()
{
    QFETCH(QVariantHash, reply);
    QFETCH(int, code);
    QFETCH(QString, category);
    QFETCH(QString, source);
    QFETCH(QString, description);
    RcTestIdentityStore store;
    AppRcMsLxIpcIdentityGen part(store.keeper);
    QSignalSpy finished(&part, &AppRcMsLxIpcIdentityGen::requestNewIdentityFinished);
    QSignalSpy changed(store.keeper.data(), &AppRcPeerIdentityKeeper::identityChanged);
    part.processLx(reply);
    QCOMPARE(finished.count(), 1);
    const auto e = finished.first().first().value<AbstractError>();
    QCOMPARE(e.code, code);
    QCOMPARE(QString::fromStdString(e.category), category);
    QCOMPARE(QString::fromStdString(e.source), source);
    QCOMPARE(QString::fromStdString(e.description), description);
    QCOMPARE(changed.count(), 0);
}

void TstRcIdentity::namesThatAllowNoRequest_data()
{
    QTest::addColumn<QVariant>("name");
    QTest::newRow("empty") << QVariant(QString());
    QTest::newRow("missing") << QVariant();
    QTest::newRow("65 characters") << QVariant(QString(65, 'a'));
    QTest::newRow("not text") << QVariant(42);
}

void TstRcIdentity::namesThatAllowNoRequest()
{
    QFETCH(QVariant, name);
    RcTestIdentityStore store;
    AppRcMsLxIpcIdentityGen part(store.keeper);
    QSignalSpy sent(&part, &QtAbstractLxIpcPart::sendLx);
    QVariantHash gen{{"name", "identityGen"}, {"reason", "gen"}};
    if (name.isValid())
        gen.insert("result", name);
    part.processLx(gen);
    QCOMPARE(sent.count(), 1);
    const auto message = sent.first().first().value<QVariantHash>();
    QCOMPARE(message.value("reason").toString(), QString("sign"));
    QVERIFY(message.contains("csr"));
    QVERIFY(message.value("csr").toByteArray().isEmpty());
}

QTEST_MAIN(TstRcIdentity)
#include "tst_rcidentity.moc"
