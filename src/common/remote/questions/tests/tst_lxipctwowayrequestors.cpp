/*
 * Passes questions from an engine's requestor to the requestors of connected user interfaces and
 * brings the answers back, for credentials, certificates and host keys. A question opened on the
 * engine side is sent by its part and opened again on the user-interface side; the answer there
 * closes it and travels back. The first answer to reach the engine decides, and a disconnect
 * counts as a refusal of what the engine asked. Two connections over one engine requestor stand
 * for two user interfaces. Messages need the event loop, hence the settle calls between a step and
 * its checks.
 */
#include <QSignalSpy>
#include <QTest>

#include "lxipctwowayignoresslcertserrsrequestor.h"
#include "lxipctwowaynetworkauthrequestor.h"
#include "partpair.h"
#include "qt/network/qttwowayignoresslcertificateerrorsrequestor.h"
#include "qt/network/qttwowaynetworkauthrequestor.h"
#include "testlogcapture.h"
#include "wwwtestserver.h"

namespace {

using AuthRequestor = QtTwoWayNetworkAuthRequestor;
using SslRequestor = QtTwoWayIgnoreSslCertificateErrorsRequestor;

// One user interface connected to the engine: the engine's part over the
// engine's requestor, and the user interface's part over its own.
template <class Part, class Requestor>
struct Connection
{
    // The engine's requestor comes from the caller so that several connections can share it, while
    // each connection makes a requestor of its own for the user interface. The same Part class
    // serves both ends.
    explicit Connection(QSharedPointer<Requestor> engineRequestor)
        : enginePart(QSharedPointer<Part>::create(engineRequestor)),
          uiPart(QSharedPointer<Part>::create(uiRequestor)),
          pair(enginePart, uiPart)
    {
        // Connected from the start, so a question asked after construction has somewhere to go.
        pair.setConnected(true);
    }

    // Must stay declared before the parts: uiPart is built from it, and members are initialised in
    // declaration order.
    QSharedPointer<Requestor> uiRequestor = QSharedPointer<Requestor>::create();
    QSharedPointer<Part> enginePart;
    QSharedPointer<Part> uiPart;
    // Side A is the engine and side B the user interface, so fromA holds questions and fromB holds
    // answers.
    PartPair pair;
};
using AuthConnection = Connection<LxIpcTwoWayNetworkAuthRequestor, AuthRequestor>;
using SslConnection = Connection<LxIpcTwoWayIgnoreSslCertsErrsRequestor, SslRequestor>;

const QtNetworkAuthScope kScope(false, QUrl("http://127.0.0.1:8080"), "vault");

QSslCertificate selfSigned()
{
    // The static keeps one certificate for the whole run. Requests, answers and comparisons call
    // this function separately and must all name the same certificate, or an answer would not find
    // its question.
    static const QSslCertificate cert = WwwTestServer(true).certificate();
    return cert;
}

const QtSslHost kHost(QtHostAndPort("files.example", 22), QtSslHostPublicKey("\x01\x02key-bytes", 2));

} // namespace

class TstLxIpcTwoWayRequestors : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // QSignalSpy stores signal arguments as QVariant and needs these types known to the
        // meta-type system, under the names used in the signals. QTest runs this slot once, before
        // the tests.
        qRegisterMetaType<QtNetworkAuthScope>("QtNetworkAuthScope");
        qRegisterMetaType<QtNetworkAuthRecord>("QtNetworkAuthRecord");
        qRegisterMetaType<QtSslHost>("QtSslHost");
        qRegisterMetaType<QList<QSslError::SslError>>("QList<QSslError::SslError>");
    }
    void credentialsGoThereAndBackOnce();
    void disconnectRefusesWhatTheEngineAsked();
    void peerQuestionsStayOpenAfterDisconnect();
    void certificateWithTwoUserInterfaces();
    void knownHostWithTwoUserInterfaces();
    void unreadableCertOrHostIsDropped_data();
    void unreadableCertOrHostIsDropped();
};

void TstLxIpcTwoWayRequestors::credentialsGoThereAndBackOnce()
{
    // Starts capturing before the first question, so the checks at the end cover the whole
    // exchange.
    TestLogCapture log;
    auto engine = QSharedPointer<AuthRequestor>::create();
    AuthConnection ui(engine);
    QSignalSpy asked(ui.uiRequestor.data(), &AuthRequestor::authRequested);
    QSignalSpy finished(engine.data(), &AuthRequestor::authRequestFinished);

    engine->requestAuth(kScope);
    // The same scope again while its question is open adds no second question: one message goes
    // out and one signal arrives.
    engine->requestAuth(kScope);
    PartPair::settle();
    QCOMPARE(PartPair::reasons(ui.pair.fromA), QStringList{"authRequested"});
    QCOMPARE(asked.count(), 1);
    QCOMPARE(asked[0][0].value<QtNetworkAuthScope>(), kScope);
    // The question opened on the user interface is not sent back.
    QCOMPARE(ui.pair.fromB.size(), 0);

    ui.uiRequestor->setAuth(kScope, {"alice", "s3cr3t-pw"}, true);
    PartPair::settle();
    QCOMPARE(PartPair::reasons(ui.pair.fromB), QStringList{"authRequestFinished"});
    QCOMPARE(finished.count(), 1);
    // The arguments of the finished signal are the scope, the credentials and the flag given to
    // setAuth, in this order.
    QCOMPARE(finished[0][1].value<QtNetworkAuthRecord>(), QtNetworkAuthRecord("alice", "s3cr3t-pw"));
    QCOMPARE(finished[0][2].toBool(), true);
    // Nothing bounces back to the user interface.
    QCOMPARE(PartPair::reasons(ui.pair.fromA), QStringList{"authRequested"});

    // A repeated answer is not applied again.
    ui.uiPart->onAuthRequestFinished(kScope, {"alice", "other"}, false);
    PartPair::settle();
    QCOMPARE(finished.count(), 1);
    // Neither the password nor the user name may get into the log, whether the answer was applied
    // or dropped.
    QVERIFY(!log.text().contains("s3cr3t-pw"));
    QVERIFY(!log.text().contains("alice"));
}

void TstLxIpcTwoWayRequestors::disconnectRefusesWhatTheEngineAsked()
{
    auto engine = QSharedPointer<AuthRequestor>::create();
    AuthConnection ui(engine);
    QSignalSpy finished(engine.data(), &AuthRequestor::authRequestFinished);
    engine->requestAuth(kScope);
    PartPair::settle();

    // The refusal happens inside this call, so the checks follow without settling: an empty record
    // and a false flag.
    ui.pair.setConnected(false);
    QCOMPARE(finished.count(), 1);
    QVERIFY(finished[0][1].value<QtNetworkAuthRecord>().isEmpty());
    QCOMPARE(finished[0][2].toBool(), false);
    QVERIFY(!engine->hasPendingRequests());

    // Reconnecting does not ask again, and a late answer changes nothing.
    ui.pair.setConnected(true);
    // The engine closed this question when the connection dropped, so these credentials must not
    // finish it a second time.
    ui.uiRequestor->setAuth(kScope, {"late", "pw"}, true);
    PartPair::settle();
    QCOMPARE(finished.count(), 1);
}

void TstLxIpcTwoWayRequestors::peerQuestionsStayOpenAfterDisconnect()
{
    auto engine = QSharedPointer<SslRequestor>::create();
    SslConnection ui(engine);
    engine->requestIgnoreErrors(QUrl("https://127.0.0.1/"), selfSigned(), {QSslError::SelfSignedCertificate},
                                {"self-signed"});
    PartPair::settle();
    QCOMPARE(ui.uiRequestor->pendingCertificates().size(), 1);

    ui.pair.setConnected(false);
    // Still shown on the user interface; the engine's question was refused.
    QCOMPARE(ui.uiRequestor->pendingCertificates().size(), 1);
    // The two ends differ on purpose here: the engine's part refuses what its own engine asked,
    // while the user interface's part leaves the peer's question for the user.
    QVERIFY(engine->pendingCertificates().isEmpty());

    // Forgets the earlier messages, so that fromB shows only what is sent over the new connection.
    // The answer belongs to a question from the old one and must not be sent.
    ui.pair.clear();
    ui.pair.setConnected(true);
    ui.uiRequestor->setIgnoreErrors(selfSigned(), true);
    PartPair::settle();
    QCOMPARE(ui.pair.fromB.size(), 0);
}

void TstLxIpcTwoWayRequestors::certificateWithTwoUserInterfaces()
{
    auto engine = QSharedPointer<SslRequestor>::create();
    SslConnection first(engine);
    // Shares the engine's requestor with the first connection, so one request has to show up on
    // both user interfaces.
    SslConnection second(engine);
    QSignalSpy finished(engine.data(), &SslRequestor::ignoreErrorsRequestFinished);
    QSignalSpy firstAsked(first.uiRequestor.data(), &SslRequestor::ignoreErrorsRequested);
    QSignalSpy secondAsked(second.uiRequestor.data(), &SslRequestor::ignoreErrorsRequested);

    // Two errors and two texts, so that a lost or reordered list entry would be noticed.
    const QList<QSslError::SslError> errors{QSslError::SelfSignedCertificate, QSslError::HostNameMismatch};
    engine->requestIgnoreErrors(QUrl("https://127.0.0.1:4443/f"), selfSigned(), errors, {"a", "b"});
    PartPair::settle();
    QCOMPARE(firstAsked.count(), 1);
    QCOMPARE(secondAsked.count(), 1);
    QCOMPARE(secondAsked[0][0].toUrl(), QUrl("https://127.0.0.1:4443/f"));
    QCOMPARE(secondAsked[0][1].value<QSslCertificate>(), selfSigned());
    QCOMPARE(secondAsked[0][2].value<QList<QSslError::SslError>>(), errors);
    QCOMPARE(secondAsked[0][3].toStringList(), (QStringList{"a", "b"}));

    // The first answer decides. It finishes the engine's question, and the count must stay at one
    // whatever the second does.
    first.uiRequestor->setIgnoreErrors(selfSigned(), true);
    PartPair::settle();
    QCOMPARE(finished.count(), 1);
    QCOMPARE(finished[0][1].toBool(), true);

    // The second's refusal, and its disconnect, reach a closed question.
    second.uiRequestor->setIgnoreErrors(selfSigned(), false);
    PartPair::settle();
    second.pair.setConnected(false);
    QCOMPARE(finished.count(), 1);
}

void TstLxIpcTwoWayRequestors::knownHostWithTwoUserInterfaces()
{
    auto engine = QSharedPointer<SslRequestor>::create();
    SslConnection first(engine);
    SslConnection second(engine);
    QSignalSpy finished(engine.data(), &SslRequestor::addKnownHostRequestFinished);

    engine->requestAddKnownHost(kHost);
    PartPair::settle();
    QCOMPARE(first.uiRequestor->pendingHosts(), QSet<QtSslHost>{kHost});
    QCOMPARE(second.uiRequestor->pendingHosts(), QSet<QtSslHost>{kHost});

    first.uiRequestor->acceptAddKnownHost(kHost, true);
    PartPair::settle();
    // The other's later refusal, and its refusal on disconnect, come too late.
    second.uiRequestor->acceptAddKnownHost(kHost, false);
    PartPair::settle();
    // Needs no settle, because a part refuses its open questions within the disconnect itself;
    // here none is left to refuse.
    second.pair.setConnected(false);
    QCOMPARE(finished.count(), 1);
    QCOMPARE(finished[0][0].value<QtSslHost>(), kHost);
    QCOMPARE(finished[0][1].toBool(), true);
}

void TstLxIpcTwoWayRequestors::unreadableCertOrHostIsDropped_data()
{
    QTest::addColumn<QVariantHash>("message");
    QTest::newRow("cert not PEM") << QVariantHash{
        {"reason", "ignoreRequested"}, {"url", QUrl("https://a/")}, {"cert", QByteArray("not a certificate")}};
    QTest::newRow("no cert") << QVariantHash{{"reason", "ignoreRequested"}, {"url", QUrl("https://a/")}};
    QTest::newRow("host not a map") << QVariantHash{{"reason", "addKnownHostRequested"}, {"sslHost", "files:22"}};
    // This host is a well-formed map and lacks nothing but the public key, so it gets further than
    // the plain string in the row above.
    QTest::newRow("host without key") << QVariantHash{
        {"reason", "addKnownHostRequested"}, {"sslHost", toVariant(QtSslHost(QtHostAndPort("files", 22)))}};
}

void TstLxIpcTwoWayRequestors::unreadableCertOrHostIsDropped()
{
    QFETCH(QVariantHash, message);
    TestLogCapture log;
    auto requestor = QSharedPointer<SslRequestor>::create();
    // The part works alone, without a pair: the message is handed in as if a peer had sent it.
    LxIpcTwoWayIgnoreSslCertsErrsRequestor part(requestor);
    QSignalSpy certAsked(requestor.data(), &SslRequestor::ignoreErrorsRequested);
    QSignalSpy hostAsked(requestor.data(), &SslRequestor::addKnownHostRequested);
    // Added here because the rows share it; without the name the message might be passed over
    // before its content is read.
    message.insert("name", "ignoreSslCertsErrsRequestor");
    part.processLx(message);
    // The sum covers both kinds of question, so a row need not say which signal it expects to stay
    // silent.
    QCOMPARE(certAsked.count() + hostAsked.count(), 0);
    QVERIFY(log.text().contains("[LxIpcTwoWayIgnoreSslCertsErrsRequestor]: WARNING: dropped"));
}

QTEST_GUILESS_MAIN(TstLxIpcTwoWayRequestors)
#include "tst_lxipctwowayrequestors.moc"
