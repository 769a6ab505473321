// The certificate, host-key and credentials questions of App against the
// real two-way requestors of the network layer.
#include "qt/network/qttwowayignoresslcertificateerrorsrequestor.h"
#include "qt/network/qttwowaynetworkauthrequestor.h"
#include "threadsignalspy.h"
#include "tools/cppqmlurl.h"
#include "questions/cppqmlignoresslcertserrors.h"
#include "questions/cppqmlignoresslcertserrorsrequest.h"
#include "questions/cppqmlnetworkauth.h"
#include "questions/cppqmlnetworkauthrecord.h"
#include "questions/cppqmlnetworkauthrequest.h"
#include "questions/cppqmlsslcertificate.h"
#include "questions/cppqmlsslhost.h"

#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include <QThread>

namespace {

// The result can hold fewer than two certificates, or none, depending on the system. mid() does
// not fail on a short list, so callers check the size and skip.
QList<QSslCertificate> twoCertificates()
{
    const auto certs = QSslCertificate::fromPath(QStringLiteral("/etc/ssl/certs/*.pem"), QSsl::Pem,
                                                 QSslCertificate::PatternSyntax::Wildcard);
    return certs.mid(0, 2);
}

// Takes the algorithm before the key, while QtSslHostPublicKey wants the key first.
QtSslHost sshHost(const QString& name, int port, int alg, const QByteArray& key)
{
    return QtSslHost(QtHostAndPort(name, port), QtSslHostPublicKey(key, alg));
}

} // namespace

// Each question starts at a requestor, reaches QML as a request object in gotRequest, and goes
// back through submit to the requestor's finished signal. The tests listen at both ends, so they
// see the question that arrives as well as the answer that leaves.
class TestCppQmlQuestions : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // QVariant has to know these types, so that the spies can store them as signal arguments
        // and queued connections can carry them between threads.
        qRegisterMetaType<QtSslHost>();
        qRegisterMetaType<QtNetworkAuthScope>();
        qRegisterMetaType<QtNetworkAuthRecord>();
    }

    void certificateAndHostQuestionsAreAnsweredIndependently()
    {
        const auto certs = twoCertificates();
        if (certs.size() < 2)
            QSKIP("no system certificates");
        auto requestor = QSharedPointer<QtTwoWayIgnoreSslCertificateErrorsRequestor>::create();
        CppQmlIgnoreSslCertsErrors facade(requestor);
        QSignalSpy got(&facade, &CppQmlIgnoreSslCertsErrors::gotRequest);
        // The spies sit on the requestor and not on the facade, because that is where whoever
        // asked hears the answer.
        QSignalSpy certAnswers(requestor.get(), &QtAbstractIgnoreSslCertificateErrorsRequestor::ignoreErrorsRequestFinished);
        QSignalSpy hostAnswers(requestor.get(), &QtAbstractIgnoreSslCertificateErrorsRequestor::addKnownHostRequestFinished);

        QVERIFY(!facade.hasPendingRequests());
        QCOMPARE(facade.currentPendingRequest(), nullptr);

        // Two certificate questions, then two host questions, give requests 0 and 1 of the first
        // kind and 2 and 3 of the second.
        requestor->requestIgnoreErrors(QUrl("https://a.example/x"), certs[0], {QSslError::CertificateExpired},
                                       {"The certificate has expired"});
        requestor->requestIgnoreErrors(QUrl("https://b.example/y"), certs[1], {}, {});
        const QtSslHost host = sshHost("sftp.example", 22, 3, QByteArray(32, 'k'));
        requestor->requestAddKnownHost(host);
        requestor->requestAddKnownHost(sshHost("other.example", 0, 2, "key2"));
        QCOMPARE(got.count(), 4);

        // The two kinds of question carry the children of their kind only.
        auto* first = qobject_cast<CppQmlIgnoreSslCertsErrorsRequest*>(got.at(0).at(0).value<QObject*>());
        auto* hostRequest = qobject_cast<CppQmlIgnoreSslCertsErrorsRequest*>(got.at(2).at(0).value<QObject*>());
        QVERIFY(first && hostRequest);
        QVERIFY(first->cert());
        QCOMPARE(first->sslHost(), nullptr);
        QCOMPARE(first->errorsStrings(), QStringList{"The certificate has expired"});
        QCOMPARE(qobject_cast<CppQmlUrl*>(first->url())->url(), QUrl("https://a.example/x"));
        QVERIFY(hostRequest->sslHost());
        QCOMPARE(hostRequest->cert(), nullptr);
        QCOMPARE(hostRequest->url(), nullptr);

        // Answers go back one by one; a second answer to one request is dropped.
        facade.submit(first, true);
        facade.submit(first, false);
        QCOMPARE(certAnswers.count(), 1);
        // The answer names the certificate it belongs to, and the first value given, true, is the
        // one that counts.
        QCOMPARE(certAnswers.at(0).at(0).value<QSslCertificate>(), certs[0]);
        QCOMPARE(certAnswers.at(0).at(1).toBool(), true);
        facade.submit(hostRequest, false);
        QCOMPARE(hostAnswers.count(), 1);
        QCOMPARE(hostAnswers.at(0).at(0).value<QtSslHost>(), host);
        QCOMPARE(hostAnswers.at(0).at(1).toBool(), false);

        // Bad answers change nothing.
        facade.submit(nullptr, true);
        // The facade is a QObject too, but not a request, so it must be turned away just like the
        // null pointer.
        facade.submit(&facade, true);
        QCOMPARE(certAnswers.count() + hostAnswers.count(), 2);

        // The rest stays pending until answered.
        QSet<QObject*> rest;
        while (facade.hasPendingRequests()) {
            QObject* r = facade.currentPendingRequest();
            // Guards against an endless loop if an answered request stayed current. Comparing
            // addresses works because answered requests are not deleted before the event loop
            // runs, so no address is reused here.
            QVERIFY(!rest.contains(r));
            rest.insert(r);
            facade.submit(r, true);
        }
        // Four questions were asked and two answered above, which leaves one of each kind.
        QCOMPARE(rest.size(), 2);
        QCOMPARE(certAnswers.count(), 2);
        QCOMPARE(hostAnswers.count(), 2);
        // The requestor keeps its own pending lists, and they must end up empty along with the
        // facade's.
        QVERIFY(requestor->pendingCertificates().isEmpty());
        QVERIFY(requestor->pendingHosts().isEmpty());

        // Answered requests go at the next turn of the event loop.
        QPointer<QObject> answered = first;
        // QPointer turns null once the object is deleted, and this wait runs the event loop that
        // deletion needs. Until then a caller may still hold the pointer, as the second submit
        // above does.
        QTRY_VERIFY(answered.isNull());
    }

    void requestorInAnotherThread()
    {
        // The network layer asks from its own thread; the answer goes back there.
        QThread network;
        auto requestor = QSharedPointer<QtTwoWayNetworkAuthRequestor>::create();
        // An object can only be moved away by the thread it lives in, so this is done while it
        // still belongs to the test's thread.
        requestor->moveToThread(&network);
        network.start();
        CppQmlNetworkAuth facade(requestor);
        QSignalSpy got(&facade, &CppQmlNetworkAuth::gotRequest);
        ThreadSignalSpy answers(requestor.get(), &QtAbstractNetworkAuthRequestor::authRequestFinished);
        const QtNetworkAuthScope scope(false, QUrl("https://t.example"), "T");
        // Runs in the network thread because the requestor lives there. The scope is captured by
        // reference and has to outlive the call, which the wait below sees to.
        QMetaObject::invokeMethod(requestor.get(), [&] { requestor->requestAuth(scope); });
        QVERIFY(got.wait(2000));
        // The first flag means cancel. The cancelled question still gets its answer, and the scope
        // tells which question it was.
        facade.submit(got.at(0).at(0).value<QObject*>(), true, false);
        QTRY_COMPARE(answers.count(), 1);
        QCOMPARE(answers.at(0).at(0).value<QtNetworkAuthScope>(), scope);
        QThread* main = thread();
        // The requestor has to come back before the thread ends, since only its own thread can
        // move it. The blocking call makes sure the move is complete before quit.
        QMetaObject::invokeMethod(
            requestor.get(), [&] { requestor->moveToThread(main); }, Qt::BlockingQueuedConnection);
        network.quit();
        network.wait();
    }

    void certificateFingerprintsAreLowerCaseHex()
    {
        const auto certs = twoCertificates();
        if (certs.isEmpty())
            QSKIP("no system certificates");
        CppQmlSslCertificate cert(certs[0]);
        // SHA-1 gives 20 bytes and SHA-256 gives 32, two hex digits for each byte.
        const QRegularExpression hex40("^[0-9a-f]{40}$"), hex64("^[0-9a-f]{64}$");
        QVERIFY(hex40.match(cert.sha1Fingerprint()).hasMatch());
        QVERIFY(hex64.match(cert.sha256Fingerprint()).hasMatch());
        QCOMPARE(cert.sha256Fingerprint(), QString(certs[0].digest(QCryptographicHash::Sha256).toHex()));
    }

    void hostKeyTexts_data()
    {
        QTest::addColumn<int>("port");
        QTest::addColumn<int>("alg");
        QTest::addColumn<QString>("hostAndPort");
        QTest::addColumn<QString>("algorithm");
        // A port of 0 or below is left out of the text together with its colon.
        QTest::newRow("port 0, unknown") << 0 << 0 << "h.example" << "Uknown";
        QTest::newRow("negative port, RSA1") << -1 << 1 << "h.example" << "RSA1";
        QTest::newRow("port 22, RSA") << 22 << 2 << "h.example:22" << "RSA";
        QTest::newRow("ED25519") << 2222 << 3 << "h.example:2222" << "ED25519";
        QTest::newRow("ECDSA") << 22 << 4 << "h.example:22" << "ECDSA";
        QTest::newRow("DSS") << 22 << 5 << "h.example:22" << "DSS";
        // Known algorithms run from 0 to 5; a number outside that range gives an empty text and
        // must not read past the table.
        QTest::newRow("beyond the table") << 22 << 6 << "h.example:22" << "";
        QTest::newRow("negative alg") << 22 << -1 << "h.example:22" << "";
    }

    void hostKeyTexts()
    {
        QFETCH(int, port);
        QFETCH(int, alg);
        const CppQmlSslHost host(sshHost("h.example", port, alg, "raw key bytes"));
        QTEST(host.hostAndPort(), "hostAndPort");
        QTEST(host.algorithm(), "algorithm");
    }

    void hostKeyFingerprintsAreUnpaddedBase64()
    {
        const QByteArray key = QByteArray::fromHex("0000000b7373682d65643235353139");
        const CppQmlSslHost host(sshHost("h", 22, 3, key));
        const QString sha256 = host.sha256Fingerprint(), sha1 = host.sha1Fingerprint();
        // Base64 writes 32 bytes as 44 characters and 20 bytes as 28, each ending in one "=".
        // Without it 43 and 27 remain.
        QCOMPARE(sha256.size(), 43);
        QCOMPARE(sha1.size(), 27);
        QVERIFY(!sha256.endsWith('=') && !sha1.endsWith('='));
        // Putting the one "=" back gives Qt's own encoding, which shows that the raw key bytes are
        // what is hashed.
        QCOMPARE(sha256 + "=", QString(QCryptographicHash::hash(key, QCryptographicHash::Sha256).toBase64()));
    }

    void authScopesAreAnsweredIndependently()
    {
        auto requestor = QSharedPointer<QtTwoWayNetworkAuthRequestor>::create();
        CppQmlNetworkAuth facade(requestor);
        QSignalSpy got(&facade, &CppQmlNetworkAuth::gotRequest);
        QSignalSpy answers(requestor.get(), &QtAbstractNetworkAuthRequestor::authRequestFinished);

        // The arguments are the proxy mark, the address and the realm, as the property checks
        // below confirm. The proxy scope has no realm.
        const QtNetworkAuthScope server(false, QUrl("https://files.example"), "Files");
        const QtNetworkAuthScope proxy(true, QUrl("http://proxy.example:3128"), QString());
        requestor->requestAuth(server);
        requestor->requestAuth(proxy);
        QCOMPARE(got.count(), 2);
        QVERIFY(facade.hasPendingRequests());

        auto* serverRequest = qobject_cast<CppQmlNetworkAuthRequest*>(got.at(0).at(0).value<QObject*>());
        auto* proxyRequest = qobject_cast<CppQmlNetworkAuthRequest*>(got.at(1).at(0).value<QObject*>());
        QVERIFY(serverRequest && proxyRequest);
        // Read by property name, the way QML reaches the scope.
        QCOMPARE(serverRequest->scope()->property("realm").toString(), QString("Files"));
        QCOMPARE(proxyRequest->scope()->property("proxy").toBool(), true);

        auto* record = serverRequest->recordObject();
        QSignalSpy userChanged(record, &CppQmlNetworkAuthRecord::userChanged);
        record->setUser("ann");
        // Setting the same user again must not signal, hence the single change counted below.
        record->setUser("ann");
        record->setPassword("secret");
        QCOMPARE(userChanged.count(), 1);

        // The second argument is cancel and the third is remember. The record edited above travels
        // with the answer.
        facade.submit(serverRequest, false, true);
        QCOMPARE(answers.count(), 1);
        QCOMPARE(answers.at(0).at(0).value<QtNetworkAuthScope>(), server);
        QCOMPARE(answers.at(0).at(1).value<QtNetworkAuthRecord>(), QtNetworkAuthRecord("ann", "secret"));
        QCOMPARE(answers.at(0).at(2).toBool(), true);
        // With the first request answered, the other one becomes current.
        QCOMPARE(facade.currentPendingRequest(), proxyRequest);

        // A second answer and foreign objects reach nobody.
        facade.submit(serverRequest, false, true);
        facade.submit(nullptr, true, false);
        // The record is part of a request but not a request itself, so it is dropped as well.
        facade.submit(record, true, false);
        QCOMPARE(answers.count(), 1);

        // Cancel releases the transfer with an empty record, never remembered.
        proxyRequest->recordObject()->setUser("typed");
        // Asks for cancel and remember together after a user name was typed. Cancel wins: the name
        // is not passed on and the remember flag arrives as false.
        facade.submit(proxyRequest, true, true);
        QCOMPARE(answers.count(), 2);
        QCOMPARE(answers.at(1).at(0).value<QtNetworkAuthScope>(), proxy);
        QVERIFY(answers.at(1).at(1).value<QtNetworkAuthRecord>().isEmpty());
        QCOMPARE(answers.at(1).at(2).toBool(), false);
        QVERIFY(!facade.hasPendingRequests());
        QCOMPARE(facade.currentPendingRequest(), nullptr);
        QVERIFY(!requestor->hasPendingRequests());
    }
};

QTEST_GUILESS_MAIN(TestCppQmlQuestions)
#include "tst_cppqmlquestions.moc"
