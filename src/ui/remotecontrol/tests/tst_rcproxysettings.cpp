/*
 * Drives AppRcNetworkProxySettings with in-memory sources and checks the proxy it picks for the
 * server side, proxy(true), and for the client side, proxy(false). A test fills a ProxyRig and
 * then calls make(), because the first evaluation happens while the object is being built. Later
 * changes come in through setValues() or through signals emitted on the fakes. Their effect is
 * read at once from proxy(), from the factory's query counter or from a spy on
 * proxySettingsChanged, so the tests rely on a synchronous reaction.
 */
#include <QtTest>

#include <QNetworkProxyQuery>
#include <QTcpSocket>

#include "app/qt/qtabstractnetworkauthrequestor.h"
#include "app/qt/qtnetworkproxyfactory.h"
#include "appsettings.h"
#include "apprcnetworkproxysettings.h"
#include "apprcsslsocketsnetworkproxymanager.h"
#include "qt/db/qtappsettingsinmemorymanager.h"
#include "qt/network/qtnetworkpasswordskeeperinmemory.h"

// The two remote-control proxies over a fake proxy factory (this machine has
// no proxy): which proxy each side gets, remembered and new credentials, and
// how often the settings are evaluated.
class TstRcProxySettings : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void proxiesOfBothSides_data();
    void proxiesOfBothSides();
    void rememberedCredentialsAreUnderHttps();
    void newCredentialsReachTheMatchingProxy();
    void evaluatesOncePerChangeOfEitherSetting();
    void registeredSocketsAndServersFollow();
};

namespace {

class FakeProxyFactory : public QtNetworkProxyFactory
{
public:
    QList<QNetworkProxy> servers;
    QList<QNetworkProxy> clients;
    int queries = 0;
    // Counts one query for each side asked, so an evaluation of both sides adds 2. Query types
    // other than TcpServer get the client list.
    QList<QNetworkProxy> queryProxy(const QNetworkProxyQuery& query) override
    {
        ++queries;
        return query.queryType() == QNetworkProxyQuery::TcpServer ? servers : clients;
    }
};

// Has nothing pending and ignores requests; answer() emits authRequestFinished directly, as if
// somebody had just entered the credentials.
class ScriptedAuthRequestor : public QtAbstractNetworkAuthRequestor
{
public:
    bool hasPendingRequests() override { return false; }
    QList<QtNetworkAuthScope> pendingRequests() override { return {}; }
    void requestAuth(QtNetworkAuthScope) override {}
    void answer(const QtNetworkAuthScope& scope, const QtNetworkAuthRecord& record)
    {
        emit authRequestFinished(scope, record, false);
    }
};

// The two differ in type, host and port, so a comparison shows which one was picked.
const QNetworkProxy ProxyA(QNetworkProxy::HttpProxy, "proxy-a.test", 3128);
const QNetworkProxy ProxyB(QNetworkProxy::Socks5Proxy, "proxy-b.test", 1080);

QString settingKey(AppSettings::Setting s)
{
    return AppSettings::settingName(s);
}

// Keeps its own references to the sources it hands to make(), so a test can still change lists,
// settings or answers after the settings object exists.
struct ProxyRig
{
    QSharedPointer<FakeProxyFactory> factory = QSharedPointer<FakeProxyFactory>::create();
    QSharedPointer<QtAppSettingsInMemoryManager> settings = QSharedPointer<QtAppSettingsInMemoryManager>::create();
    QSharedPointer<QtNetworkPasswordsKeeperInMemory> passwords =
        QSharedPointer<QtNetworkPasswordsKeeperInMemory>::create();
    QSharedPointer<ScriptedAuthRequestor> requestor = QSharedPointer<ScriptedAuthRequestor>::create();

    // Both flags are negative: "1" switches proxies off and "0" lets them be used. They are stored
    // before make() so that the first evaluation sees them.
    ProxyRig(const QString& dontUse, const QString& dontUseListening)
    {
        settings->setValues({{settingKey(AppSettings::DontUseNetworkProxyForRemoteAccess), dontUse},
                             {settingKey(AppSettings::DontUseNetworkProxyForListeningIncomingRemoteAccessConnections),
                              dontUseListening}});
    }
    std::unique_ptr<AppRcNetworkProxySettings> make()
    {
        return std::make_unique<AppRcNetworkProxySettings>(
            AppRcNetworkProxySettings::Sources{settings, factory, passwords, requestor});
    }
};

} // namespace

void TstRcProxySettings::init()
{
    qRegisterMetaType<QtStringsPairVector>("QtStringsPairVector");
}

void TstRcProxySettings::proxiesOfBothSides_data()
{
    QTest::addColumn<QString>("dontUse");
    QTest::addColumn<QString>("dontUseListening");
    QTest::addColumn<QList<QNetworkProxy>>("servers");
    QTest::addColumn<QList<QNetworkProxy>>("clients");
    QTest::addColumn<QNetworkProxy>("server");
    QTest::addColumn<QNetworkProxy>("client");
    const QNetworkProxy none(QNetworkProxy::NoProxy);
    const QNetworkProxy systemDefault(QNetworkProxy::DefaultProxy);
    // A is not first in the client list, yet it wins because both lists contain it: a shared proxy
    // goes before the order of the client list.
    QTest::newRow("[A] / [B, A]: A for both") << "0" << "0" << QList{ProxyA} << QList{ProxyB, ProxyA} << ProxyA << ProxyA;
    // With nothing in common, each side takes the proxy of its own list.
    QTest::newRow("[A] / [B]: A and B") << "0" << "0" << QList{ProxyA} << QList{ProxyB} << ProxyA << ProxyB;
    // The listening flag takes the proxy away from the server side alone.
    QTest::newRow("defaults: servers direct") << "0" << "1" << QList{ProxyA} << QList{ProxyA} << none << ProxyA;
    // The general flag overrides the listening one: "0" there does not bring the server's proxy
    // back.
    QTest::newRow("remote access without proxies") << "1" << "0" << QList{ProxyA} << QList{ProxyA} << none << none;
    // Dropping both entries leaves the server list empty, which gives NoProxy; the client list
    // shrinks to B, its second entry.
    QTest::newRow("no-proxy entries dropped") << "0" << "0" << QList{none, systemDefault}
                                              << QList{systemDefault, ProxyB} << none << ProxyB;
}

void TstRcProxySettings::proxiesOfBothSides()
{
    QFETCH(QString, dontUse);
    QFETCH(QString, dontUseListening);
    QFETCH(QList<QNetworkProxy>, servers);
    QFETCH(QList<QNetworkProxy>, clients);
    QFETCH(QNetworkProxy, server);
    QFETCH(QNetworkProxy, client);
    ProxyRig rig(dontUse, dontUseListening);
    rig.factory->servers = servers;
    rig.factory->clients = clients;
    const auto settings = rig.make();
    QCOMPARE(settings->proxy(true), server);
    QCOMPARE(settings->proxy(false), client);
}

void TstRcProxySettings::rememberedCredentialsAreUnderHttps()
{
    ProxyRig rig("0", "0");
    rig.factory->servers = {ProxyA};
    rig.factory->clients = {ProxyA};
    // Same host and port under two schemes: the http entry is a decoy, and its user "plain" would
    // show up if the lookup used that scheme.
    rig.passwords->save(QtNetworkAuthScope(true, QUrl("http://proxy-a.test:3128"), {}), {"plain", "wrong"}, true);
    rig.passwords->save(QtNetworkAuthScope(true, QUrl("https://proxy-a.test:3128"), {}), {"joe", "secret"}, true);
    const auto settings = rig.make();
    for (bool serverSide : {true, false}) {
        QCOMPARE(settings->proxy(serverSide).user(), QString("joe"));
        QCOMPARE(settings->proxy(serverSide).password(), QString("secret"));
    }
}

void TstRcProxySettings::newCredentialsReachTheMatchingProxy()
{
    // The two sides have different proxies, so credentials for B may touch the client side alone.
    ProxyRig rig("0", "0");
    rig.factory->servers = {ProxyA};
    rig.factory->clients = {ProxyB};
    const auto settings = rig.make();
    QSignalSpy changed(settings.get(), &AppRcNetworkProxySettings::proxySettingsChanged);
    // Not a proxy scope, and an empty record: ignored.
    rig.requestor->answer(QtNetworkAuthScope(false, QUrl("https://proxy-a.test:3128"), {}), {"x", "y"});
    rig.requestor->answer(QtNetworkAuthScope(true, QUrl("https://proxy-a.test:3128"), {}), {});
    QCOMPARE(changed.count(), 0);
    // This scope carries the scheme socks5 and a realm, and it must still be matched to B.
    rig.requestor->answer(QtNetworkAuthScope(true, QUrl("socks5://proxy-b.test:1080"), "realm"), {"sam", "pw"});
    QCOMPARE(changed.count(), 1);
    // The signal's argument names the side, as in proxy(): false is the client side.
    QCOMPARE(changed.first().first().toBool(), false);
    QCOMPARE(settings->proxy(false).user(), QString("sam"));
    QVERIFY(settings->proxy(true).user().isEmpty());
}

void TstRcProxySettings::evaluatesOncePerChangeOfEitherSetting()
{
    ProxyRig rig("0", "1");
    rig.factory->clients = {ProxyA};
    const auto settings = rig.make();
    // One query per side, even though the listening flag is "1" and the server side goes direct.
    QCOMPARE(rig.factory->queries, 2);
    QSignalSpy changed(settings.get(), &AppRcNetworkProxySettings::proxySettingsChanged);

    // Neither key concerns the proxies, so the counter stays at 2.
    rig.settings->setValues({{settingKey(AppSettings::EnableRemoteAccess), "1"}, {"SomethingElse", "2"}});
    QCOMPARE(rig.factory->queries, 2);
    // Two relevant keys in one call lead to a single evaluation: 2 + 2 = 4 queries, not 6.
    rig.settings->setValues(
        {{settingKey(AppSettings::DontUseNetworkProxyForListeningIncomingRemoteAccessConnections), "0"},
         {settingKey(AppSettings::DontUseNetworkProxyForRemoteAccess), "0"}});
    QCOMPARE(rig.factory->queries, 4);
    QCOMPARE(changed.count(), 0); // the server list is empty: nothing changed
    rig.settings->setValues({{settingKey(AppSettings::DontUseNetworkProxyForRemoteAccess), "1"}});
    QCOMPARE(rig.factory->queries, 4); // proxies off: the factory is not asked
    QCOMPARE(changed.count(), 1);
    QCOMPARE(changed.first().first().toBool(), false);
    QCOMPARE(settings->proxy(false).type(), QNetworkProxy::NoProxy);
    // The client side returns from NoProxy to ProxyA, which is the second change. The factory's
    // signal that follows finds the same lists and must not report a third.
    rig.settings->setValues({{settingKey(AppSettings::DontUseNetworkProxyForRemoteAccess), "0"}});
    emit rig.factory->proxySettingsChanged();
    QCOMPARE(changed.count(), 2);
}

void TstRcProxySettings::registeredSocketsAndServersFollow()
{
    ProxyRig rig("0", "0");
    rig.factory->servers = {ProxyA};
    rig.factory->clients = {ProxyB};
    // The manager takes a shared pointer, so ownership moves over from the unique one.
    auto settings = QSharedPointer<AppRcNetworkProxySettings>(rig.make().release());
    AppRcSslSocketsNetworkProxyManager manager(nullptr, settings);
    QTcpSocket socket;
    // Deleted while still registered and not taken out by hand: the update after the proxy change
    // must pass over it and still reach the other socket.
    auto* gone = new QTcpSocket;
    manager.addSocket(gone);
    manager.addSocket(&socket);
    delete gone;
    QCOMPARE(socket.proxy(), ProxyB);
    // Changing the list has no effect by itself; the signal makes the settings ask the factory
    // again.
    rig.factory->clients = {ProxyA};
    emit rig.factory->proxySettingsChanged();
    QCOMPARE(socket.proxy(), ProxyA);
}

QTEST_MAIN(TstRcProxySettings)
#include "tst_rcproxysettings.moc"
