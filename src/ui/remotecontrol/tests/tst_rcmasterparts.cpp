#include "apprcmasterserveraddress.h"
#include <QtTest>

#include <QSslKey>
#include <QSslSocket>

#include "app/qt/abstracterrorkeyvalue.h"
#include "app/qt/qtabstractanalytics.h"
#include "appremotecontrolcoremodule.h"
#include "apprcanalytics.h"
#include "apprcmasterserverclientlxipcprocessor.h"
#include "apprcmslxipcclientsgeneral.h"
#include "apprcmslxipccontrol.h"
#include "apprcmslxipcidentitygen.h"
#include "apprcmslxipcserversgeneral.h"
#include "qt/db/qtappsettingsinmemorymanager.h"
#include "qt/network/qttcpnetworkreachabilitytester.h"
#include "qtsslserver.h"
#include "qtsslsocket.h"
#include "rctestidentity.h"
#include "rctlsendpoint.h"

// The master-server parts as the master's replies reach them: one table per
// part, the "servers" part's connections over real TLS on loopback, the
// processor's routing per role and the analytics event.
class TstRcMasterParts : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void clientsRequests();
    void clientsReplies_data();
    void clientsReplies();
    void controlPingAndTests();
    void controlReachabilityTesters();
    void serversRefusals_data();
    void serversRefusals();
    void serversConnections();
    void processorRoutesByRole();
    void analytics();

private:
    QTemporaryDir m_dir;
    RcTestPki m_pki{m_dir.path()};
};

namespace {

const QString RcPartsMasterName = QStringLiteral("Veltrane Remote Control Master Server");

QVariantHash msErr(int code, const QString& description = "e")
{
    return {{"code", code}, {"category", "Master"}, {"source", "ms,7"}, {"description", description}};
}

// What one reply made the part emit, in one comparable line.
QString describe(const QString& signal, const QList<QVariant>& args)
{
    QStringList parts{signal};
    for (const QVariant& a : args) {
        if (a.canConvert<AbstractError>() && a.userType() == qMetaTypeId<AbstractError>())
            parts << QString("e%1").arg(a.value<AbstractError>().code);
        else if (a.userType() == qMetaTypeId<RemoteControl::ReachabilityStatus>())
            parts << QString::number(int(a.value<RemoteControl::ReachabilityStatus>()));
        else
            parts << a.toString();
    }
    return parts.join('|');
}

class RecordingAnalytics : public QtAbstractAnalytics
{
public:
    QList<std::pair<QString, QVariantHash>> events;
    void logEvent(QString name, QVariantHash params) override { events.append({name, params}); }
};

struct CoreRig
{
    RcTestIdentityStore store;
    QSharedPointer<QtAppSettingsInMemoryManager> settings = QSharedPointer<QtAppSettingsInMemoryManager>::create();
    QSharedPointer<AppRemoteControlCoreModule> core;

    bool start(const QString& caFile, const QString& identity)
    {
        AppRcMasterServerAddress::setCaFile(caFile);
        core = QSharedPointer<AppRemoteControlCoreModule>::create(
            AppRemoteControlCoreModule::AppCoreSources{settings, store.misc}, nullptr, QWeakPointer<AppAnalyticsModule>());
        core->initialize(true);
        if (core->initFailed(true) || !core->m_identityKeeper)
            return false;
        if (identity.isEmpty())
            return true;
        // The store's own authority would not be the one trusted: reuse the test's.
        core->m_identityKeeper->setIdentity(RcTestPki::read(QFileInfo(caFile).dir().filePath(identity + ".cer")),
                                            RcTestPki::read(QFileInfo(caFile).dir().filePath(identity + ".key")));
        return !core->m_identityKeeper->id().isEmpty();
    }
};


} // namespace

void TstRcMasterParts::initTestCase()
{
    QVERIFY(QSslSocket::supportsSsl());
    AppRcMasterServerAddress::setHost(QStringLiteral("127.0.0.1"));
    QVERIFY(m_pki.makeCa());
    QVERIFY(m_pki.issue("client", "VLT-CLIENT"));
    QVERIFY(m_pki.issue("server", "VLT-SERVER"));
    QVERIFY(m_pki.issue("master", RcPartsMasterName));
}

void TstRcMasterParts::clientsRequests()
{
    AppRcMsLxIpcClientsGeneral part;
    QSignalSpy sent(&part, &QtAbstractLxIpcPart::sendLx);
    part.queryServerStatus("VLT-S");
    part.requestReverseConnect("VLT-S", 5123);
    part.requestProxyConnect("VLT-S");
    QCOMPARE(sent.count(), 3);
    QCOMPARE(sent.at(0).first().value<QVariantHash>(),
             (QVariantHash{{"name", "clients"}, {"reason", "queryServerStatus"}, {"serverName", "VLT-S"}}));
    QCOMPARE(sent.at(1).first().value<QVariantHash>(), (QVariantHash{{"name", "clients"},
                                                                      {"reason", "requestReverseConnect"},
                                                                      {"serverName", "VLT-S"},
                                                                      {"port", 5123}}));
    QCOMPARE(sent.at(2).first().value<QVariantHash>(),
             (QVariantHash{{"name", "clients"}, {"reason", "requestProxyConnect"}, {"serverName", "VLT-S"}}));
}

void TstRcMasterParts::clientsReplies_data()
{
    QTest::addColumn<QVariantHash>("reply");
    QTest::addColumn<QString>("expected");
    auto r = [](const char* reason, QVariantHash more = {}) {
        more.insert("name", "clients");
        more.insert("reason", reason);
        return more;
    };
    QTest::newRow("status") << r("queryServerStatus", {{"addr", "10.1.2.3"}, {"port", 5000}, {"reachability", 1}})
                            << "status|10.1.2.3|5000|1|e0";
    QTest::newRow("status port 70000") << r("queryServerStatus", {{"addr", "h"}, {"port", 70000}, {"reachability", 2}})
                                       << "status|h|4464|2|e0";
    QTest::newRow("status port as text") << r("queryServerStatus", {{"addr", "h"}, {"port", "5000"}})
                                         << "status|h|0|0|e0";
    QTest::newRow("status error") << r("queryServerStatus", {{"addr", "h"}, {"port", 1}, {"error", msErr(5)}})
                                  << "status||0|0|e5";
    // The key's presence is the failure, whatever it holds.
    QTest::newRow("status error not a map") << r("queryServerStatus", {{"addr", "h"}, {"error", "bad"}})
                                            << "status||0|0|e1";
    QTest::newRow("status empty error map")
        << r("queryServerStatus", {{"addr", "h"}, {"port", 1}, {"reachability", 1}, {"error", QVariantHash()}})
        << "status||0|0|e1";
    QTest::newRow("reverse empty error map") << r("requestReverseConnect", {{"error", QVariantHash()}}) << "reverse|e1";
    QTest::newRow("proxy empty error map") << r("requestProxyConnect", {{"addr", "x"}, {"port", 9}, {"error", QVariantHash()}})
                                           << "proxy|e1||0|";
    QTest::newRow("server's empty error map")
        << r("requestProxyConnect__ResultFromServer", {{"error", QVariantHash()}}) << "fromServer|e1";
    QTest::newRow("reverse ok") << r("requestReverseConnect") << "reverse|e0";
    QTest::newRow("reverse error") << r("requestReverseConnect", {{"error", msErr(3)}}) << "reverse|e3";
    QTest::newRow("proxy, empty addr") << r("requestProxyConnect", {{"addr", ""}, {"port", 7000}})
                                       << "proxy|e0|127.0.0.1|7000|" + RcPartsMasterName;
    QTest::newRow("proxy, relay named") << r("requestProxyConnect", {{"addr", "relay.test"}, {"port", 70000}})
                                        << "proxy|e0|relay.test|4464|" + RcPartsMasterName;
    QTest::newRow("proxy error") << r("requestProxyConnect", {{"addr", "x"}, {"port", 9}, {"error", msErr(4)}})
                                 << "proxy|e4||0|";
    QTest::newRow("server's result, none asked") << r("requestProxyConnect__ResultFromServer") << "fromServer|e0";
    QTest::newRow("server's failure") << r("requestProxyConnect__ResultFromServer", {{"error", msErr(8)}})
                                      << "fromServer|e8";
    QTest::newRow("unknown reason") << r("somethingElse") << "";
    QTest::newRow("reason not text") << QVariantHash{{"name", "clients"}, {"reason", 3}} << "";
}

void TstRcMasterParts::clientsReplies()
{
    QFETCH(QVariantHash, reply);
    QFETCH(QString, expected);
    AppRcMsLxIpcClientsGeneral part;
    QStringList seen;
    connect(&part, &AppRcMsLxIpcClientsGeneral::queryServerStatusFinished, this,
            [&](QString a, ushort p, RemoteControl::ReachabilityStatus r, AbstractError e) {
                seen << describe("status", {a, p, QVariant::fromValue(r), QVariant::fromValue(e)});
            });
    connect(&part, &AppRcMsLxIpcClientsGeneral::requestReverseConnectFinished, this,
            [&](AbstractError e) { seen << describe("reverse", {QVariant::fromValue(e)}); });
    connect(&part, &AppRcMsLxIpcClientsGeneral::requestProxyConnectFinished, this,
            [&](AbstractError e, QString a, ushort p, QString n) {
                seen << describe("proxy", {QVariant::fromValue(e), a, p, n});
            });
    connect(&part, &AppRcMsLxIpcClientsGeneral::requestProxyConnect__ResultFromServer, this,
            [&](AbstractError e) { seen << describe("fromServer", {QVariant::fromValue(e)}); });
    part.processLx(reply);
    QCOMPARE(seen, expected.isEmpty() ? QStringList() : QStringList{expected});
}

void TstRcMasterParts::controlPingAndTests()
{
    AppRcMsLxIpcControl part(nullptr);
    QSignalSpy sent(&part, &QtAbstractLxIpcPart::sendLx);
    QSignalSpy identity(&part, &AppRcMsLxIpcControl::testIdentityFinished);
    QSignalSpy reach(&part, &AppRcMsLxIpcControl::testReachabilityFinished);
    part.processLx({{"name", "control"}, {"reason", "ping"}});
    QCOMPARE(sent.count(), 1);
    QCOMPARE(sent.takeFirst().first().value<QVariantHash>(), (QVariantHash{{"name", "control"}, {"reason", "pong"}}));
    part.testIdentity();
    QCOMPARE(sent.takeFirst().first().value<QVariantHash>(),
             (QVariantHash{{"name", "control"}, {"reason", "testIdentity"}}));
    const QList<std::pair<QVariantHash, bool>> identityReplies{
        {{{"reason", "testIdentity"}, {"result", true}}, true},
        {{{"reason", "testIdentity"}}, false},
        {{{"reason", "testIdentity"}, {"result", "true"}}, false}};
    for (const auto& [reply, expected] : identityReplies) {
        part.processLx(reply);
        QCOMPARE(identity.takeFirst().first().toBool(), expected);
    }
    part.processLx({{"reason", "testReachability"}, {"result", true}});
    QCOMPARE(reach.count(), 1);
    QCOMPARE(reach.first().at(0).toBool(), true);
    QCOMPARE(reach.first().at(1).value<AbstractError>().code, 0);
    part.processLx({{"reason", "testReachability"}, {"result", false}, {"error", msErr(6)}});
    QCOMPARE(reach.last().at(1).value<AbstractError>().code, 6);
    QCOMPARE(sent.count(), 0);
}

void TstRcMasterParts::controlReachabilityTesters()
{
    AppRcMsLxIpcControl part(nullptr);
    QSignalSpy sent(&part, &QtAbstractLxIpcPart::sendLx);
    part.testReachability();
    QPointer<QtTcpNetworkReachabilityTester> first = part.reachabilityTester();
    part.testReachability();
    QPointer<QtTcpNetworkReachabilityTester> second = part.reachabilityTester();
    QVERIFY(!first);
    QVERIFY(second);
    QCOMPARE(sent.count(), 2);
    const auto a = sent.at(0).first().value<QVariantHash>();
    const auto b = sent.at(1).first().value<QVariantHash>();
    const QRegularExpression token("^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$");
    for (const auto& m : {a, b}) {
        QCOMPARE(m.value("testMsg").typeId(), QMetaType::QByteArray);
        QVERIFY(token.match(QString::fromLatin1(m.value("testMsg").toByteArray())).hasMatch());
        QVERIFY(m.value("port").toInt() > 0);
    }
    QVERIFY(a.value("testMsg") != b.value("testMsg"));
    QCOMPARE(b.value("port").toInt(), int(second->serverPort()));
    // The first reply, whichever test it answers, ends the running one.
    part.processLx({{"reason", "testReachability"}, {"result", false}});
    QVERIFY(!second);
}

void TstRcMasterParts::serversRefusals_data()
{
    QTest::addColumn<QVariantHash>("request");
    QTest::addColumn<QString>("reason");
    QTest::addColumn<QString>("clientName");
    auto rev = [](QVariantHash more) {
        more.insert("name", "servers");
        more.insert("reason", "requestReverseConnect");
        return more;
    };
    QTest::newRow("no client name") << rev({{"addr", "127.0.0.1"}, {"port", 5}}) << "requestReverseConnect" << "";
    QTest::newRow("no address") << rev({{"clientName", "VLT-C"}, {"port", 5}}) << "requestReverseConnect" << "VLT-C";
    QTest::newRow("port 0") << rev({{"clientName", "VLT-C"}, {"addr", "h"}, {"port", 0}}) << "requestReverseConnect"
                            << "VLT-C";
    QTest::newRow("low 16 bits 0") << rev({{"clientName", "VLT-C"}, {"addr", "h"}, {"port", 65536}})
                                   << "requestReverseConnect" << "VLT-C";
    QTest::newRow("port as text") << rev({{"clientName", "VLT-C"}, {"addr", "h"}, {"port", "5"}})
                                  << "requestReverseConnect" << "VLT-C";
    QTest::newRow("relay without name")
        << QVariantHash{{"name", "servers"}, {"reason", "requestProxyConnect"}, {"port", 5}} << "requestProxyConnect"
        << "";
}

void TstRcMasterParts::serversRefusals()
{
    QFETCH(QVariantHash, request);
    QFETCH(QString, reason);
    QFETCH(QString, clientName);
    AppRcMsLxIpcServersGeneral part(nullptr);
    QSignalSpy sent(&part, &QtAbstractLxIpcPart::sendLx);
    part.processLx(request);
    QCOMPARE(sent.count(), 1);
    const auto answer = sent.first().first().value<QVariantHash>();
    QCOMPARE(answer.value("reason").toString(), reason);
    QCOMPARE(answer.value("clientName").toString(), clientName);
    QCOMPARE(answer.value("result").toBool(), false);
    const AbstractError e = errorFromVariantHash(answer.value("error").toHash());
    QCOMPARE(e.code, 7);
    QCOMPARE(e.category, std::string("GenericError"));
    QCOMPARE(part.pendingConnectionsCount(), 0);
    part.processLx({{"name", "servers"}, {"reason", "reportStatus"}, {"port", 5}});
    QCOMPARE(sent.count(), 1);
}

void TstRcMasterParts::serversConnections()
{
    CoreRig rig;
    QVERIFY(rig.start(m_pki.caCertPath(), "server"));
    QtSslServer* client = rcTlsEndpoint(m_pki, "client", this);
    QtSslServer* relay = rcTlsEndpoint(m_pki, "master", this);
    QVERIFY(client->isListening() && relay->isListening());
    AppRcMsLxIpcServersGeneral part(rig.core);
    QList<QVariantHash> answers;
    connect(&part, &QtAbstractLxIpcPart::sendLx, this, [&answers](const QVariantHash& m) { answers.append(m); });
    QSignalSpy newConnection(&part, &AppRcMsLxIpcServersGeneral::newConnection);

    auto request = [&part](const char* reason, const QString& name, const QString& addr, qint64 port) {
        part.processLx({{"name", "servers"}, {"reason", reason}, {"clientName", name}, {"addr", addr}, {"port", port}});
    };
    // Two at once for one client; the second one's port has bits above 16.
    request("requestReverseConnect", "VLT-CLIENT", "127.0.0.1", client->serverPort());
    request("requestReverseConnect", "VLT-CLIENT", "127.0.0.1", client->serverPort() + 65536);
    // The client's certificate is not for the name the master gave.
    request("requestReverseConnect", "VLT-SOMEONE", "127.0.0.1", client->serverPort());
    // The relay, at the master's own host.
    request("requestProxyConnect", "VLT-CLIENT", "", relay->serverPort());
    QCOMPARE(part.pendingConnectionsCount(), 4);
    QTRY_COMPARE_WITH_TIMEOUT(answers.size(), 4, 15000);
    QCOMPARE(newConnection.count(), 3);
    int reverseOk = 0, relayOk = 0;
    for (const auto& a : answers) {
        if (a.value("clientName") == "VLT-SOMEONE") {
            QCOMPARE(a.value("result").toBool(), false);
            QVERIFY(errorFromVariantHash(a.value("error").toHash()).code != 0);
        } else {
            QCOMPARE(a.value("result").toBool(), true);
            QVERIFY(!a.contains("error"));
            (a.value("reason") == "requestProxyConnect" ? relayOk : reverseOk)++;
        }
    }
    QCOMPARE(reverseOk, 2);
    QCOMPARE(relayOk, 1);
    for (int i = 0; i < 3; ++i) {
        std::unique_ptr<QtSslSocket> s(part.takeReadyConnection());
        QVERIFY(s);
        QVERIFY(s->sslSocket()->isEncrypted());
        // Its own identity went out as the local certificate.
        QCOMPARE(s->sslSocket()->localCertificate().subjectDisplayName(), QString("VLT-SERVER"));
    }
    QVERIFY(!part.takeReadyConnection());
    QCOMPARE(part.pendingConnectionsCount(), 0);
}

void TstRcMasterParts::processorRoutesByRole()
{
    for (bool serverRole : {false, true}) {
        AppRcMasterServerClientLxIpcProcessor processor(serverRole, nullptr);
        QCOMPARE(bool(processor.servers), serverRole);
        QCOMPARE(bool(processor.clients), !serverRole);
        QCOMPARE(processor.partNames(), (QStringList{"identityGen", "control", serverRole ? "servers" : "clients"}));
        QSignalSpy sent(&processor, &QtAbstractLxIpcPart::sendLx);
        // The other role's part and a nameless message go nowhere.
        processor.processLx({{"name", serverRole ? "clients" : "servers"},
                             {"reason", serverRole ? "requestProxyConnect__ResultFromServer" : "requestReverseConnect"},
                             {"clientName", "x"}});
        processor.processLx({{"name", ""}, {"reason", "ping"}});
        QCOMPARE(sent.count(), 0);
        processor.processLx({{"name", "control"}, {"reason", "ping"}});
        QCOMPARE(sent.count(), 1);
        QSignalSpy identity(processor.control.data(), &AppRcMsLxIpcControl::testIdentityFinished);
        processor.processLx({{"name", "control"}, {"reason", "testIdentity"}, {"result", true}});
        processor.processLx({{"name", "control"}, {"reason", "testIdentity"}, {"result", true}});
        QCOMPARE(identity.count(), 2);
    }
}

void TstRcMasterParts::analytics()
{
    auto sink = QSharedPointer<RecordingAnalytics>::create();
    AppRcAnalytics analytics(sink.staticCast<QtAbstractAnalytics>().toWeakRef());
    analytics.connectingFinished(true, AbstractError());
    analytics.connectingFinished(false, AbstractError(12, "GenericError", "src,1", "lost"));
    QCOMPARE(sink->events.size(), 2);
    QCOMPARE(sink->events.at(0).first, QString("remote_control"));
    QCOMPARE(sink->events.at(0).second, (QVariantHash{{"remote_control_event", "connecting_finished"},
                                                      {"is_client", true},
                                                      {"has_error", false}}));
    QCOMPARE(sink->events.at(1).second, (QVariantHash{{"remote_control_event", "connecting_finished"},
                                                      {"is_client", false},
                                                      {"has_error", true},
                                                      {"error_code", 12},
                                                      {"error_category", "GenericError"},
                                                      {"error_source", "src,1"},
                                                      {"error_description", "lost"}}));
    sink.reset();
    analytics.connectingFinished(true, AbstractError());
}

QTEST_MAIN(TstRcMasterParts)
#include "tst_rcmasterparts.moc"
