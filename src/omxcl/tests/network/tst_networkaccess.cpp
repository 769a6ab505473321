#include "abstractdownloadmoduleentry.h"
#include "inet/qt/download/abstractdownload.h"
#include "inet/qt/download/abstractdownloadmodule.h"
#include "inet/qt/download/abstractdownloadsmodulesprovider.h"
#include "knownsslhostskeepercontract.h"
#include "networkaccesschiefcontract.h"
#include "networkcorefixture.h"
#include "passwordskeepercontract.h"
#include "qt/network/networkproxyauthscopeurl.h"
#include "qt/network/qtcompositetwowaynetworkauthrequestor.h"
#include "qt/network/qtdefaultroutereader.h"
#include "qt/network/qtlocalnetworkaddress.h"
#include "qt/network/qtnetworkinformation.h"
#include "qt/network/qtnetworkonlinestatemonitor.h"
#include "qt/network/qtnetworkpasswordskeeperinmemory.h"
#include "qt/network/qtnetworksharedproxyfactory.h"
#include "qt/network/qttcpnetworkreachabilitytester.h"
#include "testdbusservice.h"
#include "testlogcapture.h"
#include "wwwtestserver.h"
#include "testrequiredtools.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QScopeGuard>
#include <QLibrary>
#include <QNetworkCookie>
#include <QNetworkInformation>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <atomic>

#include <sched.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

using Proxies = QList<QNetworkProxy>;

// The four differ in type, host and port, so a compared list shows both which proxies were picked
// and in what order. No test sends a request through them; the names need not resolve.
const QNetworkProxy HttpP(QNetworkProxy::HttpCachingProxy, "http.proxy", 3128);
const QNetworkProxy HttpsP(QNetworkProxy::HttpProxy, "https.proxy", 3129);
const QNetworkProxy FtpP(QNetworkProxy::FtpCachingProxy, "ftp.proxy", 2121);
const QNetworkProxy SocksP(QNetworkProxy::Socks5Proxy, "socks.proxy", 1080);

// Returns the reply whether or not it finished: after ten seconds without an end the caller gets a
// running reply, so callers check the error or the body. The caller owns the reply and must delete
// it.
QNetworkReply* getAndWait(QNetworkAccessManager* manager, const QUrl& url)
{
    QNetworkReply* reply = manager->get(QNetworkRequest(url));
    QSignalSpy finished(reply, &QNetworkReply::finished);
    // A reply that is already finished would not signal again, and the wait would then last its
    // full ten seconds.
    if (!reply->isFinished())
        finished.wait(10000);
    return reply;
}

// Plays both a protected site (authorization, WWW-Authenticate, 401) and a protected proxy
// (proxy-authorization, Proxy-Authenticate, 407). The whole header value must match: for "px:pw"
// that is "Basic cHg6cHc=". Callers give the request header's name in lower case, the form in
// which it is looked up here.
WwwTestServer::Response basicProtected(const WwwTestServer::Request& r, const QByteArray& header,
                                       const QByteArray& challenge, int status, const QByteArray& credentials)
{
    WwwTestServer::Response resp;
    if (r.headers.value(header) != "Basic " + credentials.toBase64()) {
        resp.status = status;
        // The realm becomes part of the scope the user is asked about;
        // basicAuthenticationThroughTheChief compares it literally with "vault".
        resp.headers = {{challenge, "Basic realm=\"vault\""}};
        resp.body = "locked";
        return resp;
    }
    resp.body = "open";
    return resp;
}

// Reads the database together with its side files, because SQLite may keep freshly written pages
// there and a search of the main file alone could miss clear text. A file that does not exist adds
// nothing.
QByteArray fileBytes(const QString& path)
{
    QByteArray all;
    for (const QString& p : {path, path + "-wal", path + "-journal"}) {
        QFile f(p);
        if (f.open(QIODevice::ReadOnly))
            all += f.readAll();
    }
    return all;
}

// Starts the download and runs the event loop until it reports running(false), or for 20 seconds
// at most. True says just that the run ended, not that it succeeded; callers look at info() for
// that.
bool waitForRunEnd(AbstractDownload* d)
{
    bool ended = false;
    // Connected before the start command, so a run that ends inside doCommand is noticed too. The
    // flag latches: a later running(true) does not take the end back.
    auto c = QObject::connect(d, &AbstractDownload::running, [&](bool running) { ended = ended || !running; });
    d->doCommand(AdcStart);
    QElapsedTimer t;
    t.start();
    while (!ended && t.elapsed() < 20000)
        QTest::qWait(5);
    // The lambda refers to a local variable while the download lives on after the return, so the
    // connection has to go first.
    QObject::disconnect(c);
    return ended;
}

// The web module library from the build's program folder, through its entry.
class WebModuleLoader
{
public:
    // Names the library without loading it. With VLT_BIN_DIR unset the path becomes
    // "/libdownloadsweb.so", and a failure to load shows up in create().
    WebModuleLoader() : m_library(qEnvironmentVariable("VLT_BIN_DIR") + "/libdownloadsweb.so") {}

    // Goes from library to entry function to provider to module, and gives null as soon as the
    // library, the entry or the provider is lacking. Callers verify the pointer before use and
    // print error() with the failure.
    std::unique_ptr<AbstractDownloadModule> create()
    {
        if (!m_library.load())
            return nullptr;
        using Entry = AbstractDownloadModuleEntry* (*)(int);
        // resolve() gives an untyped function pointer, or null for a missing symbol. The compiler
        // cannot check the cast, so Entry has to match the signature the library exports.
        auto entry = reinterpret_cast<Entry>(m_library.resolve("downloadsModuleEntry"));
        AbstractDownloadsModulesProvider* provider = entry ? entry(53) : nullptr;
        return provider ? provider->createModule("downloadsweb", QByteArray(), nullptr) : nullptr;
    }
    QString error() const { return m_library.errorString(); }

private:
    QLibrary m_library;
};

// A download of the module wired as the module choice tools wire it.
std::unique_ptr<AbstractDownload> wiredDownload(AbstractDownloadModule* module, NetworkCoreFixture& core, qint64 id,
                                                const QUrl& url)
{
    auto d = module->createDownload(id, nullptr);
    // Both connections are direct because the slots answer through an argument, a QAuthenticator
    // or a bool, which the emitter reads as soon as the signal returns. A queued slot would answer
    // too late.
    QObject::connect(d.get(), &AbstractNetworkConsumer::authenticationRequired, core.auth.data(),
                     &QtNetworkAuthManager::onAuthenticationRequired2, Qt::DirectConnection);
    QObject::connect(d.get(), &AbstractNetworkConsumer::sslAcceptUnknownHostRequired, core.sslErrors.data(),
                     &QtNetworkSslErrorsManager::onSslAcceptUnknownHostRequired, Qt::DirectConnection);
    AbstractDownloadPersistentInfo info;
    // The address is all a test download needs here; the tests later read the received body from
    // info().destination.data.
    info.source.url = url;
    d->setInfo(info);
    return d;
}

void writeRoutes(const QString& root, const QByteArray& v4, const QByteArray& v6)
{
    QDir().mkpath(root + "/net");
    QFile f4(root + "/net/route");
    f4.open(QIODevice::WriteOnly);
    // The IPv4 table starts with a line of column titles, which readers skip; the IPv6 table has
    // none, so v6 is written as it is.
    f4.write("Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT\n" + v4);
    QFile f6(root + "/net/ipv6_route");
    f6.open(QIODevice::WriteOnly);
    f6.write(v6);
}

// The machine's own answer, read apart from the reader under test: a usable
// default route over an interface other than loopback, IPv4 or IPv6.
bool realTablesHaveDefaultRoute()
{
    QFile v4("/proc/net/route");
    if (v4.open(QIODevice::ReadOnly)) {
        // The first line holds the column titles, hence mid(1).
        for (const QByteArray& line : v4.readAll().split('\n').mid(1)) {
            const QList<QByteArray> f = line.simplified().split(' ');
            // value() gives an empty field for a short line, so the flags can be read before the
            // size check below. They are hexadecimal: bit 0x1 means the route is up, 0x200 that it
            // rejects traffic. Flags 0003 pass, since 3 & 0x1 is 1 and 3 & 0x200 is 0; 0002 fails
            // as not up.
            const uint flags = f.value(3).toUInt(nullptr, 16);
            if (f.size() >= 8 && f[0] != "lo" && f[1] == "00000000" && f[7] == "00000000" && (flags & 0x1)
                && !(flags & 0x200))
                return true;
        }
    }
    QFile v6("/proc/net/ipv6_route");
    if (v6.open(QIODevice::ReadOnly)) {
        for (const QByteArray& line : v6.readAll().split('\n')) {
            const QList<QByteArray> f = line.simplified().split(' ');
            // In the IPv6 table the flags are the ninth field and the interface the tenth. A
            // default route has 32 zeros as destination and prefix length 00. Flags 00450003 pass;
            // loopback's 00200200 has the reject bit set.
            const uint flags = f.value(8).toUInt(nullptr, 16);
            if (f.size() >= 10 && f[9] != "lo" && f[0] == QByteArray(32, '0') && f[1] == "00" && (flags & 0x1)
                && !(flags & 0x200))
                return true;
        }
    }
    return false;
}

// The same text serves as the bus name and as the interface that carries the Connectivity
// property, so it is passed in both roles below.
const char* const NmService = "org.freedesktop.NetworkManager";
const char* const NmPath = "/org/freedesktop/NetworkManager";

} // namespace

// Qt Test finds the private slots through the meta-object and runs them in the declared order,
// initTestCase first; a slot named with _data supplies the rows for the one without it. Tests
// build their own objects and share no network state, apart from what is process-wide in Qt, such
// as QNetworkInformation's backend and the environment.
class TstNetworkAccess : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();

    void proxiesByProtocol_data();
    void proxiesByProtocol();
    void proxyFactoriesSignalOnRealChangesOnly();
    void proxyQueriesRaceSettingChanges();
    void systemAnswersAreKeptPerQuery();

    void chiefKeepsItsContract();
    void chiefSharesManagersPerServer();
    void chiefProxiesReachManagersAndCarryCredentials();
    void managersShareCookiesAndOneDiskCache();

    void passwordsKeepersKeepTheContractAndSurviveARestart();
    void storedRowsThatDoNotReadBackAreSkipped();
    void basicAuthenticationThroughTheChief();
    void storedPasswordsAreHandedOutSparingly();
    void proxyPasswordIsFoundForTheNextDownload();
    void compositeAsksOnceAndAnswersEveryRequestor();

    void sslErrorsBecomeOneQuestionPerCertificate_data();
    void sslErrorsBecomeOneQuestionPerCertificate();
    void selfSignedHttpsThroughTheChief();
    void certificateTrustIsBoundToTheHostItWasGivenFor();
    void unsolicitedTlsAnswersStoreNothing();
    void knownHostsKeeperInSql();

    void webModuleAsksAboutAnUnknownHostOnce();
    void webModuleProxyPasswordIsFoundByTheChief();
    void webModuleAsksAgainOnceTheSiteLoginIsRemoved();

    void onlineStateFollowsNetworkManager();
    void onlineStateFallsBackToDefaultRoutes_data();
    void onlineStateFallsBackToDefaultRoutes();
    void onlineStateOnTheRealProcWithoutABus();
    void onlineStateFollowsRouteChangesWithoutPolling();
    void localAddresses_data();
    void localAddresses();
    void networkInformationReportsUnknownType();
    void reachabilityTesterWantsTheTokenEchoed();

private:
    // Removed with everything in it when the test object goes. Fixtures are locals of the tests,
    // so their databases are closed by then.
    QTemporaryDir m_dir;
    int m_folders = 0;
    // Counts up before use, so the first folder is "1" and no two calls give the same path. It
    // names the folder without creating it; a test that wants a restart must keep the returned
    // path.
    QString freshFolder() { return m_dir.filePath(QString::number(++m_folders)); }
};

// Registers the signals' argument types before the first test, so that spies can record them,
// value<T>() can read them back and queued connections can carry them between threads.
void TstNetworkAccess::initTestCase()
{
    qRegisterMetaType<QtNetworkAuthScope>();
    qRegisterMetaType<QtNetworkAuthRecord>();
    qRegisterMetaType<QtSslHost>();
    qRegisterMetaType<QList<QSslError::SslError>>();
    qRegisterMetaType<QList<QSslError>>();
}

// Each row gives the configured proxies, a query and the exact answer in order of preference. The
// full set is listed as https, socks, ftp, http on purpose: an answer that merely kept the
// configured order would fail.
void TstNetworkAccess::proxiesByProtocol_data()
{
    QTest::addColumn<Proxies>("configured");
    QTest::addColumn<int>("queryType");
    QTest::addColumn<QString>("protocol");
    QTest::addColumn<Proxies>("expected");
    // The column is an int, so the query types are stored as ints and cast back in the test.
    const int url = QNetworkProxyQuery::UrlRequest, server = QNetworkProxyQuery::TcpServer;
    const int tcp = QNetworkProxyQuery::TcpSocket;
    const Proxies all{HttpsP, SocksP, FtpP, HttpP};
    // The protocol's own proxy comes first, then socks, then the https proxy as the last resort;
    // the ftp proxy is left out, as it serves ftp alone.
    QTest::newRow("http prefers the http proxy") << all << url << "http" << Proxies{HttpP, SocksP, HttpsP};
    QTest::newRow("upper-case HTTP") << all << url << "HTTP" << Proxies{HttpP, SocksP, HttpsP};
    QTest::newRow("ftp prefers the ftp proxy") << all << url << "ftp" << Proxies{FtpP, SocksP, HttpsP};
    QTest::newRow("https: socks, then https proxy") << all << url << "https" << Proxies{SocksP, HttpsP};
    QTest::newRow("plain tcp, empty tag") << all << tcp << "" << Proxies{SocksP, HttpsP};
    // Listening for incoming connections is something socks can do and the HTTP and FTP proxies
    // cannot, so the others drop out even though the tag says http.
    QTest::newRow("a server only through socks") << all << server << "http" << Proxies{SocksP};
    for (const char* tag : {"http", "ftp", "https"})
        QTest::newRow(qPrintable(QString("only socks, ") + tag)) << Proxies{SocksP} << url << tag << Proxies{SocksP};
    QTest::newRow("only socks, server") << Proxies{SocksP} << server << "" << Proxies{SocksP};
    // The configured proxy cannot serve a listening socket, and the answer is then one default
    // QNetworkProxy rather than an empty list. The same holds with nothing configured at all.
    QTest::newRow("only https, server") << Proxies{HttpsP} << server << "" << Proxies{QNetworkProxy()};
    QTest::newRow("only https, HTTP") << Proxies{HttpsP} << url << "HTTP" << Proxies{HttpsP};
    QTest::newRow("nothing configured") << Proxies{} << url << "http" << Proxies{QNetworkProxy()};
}

// Puts one query to the factory itself, to a provider in custom mode and to the wrapper a manager
// owns. All three must give the same list, since the outer two merely pass the question on.
void TstNetworkAccess::proxiesByProtocol()
{
    QFETCH(Proxies, configured);
    QFETCH(int, queryType);
    QFETCH(QString, protocol);
    QFETCH(Proxies, expected);
    auto byProtocol = QSharedPointer<QtNetworkProxyByProtocol>::create();
    byProtocol->setProxies(configured);
    QNetworkProxyQuery query;
    query.setQueryType(QNetworkProxyQuery::QueryType(queryType));
    query.setProtocolTag(protocol);
    QCOMPARE(byProtocol->queryProxy(query), expected);

    // The provider in custom mode passes the answer on, also the single default proxy;
    // each manager's wrapper asks the one shared factory.
    QtNetworkProxyProvider provider;
    provider.setCustomProxyFactory(byProtocol);
    provider.setMode(QtNetworkProxyProvider::CustomProxy);
    QCOMPARE(provider.queryProxy(query), expected);
    QtNetworkSharedProxyFactory wrapper(byProtocol);
    QCOMPARE(wrapper.queryProxy(query), expected);
}

// The counts add up over the whole test: 1 for the mode, 2 for the factory, 3 for a change inside
// the factory, 4 for leaving custom mode, 5 for system mode. Repeating a value that is already set
// must not move them, because a signal makes listeners apply the settings again.
void TstNetworkAccess::proxyFactoriesSignalOnRealChangesOnly()
{
    auto byProtocol = QSharedPointer<QtNetworkProxyByProtocol>::create();
    QSignalSpy custom(byProtocol.data(), &QtNetworkProxyFactory::proxySettingsChanged);
    byProtocol->setProxies({HttpP});
    byProtocol->setProxies({HttpP});
    QCOMPARE(custom.size(), 1);

    QtNetworkProxyProvider provider;
    QSignalSpy changed(&provider, &QtNetworkProxyFactory::proxySettingsChanged);
    const QNetworkProxyQuery query(QUrl("http://x.example/"));
    // A fresh provider answers NoProxy explicitly. That is not the same as a default
    // QNetworkProxy, which would let Qt fall back to the application's proxy.
    QCOMPARE(provider.queryProxy(query), Proxies{QNetworkProxy(QNetworkProxy::NoProxy)});
    provider.setMode(QtNetworkProxyProvider::CustomProxy);
    QCOMPARE(changed.size(), 1);
    QCOMPARE(provider.queryProxy(query), Proxies{QNetworkProxy(QNetworkProxy::NoProxy)});  // no factory yet
    provider.setMode(QtNetworkProxyProvider::CustomProxy);
    QCOMPARE(changed.size(), 1);
    provider.setCustomProxyFactory(byProtocol);
    QCOMPARE(changed.size(), 2);
    provider.setCustomProxyFactory(byProtocol);
    QCOMPARE(changed.size(), 2);
    QCOMPARE(provider.queryProxy(query), Proxies{HttpP});
    // The provider relays a change made inside its custom factory, while custom mode is on.
    byProtocol->setProxies({SocksP});
    QCOMPARE(changed.size(), 3);

    provider.setMode(QtNetworkProxyProvider::NoProxy);
    QCOMPARE(changed.size(), 4);
    byProtocol->setProxies({HttpsP});
    QCOMPARE(changed.size(), 4);  // the custom factory does not concern mode 0
    QCOMPARE(provider.queryProxy(query), Proxies{QNetworkProxy(QNetworkProxy::NoProxy)});
    // Dropping the factory outside custom mode changes no answer, so it is silent, but it must
    // also end the connection to the old factory.
    provider.setCustomProxyFactory({});
    QCOMPARE(changed.size(), 4);
    // This switch is the fifth signal. The setProxies() below comes from a factory the provider no
    // longer holds and must not add a sixth.
    provider.setMode(QtNetworkProxyProvider::SystemProxy);
    QCOMPARE(provider.queryProxy(query).isEmpty(), false);
    byProtocol->setProxies({HttpP});
    QCOMPARE(changed.size(), 5);  // the old factory is cut off
}

// The system's answers are kept by query type, scheme, host and port: each
// query, asked in turn with the others, gets the system's own answer for it.
void TstNetworkAccess::systemAnswersAreKeptPerQuery()
{
    // The two variables are process-wide, so they are put back by a guard, which also runs when a
    // failing check returns early.
    const QByteArray oldProxy = qgetenv("http_proxy");
    const QByteArray oldNoProxy = qgetenv("no_proxy");
    const auto restore = qScopeGuard([&] {
        qputenv("http_proxy", oldProxy);
        qputenv("no_proxy", oldNoProxy);
    });
    qputenv("http_proxy", "http://proxy.example:3128");
    qputenv("no_proxy", "direct.example");
    QList<QNetworkProxyQuery> queries;
    // Five addresses times three query types make 15 queries. The addresses vary port, scheme and
    // host in turn, for instance port 80 against 8080 on the same host, so a key that left out one
    // of these could mix up two answers.
    for (const char* url : {"http://a.example/", "http://a.example:8080/", "https://a.example/",
                            "http://direct.example/", "ftp://a.example/"}) {
        for (const auto type : {QNetworkProxyQuery::UrlRequest, QNetworkProxyQuery::TcpSocket,
                                QNetworkProxyQuery::TcpServer}) {
            QNetworkProxyQuery query{QUrl(QString::fromLatin1(url))};
            query.setQueryType(type);
            queries.append(query);
        }
    }
    QtNetworkProxyProvider provider;
    provider.setMode(QtNetworkProxyProvider::SystemProxy);
    // The first round meets each query for the first time, the second asks for what was kept. An
    // answer kept under too coarse a key would show up as another query's answer.
    for (int round = 0; round < 2; ++round) {
        for (const QNetworkProxyQuery& query : std::as_const(queries)) {
            // The expected answer is taken from Qt at the moment of the check, so the test does
            // not depend on how this machine's system settings read the variables.
            QList<QNetworkProxy> expected = QNetworkProxyFactory::systemProxyForQuery(query);
            // The provider never passes on an empty list; an empty system answer becomes one
            // NoProxy entry.
            if (expected.isEmpty())
                expected.append(QNetworkProxy(QNetworkProxy::NoProxy));
            QCOMPARE(provider.queryProxy(query), expected);
        }
    }
}

// One thread keeps asking while this one changes proxies, factory and mode. Which answer comes is
// a matter of timing, so just one rule is checked: no answer is ever empty, even between two
// settings.
void TstNetworkAccess::proxyQueriesRaceSettingChanges()
{
    auto byProtocol = QSharedPointer<QtNetworkProxyByProtocol>::create();
    auto provider = QSharedPointer<QtNetworkProxyProvider>::create();
    provider->setMode(QtNetworkProxyProvider::CustomProxy);
    std::atomic<bool> stop{false};
    std::atomic<int> odd{0};
    QThread* asker = QThread::create([&] {
        const QNetworkProxyQuery query(QUrl("http://x.example/"));
        while (!stop) {
            // A new wrapper for each question, over the one shared provider, as each manager would
            // have its own.
            const Proxies answer = QtNetworkSharedProxyFactory(provider).queryProxy(query);
            if (answer.isEmpty())
                ++odd;
        }
    });
    asker->start();
    // The divisors 2, 3 and 4 give a pattern that repeats every 12 steps and meets the awkward
    // mixes: step 3 is custom mode with no factory, step 4 is a factory present with the proxy
    // switched off, and step 8 does the same again.
    for (int i = 0; i < 3000; ++i) {
        byProtocol->setProxies(i % 2 ? Proxies{HttpP, SocksP} : Proxies{FtpP});
        provider->setCustomProxyFactory(i % 3 ? byProtocol : QSharedPointer<QtNetworkProxyByProtocol>());
        provider->setMode(i % 4 ? QtNetworkProxyProvider::CustomProxy : QtNetworkProxyProvider::NoProxy);
    }
    // The thread's lambda refers to locals of this function, so it is told to stop and waited for
    // before the counter is read and before the locals go.
    stop = true;
    asker->wait();
    delete asker;
    QCOMPARE(odd.load(), 0);
}

// The contract check builds its own chiefs through the given function and returns a text; an empty
// text means that it found nothing broken.
void TstNetworkAccess::chiefKeepsItsContract()
{
    QCOMPARE(checkNetworkAccessChiefContract([] { return std::make_unique<NetworkAccessChief>(); }), QString());
}

// A manager takes up to six requests for one server, and the chief hands out the first manager
// with room. The count is kept per manager and server, so a manager that is full for one server
// still serves others. Each acquire is meant to be paired with a release for the same server.
void TstNetworkAccess::chiefSharesManagersPerServer()
{
    NetworkAccessChief chief;
    // Two spellings of one server: https without a port means 443. They alternate below and must
    // fill the same count.
    const QUrl https("https://files.example/a"), https443("https://files.example:443/b");
    QList<QSharedPointer<QNetworkAccessManager>> got;
    for (int i = 0; i < 6; ++i)
        got << chief.acquireNetworkAccessManager(i % 2 ? https : https443);
    const auto first = got.first();
    for (const auto& m : got)
        QCOMPARE(m, first);
    // The seventh request finds the first manager full, so a second one is made; the counts become
    // 6 and 1.
    const auto second = chief.acquireNetworkAccessManager(https);
    QVERIFY(second && second != first);
    QCOMPARE(chief.requestsPerServer(https), (QList<int>{6, 1}));
    QCOMPARE(chief.acquireNetworkAccessManager(QUrl("https://other.example/")), first);
    QCOMPARE(chief.acquireNetworkAccessManager(QUrl("http://files.example/")), first);  // port 80

    // Releases never go below 0, nor count for a server the manager never served.
    chief.releaseNetworkAccessManager(second, QUrl("https://never.example/"));
    chief.releaseNetworkAccessManager(second, https);
    chief.releaseNetworkAccessManager(second, https);
    QCOMPARE(chief.requestsPerServer(https), (QList<int>{6, 0}));
    // A manager the chief did not hand out is ignored, so its release cannot free a place of
    // another.
    chief.releaseNetworkAccessManager(QSharedPointer<QNetworkAccessManager>::create(), https);
    QCOMPARE(chief.requestsPerServer(https), (QList<int>{6, 0}));

    // Both full: one release on the first makes it the next one again.
    for (int i = 0; i < 6; ++i)
        QCOMPARE(chief.acquireNetworkAccessManager(https), second);
    // Released under the spelling with the port, acquired below under the one without: both lead
    // to the same count, which goes from 6 to 5 and back to 6.
    chief.releaseNetworkAccessManager(first, https443);
    QCOMPARE(chief.acquireNetworkAccessManager(https), first);
    QCOMPARE(chief.requestsPerServer(https), (QList<int>{6, 6}));
    // Host names are lower-cased and a known scheme fills in its port, 21 for ftp. A scheme
    // without a known port gives -1 instead of a guess.
    QCOMPARE(NetworkAccessChief::serverFromUrl(QUrl("ftp://F.Example/x")), QtHostAndPort("f.example", 21));
    QCOMPARE(NetworkAccessChief::serverFromUrl(QUrl("sftp://h/x")), QtHostAndPort("h", -1));
}

// Follows one manager, acquired before any proxy was set, through each change of the chief's proxy
// settings. It must get them all, because requests keep running on managers already handed out.
// The signal counts add up to 6 over the test.
void TstNetworkAccess::chiefProxiesReachManagersAndCarryCredentials()
{
    NetworkAccessChief chief;
    QSignalSpy changed(&chief, &AbstractNetworkAccessChief::proxySettingsChanged);
    const auto before = chief.acquireNetworkAccessManager(QUrl("http://a.example/"));
    auto byProtocol = QSharedPointer<QtNetworkProxyByProtocol>::create();
    // The second proxy has no host; below it must come through without credentials even though
    // some are stored for such an address.
    byProtocol->setProxies({HttpsP, QNetworkProxy(QNetworkProxy::HttpCachingProxy, "", 8080)});
    chief.setProxyFactory(byProtocol);
    QCOMPARE(changed.size(), 1);
    chief.setProxyFactory(byProtocol);
    QCOMPARE(changed.size(), 1);
    // QNetworkAccessManager owns the factory it is given, so it holds a wrapper of its own around
    // the shared one. Hence the answers are compared and not the pointers.
    QVERIFY(before->proxyFactory());
    const QNetworkProxyQuery query(QUrl("http://a.example/"));
    QCOMPARE(before->proxyFactory()->queryProxy(query), byProtocol->queryProxy(query));
    byProtocol->setProxies({HttpsP});
    QCOMPARE(changed.size(), 2);  // the factory's change is the chief's

    // Credentials: the HTTPS proxy's scope is https://host:port, any realm; the
    // proxy without a host gets none; without a keeper the list stays as it is.
    QCOMPARE(chief.proxies(query, true), Proxies{HttpsP});
    auto keeper = QSharedPointer<QtNetworkPasswordsKeeperInMemory>::create();
    chief.setPasswordsKeeper(keeper);
    // Saved under the realm "gate", while a proxy list knows no realm: the lookup has to accept
    // any realm for that address.
    keeper->save(QtNetworkAuthScope(true, QUrl("https://https.proxy:3129"), "gate"), {"pu", "pp"}, false);
    // Saved on purpose for the address without a host. An empty user below then shows that such a
    // proxy is skipped, not that nothing was stored.
    keeper->save(QtNetworkAuthScope(true, QUrl("http://:8080"), ""), {"nohost", "x"}, false);
    byProtocol->setProxies({QNetworkProxy(QNetworkProxy::HttpCachingProxy, "", 8080), HttpsP});
    const Proxies withCredentials = chief.proxies(query, true);
    QCOMPARE(withCredentials.size(), 2);
    QVERIFY(withCredentials[0].user().isEmpty());
    QCOMPARE(withCredentials[1].user(), QStringLiteral("pu"));
    QCOMPARE(withCredentials[1].password(), QStringLiteral("pp"));
    // The credentials go into the returned copies only; asked without them, the same list is still
    // bare.
    QVERIFY(chief.proxies(query, false)[1].user().isEmpty());
    QCOMPARE(networkProxyAuthScopeUrl(HttpsP), QUrl("https://https.proxy:3129"));
    QCOMPARE(networkProxyAuthScopeUrl(HttpP), QUrl("http://http.proxy:3128"));
    QCOMPARE(networkProxyAuthScopeUrl(SocksP), QUrl("socks5://socks.proxy:1080"));

    // An explicit proxy replaces the factory on every manager, once.
    QCOMPARE(changed.size(), 3);
    chief.setProxy(SocksP);
    QCOMPARE(changed.size(), 4);
    QCOMPARE(before->proxy(), SocksP);
    QVERIFY(!chief.proxyFactory());
    QCOMPARE(chief.proxies(query, false), Proxies{SocksP});
    chief.setProxyFactory(byProtocol);
    chief.setProxy(SocksP);  // equal to the stored one: the factory stays
    QCOMPARE(changed.size(), 5);
    QCOMPARE(chief.proxyFactory(), byProtocol);
    // Clearing the factory does not bring SocksP back: the managers lose their wrapper and the
    // answer is a single default proxy.
    chief.setProxyFactory({});
    QCOMPARE(changed.size(), 6);
    QVERIFY(!before->proxyFactory());
    QCOMPARE(chief.proxies(query, true), Proxies{QNetworkProxy()});
}

// Two managers of one chief must act as one browser would: one set of cookies and one disk cache.
// The server's request count tells whether an answer came from the network or from the cache.
void TstNetworkAccess::managersShareCookiesAndOneDiskCache()
{
    NetworkCoreFixture core(freshFolder());
    core.provider->setMode(QtNetworkProxyProvider::NoProxy);
    WwwTestServer server;
    // The body repeats the cookie header it received, so a reply shows which cookies were sent.
    // The hour of max-age lets the cache answer a second request without asking the server.
    server.route("/c", [](const WwwTestServer::Request& r) {
        WwwTestServer::Response resp;
        resp.headers = {{"Cache-Control", "max-age=3600"},
                        {"Last-Modified", "Mon, 01 Jan 2024 00:00:00 GMT"},
                        {"Set-Cookie", "session=s1; Path=/"}};
        resp.body = "cached body " + r.headers.value("cookie");
        return resp;
    });
    const QUrl url(QString::fromLatin1(server.url("/c")));
    // Seven acquisitions for one server: six fill the first manager, the seventh brings the
    // second.
    QList<QSharedPointer<QNetworkAccessManager>> managers;
    for (int i = 0; i < 7; ++i)
        managers << core.chief->acquireNetworkAccessManager(url);
    const auto first = managers.first(), second = managers.last();
    QVERIFY(first != second);

    std::unique_ptr<QNetworkReply> a(getAndWait(first.data(), url));
    QCOMPARE(a->error(), QNetworkReply::NoError);
    QCOMPARE(a->readAll(), QByteArray("cached body "));
    // Asked through the other manager, yet served from the cache: the body still shows no cookie,
    // although one is set by now, and the server has seen a single request.
    std::unique_ptr<QNetworkReply> b(getAndWait(second.data(), url));
    QCOMPARE(b->readAll(), QByteArray("cached body "));
    QVERIFY(b->attribute(QNetworkRequest::SourceIsFromCacheAttribute).toBool());
    QCOMPARE(server.requests().size(), 1);
    QVERIFY(second->cache()->cacheSize() > 0);
    QCOMPARE(second->cache()->cacheSize(), core.cache->cacheSize());
    // The limit is 3 MiB: 3 * 1024 * 1024 = 3145728 bytes.
    QVERIFY(core.cache->cacheSize() <= 3145728);

    // The cookie the first manager took is sent by the second.
    QNetworkRequest fresh(QUrl(QString::fromLatin1(server.url("/c?2"))));
    std::unique_ptr<QNetworkReply> c(second->get(fresh));
    QSignalSpy done(c.get(), &QNetworkReply::finished);
    QVERIFY(done.wait(10000));
    QCOMPARE(c->readAll(), QByteArray("cached body session=s1"));

    // clear() through one wrapper empties the cache for every manager; a
    // manager gone takes only its wrapper with it.
    first->cache()->clear();
    QCOMPARE(core.cache->cacheSize(), 0);
    QVERIFY(!second->cache()->metaData(url).isValid());
    managers.clear();
    a.reset();
    // With the cache emptied this goes to the network again. The server has then seen /c, /c?2 and
    // /c once more, three requests, and the answer is back in the shared cache.
    std::unique_ptr<QNetworkReply> d(getAndWait(second.data(), url));
    QCOMPARE(d->error(), QNetworkReply::NoError);
    QCOMPARE(server.requests().size(), 3);
    QVERIFY(core.cache->metaData(url).isValid());
}

// Runs one contract over the keeper in memory and the one in SQL, then shows what outlives a
// restart: records saved with the last argument true, and nothing else.
void TstNetworkAccess::passwordsKeepersKeepTheContractAndSurviveARestart()
{
    QtNetworkPasswordsKeeperInMemory memory;
    QCOMPARE(checkNetworkPasswordsKeeperContract(memory), QString());
    const QString folder = freshFolder();
    const QtNetworkAuthScope kept(false, QUrl("https://kept.example"), "r");
    const QtNetworkAuthScope forgotten(true, QUrl("socks5://p.example:1080"), "");
    {
        // The braces end the first run: the fixture and its database connection are gone before
        // the file is opened again.
        NetworkCoreFixture core(folder);
        QCOMPARE(checkNetworkPasswordsKeeperContract(*core.passwords), QString());
        QSignalSpy changed(core.passwords.data(), &QtAbstractNetworkPasswordsKeeper::authChanged);
        core.passwords->save(kept, {"keep-user", "keep-pass"}, true);
        core.passwords->save(forgotten, {"mem-user", "mem-pass"}, false);
        // For the rest of this run the later record counts, but the stored row keeps the earlier
        // one. After the restart the keeper therefore gives keep-user again.
        core.passwords->save(kept, {"later-user", "later-pass"}, false);  // memory only
        QCOMPARE(changed.size(), 3);
    }
    NetworkCoreFixture restarted(folder);
    QCOMPARE(restarted.passwords->auth(kept, false), QtNetworkAuthRecord("keep-user", "keep-pass"));
    QVERIFY(restarted.passwords->auth(forgotten, true).isEmpty());
    // Saved first without remembering, the same record again with: nothing was written.
    QVERIFY(restarted.passwords->auth(QtNetworkAuthScope(false, QUrl("https://site.example"), "Members"), false)
                .isEmpty());
}

// A row that cannot be decrypted or parsed must be left out without hiding the good rows around
// it, and the log may give a count but no stored text. The file is opened three times: with the
// first key to write, with another key, and with the first key again.
void TstNetworkAccess::storedRowsThatDoNotReadBackAreSkipped()
{
    const QString folder = freshFolder();
    const QtNetworkAuthScope scope(false, QUrl("https://row.example"), "");
    {
        NetworkCoreFixture core(folder, "first-key");
        core.passwords->save(scope, {"row-user", "row-password"}, true);
        core.passwords->save(QtNetworkAuthScope(false, QUrl("https://damaged.example"), ""), {"d", "d"}, true);
        QSqlQuery q(core.db->database());
        // Damaged bytes: a user that is no whole block any more.
        QVERIFY(q.prepare("UPDATE networkPasswords SET user = X'0102030405' WHERE url = :url"));
        // The url column holds encrypted text, so the row is looked up by encrypting the same
        // address. This works because equal text under the same key encrypts to equal bytes, as
        // the one affected row confirms.
        q.bindValue(":url", core.cipher->encryptString("https://damaged.example"));
        QVERIFY(q.exec());
        QCOMPARE(q.numRowsAffected(), 1);
        // Bad TLS rows: no PEM, an empty host, a port that is no number, an empty key.
        QVERIFY(q.exec("INSERT INTO sslCertificates (cert, flags) VALUES (X'00FF', 1)"));
        QVERIFY(q.exec("INSERT INTO sslKnownHosts (host, port, algorithm, publicKey) VALUES "
                       "('', 1, 1, X'01'), ('h', 'abc', 1, X'01'), ('k', 2, 1, X''), ('ok', 443, 1, X'AB')"));
    }
    // Capturing starts after the rows are written, so the log holds just the two openings that
    // follow.
    TestLogCapture log;
    {
        // Under another key neither row reads back: 2 skipped and nothing left.
        NetworkCoreFixture otherKey(folder, "second-key");
        QVERIFY(otherKey.passwords->allAuths().isEmpty());
    }
    // Under the right key one row is damaged and one is good: 1 skipped and 1 kept.
    NetworkCoreFixture sameKey(folder, "first-key");
    QCOMPARE(sameKey.passwords->allAuths().size(), 1);
    QCOMPARE(sameKey.passwords->auth(scope, false), QtNetworkAuthRecord("row-user", "row-password"));
    // The good row among the bad ones is still read: key byte AB with algorithm 1, as inserted
    // above.
    QVERIFY(sameKey.hosts->isKnownHost(QtSslHost(QtHostAndPort("ok", 443), QtSslHostPublicKey("\xAB", 1))));
    QVERIFY(!sameKey.hosts->isKnownHost(QtSslHost(QtHostAndPort("k", 2), QtSslHostPublicKey())));
    const QString text = log.text();
    QVERIFY2(text.contains("[QtNetworkPasswordsKeeperInSql]: skipped 2 stored credentials"), qPrintable(text));
    QVERIFY2(text.contains("[QtNetworkPasswordsKeeperInSql]: skipped 1 stored credentials"), qPrintable(text));
    QVERIFY(text.contains("[QtSslCertificatesKeeperInSql]: skipped"));
    QVERIFY(text.contains("[QtKnownSslHostsKeeperInSql]: skipped"));
    // The skipped rows' addresses and the credentials must not turn up in the log, not even in
    // part.
    for (const char* secret : {"row.example", "row-user", "row-password", "damaged"})
        QVERIFY2(!text.contains(secret), secret);
}

// The whole circle for a site login: a refused request raises one question, the answer is stored
// encrypted, and the repeated request passes without a question, in the same run and after a
// restart.
void TstNetworkAccess::basicAuthenticationThroughTheChief()
{
    const QString folder = freshFolder();
    WwwTestServer server;
    server.route("/secret", [](const WwwTestServer::Request& r) {
        return basicProtected(r, "authorization", "WWW-Authenticate", 401, "alice-login:s3cr3t-pass");
    });
    const QUrl url(QString::fromLatin1(server.url("/secret")));
    QtNetworkAuthScope asked;
    {
        NetworkCoreFixture core(folder);
        core.provider->setMode(QtNetworkProxyProvider::NoProxy);
        QSignalSpy questions(core.authRequestor.data(), &QtAbstractTwoWayNetworkAuthRequestor::authRequested);
        const auto manager = core.chief->acquireNetworkAccessManager(url);
        // The first request does not wait for the user. It ends with the authentication error and
        // leaves the question open; the answer helps the next request.
        std::unique_ptr<QNetworkReply> refused(getAndWait(manager.data(), url));
        QCOMPARE(refused->error(), QNetworkReply::AuthenticationRequiredError);
        QCOMPARE(questions.size(), 1);
        asked = questions.first().first().value<QtNetworkAuthScope>();
        // The scope holds scheme, host and port without the path, plus the realm, so one login
        // covers the whole server for that realm.
        QCOMPARE(asked, QtNetworkAuthScope(false, QUrl("http://127.0.0.1:" + QString::number(url.port())), "vault"));

        // Answered from another thread: the requestor takes it in its own.
        QThread* ui = QThread::create([&] {
            core.authRequestor->setAuth(asked, {"alice-login", "s3cr3t-pass"}, true);
        });
        ui->start();
        ui->wait();
        delete ui;
        // The answer was given in another thread while this one was blocked in wait(), so it is
        // taken in once the event loop runs here.
        QTRY_VERIFY(!core.passwords->auth(asked, false).isEmpty());
        std::unique_ptr<QNetworkReply> passed(getAndWait(manager.data(), url));
        QCOMPARE(passed->error(), QNetworkReply::NoError);
        QCOMPARE(passed->readAll(), QByteArray("open"));
        QCOMPARE(questions.size(), 1);
    }
    // Read after the fixture is gone, so that what it had to write is on disk. Neither the login
    // nor the address may be found in clear.
    const QByteArray stored = fileBytes(folder + "/db.sqlite");
    QVERIFY(!stored.isEmpty());
    for (const QByteArray clear : {QByteArray("alice-login"), QByteArray("s3cr3t-pass"), QByteArray("127.0.0.1")})
        QVERIFY2(!stored.contains(clear), clear.constData());

    NetworkCoreFixture restarted(folder);
    restarted.provider->setMode(QtNetworkProxyProvider::NoProxy);
    QSignalSpy questions(restarted.authRequestor.data(), &QtAbstractTwoWayNetworkAuthRequestor::authRequested);
    const auto manager = restarted.chief->acquireNetworkAccessManager(url);
    std::unique_ptr<QNetworkReply> passed(getAndWait(manager.data(), url));
    QCOMPARE(passed->error(), QNetworkReply::NoError);
    QCOMPARE(questions.size(), 0);
}

// A server that refuses a stored password asks again at once, and answering from the store each
// time would loop. The test pins down when the manager stops and turns to the user instead, with a
// clock of its own so that no real time has to pass.
void TstNetworkAccess::storedPasswordsAreHandedOutSparingly()
{
    auto keeper = QSharedPointer<QtNetworkPasswordsKeeperInMemory>::create();
    QtNetworkAuthManager manager(keeper);
    qint64 now = 1000;
    // Time is in seconds and moves only when the test changes now.
    manager.setClock([&] { return now; });
    QSignalSpy toUser(&manager, &QtNetworkAuthManager::authenticationRequired);
    const QNetworkProxy proxy(QNetworkProxy::HttpProxy, "gate.example", 3128);
    const QtNetworkAuthScope scope(true, QUrl("https://gate.example:3128"), "");
    keeper->save(scope, {"u", "p"}, false);
    // Each call starts with an empty authenticator, as for a first challenge. A user name in it
    // afterwards means the store answered; an empty one means the question went to the user.
    auto ask = [&] {
        QAuthenticator a;
        manager.onProxyAuthenticationRequired(proxy, &a);
        return a.user();
    };
    for (int i = 0; i < 5; ++i)
        QCOMPARE(ask(), QStringLiteral("u"));
    QCOMPARE(toUser.size(), 0);
    QVERIFY(ask().isEmpty());  // the sixth within the pace
    QCOMPARE(toUser.size(), 1);
    QCOMPARE(toUser.first().first().value<QtNetworkAuthScope>(), scope);

    // Handing the question to the user clears the count for this proxy, so the store answers
    // again.
    QCOMPARE(ask(), QStringLiteral("u"));  // the key was forgotten: a new run
    // It is just the second request of the new run, but it comes 2 seconds after the first and
    // goes to the user: not only the number of requests counts, their distance in time does as
    // well.
    now += 2;
    QVERIFY(ask().isEmpty());  // 2 s later
    QCOMPARE(toUser.size(), 2);

    // Credentials the server just refused go to the user at once, also for downloads.
    QAuthenticator refused;
    refused.setUser("u");
    refused.setPassword("p");
    manager.onAuthenticationRequired2(scope, &refused);
    QCOMPARE(toUser.size(), 3);
    for (int i = 0; i < 8; ++i) {
        QAuthenticator a;
        manager.onAuthenticationRequired2(scope, &a);
        QCOMPARE(a.user(), QStringLiteral("u"));  // downloads are not counted
    }
    QCOMPARE(toUser.size(), 3);

    // Recent answers older than 180 s go at the cleanup.
    QCOMPARE(ask(), QStringLiteral("u"));
    QCOMPARE(manager.recentResultsCount(), 1);
    // The entry was made at 1002, so the clock now reads 1181 and its age is 179: it stays.
    now += 179;
    manager.cleanupRecentResults();
    QCOMPARE(manager.recentResultsCount(), 1);
    // At 1182 the age is exactly 180, and that is already enough to drop it.
    now += 1;
    manager.cleanupRecentResults();
    QCOMPARE(manager.recentResultsCount(), 0);

    // The scope of a reply is its scheme, host and port only.
    QCOMPARE(QtNetworkAuthManager::rootUrlOf(QUrl("https://bob:pw@h.example:8443/p/a?q=1#f")),
             QUrl("https://h.example:8443"));
    QCOMPARE(QtNetworkAuthManager::rootUrlOf(QUrl("http://[invalid")), QUrl());
}

// A proxy login learned from one refused request must be found by the chief for the next one. Both
// sides have to name the proxy by the same scope address, or the saved login would not be found.
void TstNetworkAccess::proxyPasswordIsFoundForTheNextDownload()
{
    NetworkCoreFixture core(freshFolder());
    WwwTestServer proxy;
    proxy.route("/through", [](const WwwTestServer::Request& r) {
        return basicProtected(r, "proxy-authorization", "Proxy-Authenticate", 407, "px:pw");
    });
    // The server plays the proxy; its address is needed just for the port it was given.
    const QUrl proxyUrl(QString::fromLatin1(proxy.url("")));
    const QNetworkProxy httpProxy(QNetworkProxy::HttpCachingProxy, "127.0.0.1", quint16(proxyUrl.port()));
    core.byProtocol->setProxies({httpProxy});
    core.provider->setMode(QtNetworkProxyProvider::CustomProxy);
    QSignalSpy questions(core.authRequestor.data(), &QtAbstractTwoWayNetworkAuthRequestor::authRequested);
    // Names under .invalid never resolve, so an answer for this address can only have come through
    // the proxy.
    const QUrl target("http://resource.invalid/through");
    const auto manager = core.chief->acquireNetworkAccessManager(target);
    std::unique_ptr<QNetworkReply> refused(getAndWait(manager.data(), target));
    QCOMPARE(refused->error(), QNetworkReply::ProxyAuthenticationRequiredError);
    QCOMPARE(questions.size(), 1);
    const auto scope = questions.first().first().value<QtNetworkAuthScope>();
    QVERIFY(scope.proxy);
    // The scope in the question is the very address the chief looks up by, built by the same
    // function.
    QCOMPARE(scope.rootUrl, networkProxyAuthScopeUrl(httpProxy));
    core.authRequestor->setAuth(scope, {"px", "pw"}, false);
    QTRY_VERIFY(!core.passwords->auth(scope, false).isEmpty());

    // This is the list a download outside the managers would use; it now carries the login.
    const Proxies forNext = core.chief->proxies(QNetworkProxyQuery(target), true);
    QCOMPARE(forNext.value(0).user(), QStringLiteral("px"));
    QCOMPARE(forNext.value(0).password(), QStringLiteral("pw"));
    std::unique_ptr<QNetworkReply> passed(getAndWait(manager.data(), target));
    QCOMPARE(passed->readAll(), QByteArray("open"));
}

// Two requestors, say a local and a remote one, hang on a composite that faces the user. Equal
// scopes are merged into one question, and one answer goes back to each requestor that waits for
// it.
void TstNetworkAccess::compositeAsksOnceAndAnswersEveryRequestor()
{
    // Declared before the composite, so they outlive it; the composite is given their addresses.
    QtTwoWayNetworkAuthRequestor local, remote;
    QtCompositeTwoWayNetworkAuthRequestor composite;
    composite.addRequestor(&local);
    composite.addRequestor(&remote);
    QSignalSpy asked(&composite, &QtAbstractTwoWayNetworkAuthRequestor::authRequested);
    QSignalSpy finished(&composite, &QtAbstractNetworkAuthRequestor::authRequestFinished);
    QSignalSpy localDone(&local, &QtAbstractNetworkAuthRequestor::authRequestFinished);
    QSignalSpy remoteDone(&remote, &QtAbstractNetworkAuthRequestor::authRequestFinished);
    const QtNetworkAuthScope scope(false, QUrl("https://s.example"), "r");
    // Three requests for one scope, two of them from the same requestor, make one question and one
    // pending entry.
    local.requestAuth(scope);
    local.requestAuth(scope);
    remote.requestAuth(scope);
    QCOMPARE(asked.size(), 1);
    QCOMPARE(composite.pendingRequests(), QList<QtNetworkAuthScope>{scope});

    // An answer to a question nobody asked changes nothing: no finished signal, and the real
    // question stays open.
    composite.setAuth(QtNetworkAuthScope(false, QUrl("https://never.example"), ""), {"x", "y"}, false);
    local.setAuth(QtNetworkAuthScope(false, QUrl("https://never.example"), ""), {"x", "y"}, false);
    QCOMPARE(localDone.size(), 0);
    composite.setAuth(scope, {"u", "p"}, true);
    QCOMPARE(finished.size(), 1);
    QCOMPARE(localDone.size(), 1);
    QCOMPARE(remoteDone.size(), 1);
    QVERIFY(!composite.hasPendingRequests() && !local.hasPendingRequests() && !remote.hasPendingRequests());
}

void TstNetworkAccess::sslErrorsBecomeOneQuestionPerCertificate_data()
{
    // Cast to quint64, -1 is the largest value and stands for a certificate that is not stored at
    // all, which is something else than stored with flags 0.
    QTest::addColumn<quint64>("storedFlags");  // for certificate A; -1: not stored
    QTest::addColumn<bool>("withCertB");
    QTest::addColumn<bool>("withNullCert");
    QTest::addColumn<int>("questions");
    QTest::newRow("trusted with flags 1") << quint64(1) << false << false << 0;
    // Trust is the lowest flag. 6 is binary 110, so the certificate is known but not trusted, and
    // the user is asked.
    QTest::newRow("stored with flags 6") << quint64(6) << false << false << 1;
    QTest::newRow("not stored") << quint64(-1) << false << false << 1;
    QTest::newRow("two untrusted certificates") << quint64(-1) << true << false << 2;
    // An error without a certificate cannot be asked about, hence no question. It still prevents
    // the errors from being accepted.
    QTest::newRow("no certificate beside trusted ones") << quint64(1) << false << true << 0;
}

// Feeds a list of TLS errors straight to the errors manager. Errors are grouped by certificate, so
// a certificate with three faults makes one question with three codes. The verdict is true only if
// nothing remains that the stored trust does not cover.
void TstNetworkAccess::sslErrorsBecomeOneQuestionPerCertificate()
{
    QFETCH(quint64, storedFlags);
    QFETCH(bool, withCertB);
    QFETCH(bool, withNullCert);
    QFETCH(int, questions);
    // The two servers just lend their certificates, which differ; no connection is made to them.
    WwwTestServer serverA(true), serverB(true);
    NetworkCoreFixture core(freshFolder());
    const QSslCertificate a = serverA.certificate(), b = serverB.certificate();
    const QUrl url("https://a.test/");
    if (storedFlags != quint64(-1))
        core.certificates->saveCertificate(a, storedFlags);
    // The trust flag alone does not count; it must also have been given for this host, which is
    // recorded separately.
    if (storedFlags != quint64(-1) && (storedFlags & 1))
        core.certificates->trustForHost(a, QtAbstractSslCertificatesKeeper::hostKey(url));
    QList<QSslError> errors{QSslError(QSslError::SelfSignedCertificate, a), QSslError(QSslError::CertificateExpired, a),
                            QSslError(QSslError::HostNameMismatch, a)};
    if (withCertB)
        errors << QSslError(QSslError::CertificateUntrusted, b);
    if (withNullCert)
        errors << QSslError(QSslError::UnspecifiedError);
    QSignalSpy asked(core.sslErrors.data(), &QtNetworkSslErrorsManager::certificateErrors);
    // With A trusted and nothing else, 0 questions give true. With the error that has no
    // certificate there are also 0 questions, yet the verdict is false.
    QCOMPARE(core.sslErrors->judgeSslErrors(url, errors), questions == 0 && !withNullCert);
    QCOMPARE(asked.size(), questions);
    if (questions > 0) {
        // The signal's arguments are read by position: 1 is the certificate, 2 the error codes and
        // 3 their texts. Codes and texts keep the order of the errors, so index 1 is the expired
        // certificate in both.
        QCOMPARE(asked[0][1].value<QSslCertificate>(), a);
        const auto codes = asked[0][2].value<QList<QSslError::SslError>>();
        QCOMPARE(codes, (QList<QSslError::SslError>{QSslError::SelfSignedCertificate, QSslError::CertificateExpired,
                                                     QSslError::HostNameMismatch}));
        QCOMPARE(asked[0][3].toStringList().size(), 3);
        QCOMPARE(asked[0][3].toStringList()[1], QSslError(QSslError::CertificateExpired, a).errorString());
    }
    if (questions > 1)
        QCOMPARE(asked[1][1].value<QSslCertificate>(), b);
}

// The same circle for a self-signed certificate, through a real handshake: refused with one
// question, accepted by the user, then passed without a question, also after a restart.
void TstNetworkAccess::selfSignedHttpsThroughTheChief()
{
    const QString folder = freshFolder();
    WwwTestServer server(true);
    server.route("/s", [](const WwwTestServer::Request&) {
        WwwTestServer::Response r;
        r.body = "secure";
        return r;
    });
    const QUrl url(QString::fromLatin1(server.url("/s")));
    {
        NetworkCoreFixture core(folder);
        core.provider->setMode(QtNetworkProxyProvider::NoProxy);
        // Stored beforehand without the trust bit. Accepting must add that bit and keep the
        // others: 6 | 1 = 7.
        core.certificates->saveCertificate(server.certificate(), 6);
        QSignalSpy raw(core.chief.data(), &AbstractNetworkAccessChief::sslErrors);
        QSignalSpy asked(core.sslRequestor.data(), &QtTwoWayIgnoreSslCertificateErrorsRequestor::ignoreErrorsRequested);
        const auto manager = core.chief->acquireNetworkAccessManager(url);
        std::unique_ptr<QNetworkReply> failed(getAndWait(manager.data(), url));
        QCOMPARE(failed->error(), QNetworkReply::SslHandshakeFailedError);
        QCOMPARE(asked.size(), 1);
        QList<QSslError::SslError> expected;
        // Which errors a handshake reports depends on the TLS library, so the expected codes are
        // taken from the chief's own signal.
        for (const QSslError& e : raw.first()[1].value<QList<QSslError>>())
            expected << e.error();
        QCOMPARE(asked.first()[2].value<QList<QSslError::SslError>>(), expected);
        QCOMPARE(asked.first()[0].toUrl(), url);

        core.sslRequestor->setIgnoreErrors(server.certificate(), true);
        QCOMPARE(core.certificates->certificateFlags(server.certificate()), 7ull);
        std::unique_ptr<QNetworkReply> passed(getAndWait(manager.data(), url));
        QCOMPARE(passed->error(), QNetworkReply::NoError);
        QCOMPARE(passed->readAll(), QByteArray("secure"));
        QCOMPARE(asked.size(), 1);
    }
    NetworkCoreFixture restarted(folder);
    restarted.provider->setMode(QtNetworkProxyProvider::NoProxy);
    QCOMPARE(restarted.certificates->certificateFlags(server.certificate()), 7ull);
    QSignalSpy asked(restarted.sslRequestor.data(), &QtTwoWayIgnoreSslCertificateErrorsRequestor::ignoreErrorsRequested);
    const auto manager = restarted.chief->acquireNetworkAccessManager(url);
    std::unique_ptr<QNetworkReply> passed(getAndWait(manager.data(), url));
    QCOMPARE(passed->error(), QNetworkReply::NoError);
    QCOMPARE(asked.size(), 0);
}

// Trust belongs to a certificate together with host and port. A certificate accepted for one
// server must not open another that presents the same one, nor another port of the same host.
void TstNetworkAccess::certificateTrustIsBoundToTheHostItWasGivenFor()
{
    const QString folder = freshFolder();
    WwwTestServer server(true);
    const QSslCertificate cert = server.certificate();
    const QList<QSslError> errors{QSslError(QSslError::SelfSignedCertificate, cert)};
    const QUrl a("https://a.test/file"), b("https://b.test/file"), otherPort("https://a.test:8443/file");
    {
        NetworkCoreFixture core(folder);
        // A row as an older version wrote it: trusted, with no host.
        QSqlQuery q(core.db->database());
        QVERIFY(q.prepare("INSERT INTO sslCertificates (cert, flags) VALUES (:c, 1)"));
        q.bindValue(":c", cert.toPem());
        QVERIFY(q.exec());
    }
    TestLogCapture log;
    // Opened after the log capture has begun, because the notice about trust without a host is
    // written while the stored rows are read.
    NetworkCoreFixture core(folder);
    QVERIFY2(log.text().contains("[QtSslCertificatesKeeperInSql]: 1 trusted certificate(s) stored without a host"),
             qPrintable(log.text()));
    // The old flag is still there, but without a host it accepts nothing, so the first errors lead
    // to a question.
    QCOMPARE(core.certificates->certificateFlags(cert), 1ull);
    QSignalSpy asked(core.sslRequestor.data(), &QtTwoWayIgnoreSslCertificateErrorsRequestor::ignoreErrorsRequested);
    QVERIFY(!core.sslErrors->judgeSslErrors(a, errors));
    QCOMPARE(asked.size(), 1);
    QCOMPARE(asked.first()[0].toUrl(), a);

    // The answer names the certificate only; the host it is trusted for comes from the open
    // question, here a.test on port 443.
    core.sslRequestor->setIgnoreErrors(cert, true);
    QVERIFY(core.sslErrors->judgeSslErrors(a, errors));
    for (const QUrl& refused : {b, otherPort}) {
        QVERIFY2(!core.sslErrors->judgeSslErrors(refused, errors), qPrintable(refused.toString()));
        // The open question keeps the first; answer it refused.
        core.sslRequestor->setIgnoreErrors(cert, false);
    }
    // One question for a.test, one for b.test and one for the other port; the accepted check in
    // between asked nothing.
    QCOMPARE(asked.size(), 3);
    QCOMPARE(asked.at(1)[0].toUrl(), b);

    // Opened on the same file beside the first fixture, which is still alive, so it sees what that
    // one has written to the database.
    NetworkCoreFixture restarted(folder);
    // The key is host and port, with the default port filled in. An empty key is never trusted.
    QVERIFY(restarted.certificates->isTrustedFor(cert, QStringLiteral("a.test:443")));
    QVERIFY(!restarted.certificates->isTrustedFor(cert, QStringLiteral("b.test:443")));
    QVERIFY(!restarted.certificates->isTrustedFor(cert, QString()));
}

// Answers may come from outside at any time, so the requestor takes only those it has an open
// question for. Any other is logged as a failed assertion and neither stored nor reported as
// finished.
void TstNetworkAccess::unsolicitedTlsAnswersStoreNothing()
{
    WwwTestServer server(true);
    NetworkCoreFixture core(freshFolder());
    QSignalSpy certDone(core.sslRequestor.data(), &QtAbstractIgnoreSslCertificateErrorsRequestor::ignoreErrorsRequestFinished);
    QSignalSpy hostDone(core.sslRequestor.data(), &QtAbstractIgnoreSslCertificateErrorsRequestor::addKnownHostRequestFinished);
    const QtSslHost host(QtHostAndPort("h.example", 443), QtSslHostPublicKey("KEY", 1));
    TestLogCapture log;
    core.sslRequestor->setIgnoreErrors(server.certificate(), true);
    core.sslRequestor->acceptAddKnownHost(host, true);
    QCOMPARE(certDone.size(), 0);
    QCOMPARE(hostDone.size(), 0);
    QVERIFY(!core.certificates->hasCertificate(server.certificate()));
    QVERIFY(!core.hosts->isKnownHost(host));
    // The log quotes the failed expression itself, so renaming these members or their arguments in
    // the requestor breaks this check.
    QVERIFY(log.text().contains("ASSERTION FAILED: m_pendingCerts.remove(cert), "));
    QVERIFY(log.text().contains("ASSERTION FAILED: m_pendingHosts.remove(host), "));

    // Asked once, answered once (from another thread): the second answer is unsolicited again.
    core.sslRequestor->requestAddKnownHost(host);
    core.sslRequestor->requestAddKnownHost(host);
    // Asking twice about the same host leaves one open question, which one answer closes.
    QCOMPARE(core.sslRequestor->pendingHosts().size(), 1);
    QThread* ui = QThread::create([&] { core.sslRequestor->acceptAddKnownHost(host, true); });
    ui->start();
    ui->wait();
    delete ui;
    // The answer came from another thread and is handled here once the event loop runs.
    QTRY_COMPARE(hostDone.size(), 1);
    QVERIFY(core.hosts->isKnownHost(host));
    // The question was closed by the first answer, so this one is dropped and the finished count
    // stays at 1.
    core.sslRequestor->acceptAddKnownHost(host, false);
    QCOMPARE(hostDone.size(), 1);
}

// The keeper holds one key for each host and port. Adding a host again with another key replaces
// the old one, so the former key becomes unknown, and this must hold in the file as well.
void TstNetworkAccess::knownHostsKeeperInSql()
{
    const QString folder = freshFolder();
    const QtSslHost k1(QtHostAndPort("tls.example", 443), QtSslHostPublicKey("K1", 1));
    const QtSslHost k2(k1.hp, QtSslHostPublicKey("K2", 1));
    {
        NetworkCoreFixture core(folder);
        QCOMPARE(checkKnownSslHostsKeeperContract(*core.hosts), QString());
        core.hosts->addHost(k1);
        bool accept = false;
        QSignalSpy unknown(core.sslErrors.data(), &QtNetworkSslErrorsManager::sslUnknownHost);
        // The verdict comes back through the bool. For a known key it is set without a question;
        // for k2, the same server with another key, it stays false and the user is asked.
        core.sslErrors->onSslAcceptUnknownHostRequired(k1, &accept);
        QVERIFY(accept);
        accept = false;
        core.sslErrors->onSslAcceptUnknownHostRequired(k2, &accept);
        QVERIFY(!accept);
        QCOMPARE(unknown.size(), 1);
        // Replaces k1, as both have the same host and port; the restart below finds k2 alone.
        core.hosts->addHost(k2);
    }
    NetworkCoreFixture restarted(folder);
    QVERIFY(restarted.hosts->isKnownHost(k2));
    QVERIFY(!restarted.hosts->isKnownHost(k1));
    restarted.hosts->removeHost(k1);  // another key: the entry of host and port still goes
    QVERIFY(!restarted.hosts->isKnownHost(k2));
    QSqlQuery q(restarted.db->database());
    // Counted in the table itself, since a row left there would come back at the next start
    // although the keeper in memory has forgotten it.
    QVERIFY(q.exec("SELECT COUNT(*) FROM sslKnownHosts WHERE host = 'tls.example'") && q.next());
    QCOMPARE(q.value(0).toInt(), 0);
}

// Runs the loaded module against a TLS server whose key nobody knows. The first run raises the
// question, the stored answer lets the second pass after a restart, and a changed key raises it
// again.
void TstNetworkAccess::webModuleAsksAboutAnUnknownHostOnce()
{
    const QString folder = freshFolder();
    WwwTestServer server(true);
    server.route("/w", [](const WwwTestServer::Request&) {
        WwwTestServer::Response r;
        r.body = "web secure";
        return r;
    });
    const QUrl url(QString::fromLatin1(server.url("/w")));
    WebModuleLoader loader;
    const std::unique_ptr<AbstractDownloadModule> module = loader.create();
    QVERIFY2(module, qPrintable(loader.error()));
    QtSslHost asked;
    {
        NetworkCoreFixture core(folder);
        module->setNac(core.chief);
        QSignalSpy questions(core.sslRequestor.data(), &QtTwoWayIgnoreSslCertificateErrorsRequestor::addKnownHostRequested);
        auto d = wiredDownload(module.get(), core, 1, url);
        QVERIFY(waitForRunEnd(d.get()));
        QCOMPARE(questions.size(), 1);
        asked = questions.first().first().value<QtSslHost>();
        // The module identifies the server by its public key in DER form; the keeper stores these
        // bytes unchanged, as the row read below shows.
        QCOMPARE(asked.key.key, server.certificate().publicKey().toDer());
        // The run has already ended, so the answer serves the next download and does not resume
        // this one.
        core.sslRequestor->acceptAddKnownHost(asked, true);
        QSqlQuery q(core.db->database());
        QVERIFY(q.exec("SELECT host, port, publicKey FROM sslKnownHosts") && q.next());
        QCOMPARE(q.value(0).toString(), QStringLiteral("127.0.0.1"));
        QCOMPARE(q.value(1).toInt(), url.port());
        QCOMPARE(q.value(2).toByteArray(), asked.key.key);
    }
    NetworkCoreFixture restarted(folder);
    // The module outlives the first core and has to be given the new chief, or it would go on with
    // the old one.
    module->setNac(restarted.chief);
    QSignalSpy questions(restarted.sslRequestor.data(), &QtTwoWayIgnoreSslCertificateErrorsRequestor::addKnownHostRequested);
    auto passing = wiredDownload(module.get(), restarted, 2, url);
    QVERIFY(waitForRunEnd(passing.get()));
    QVERIFY2(!passing->info().hasError(), passing->info().lastError->description.c_str());
    QCOMPARE(passing->info().destination.data, QByteArray("web secure"));
    QCOMPARE(questions.size(), 0);

    // Another key stored for the host: the presented one is unknown again.
    restarted.hosts->addHost(QtSslHost(asked.hp, QtSslHostPublicKey("other key", 1)));
    auto again = wiredDownload(module.get(), restarted, 3, url);
    QVERIFY(waitForRunEnd(again.get()));
    QCOMPARE(questions.size(), 1);
}

// A login asked for by the module and one looked up by the chief must meet in the same keeper
// under the same scope. The first download fails and asks; the second gets the login with its
// proxy list and asks nothing.
void TstNetworkAccess::webModuleProxyPasswordIsFoundByTheChief()
{
    NetworkCoreFixture core(freshFolder());
    WwwTestServer proxy;
    proxy.route("/locked", [](const WwwTestServer::Request& r) {
        return basicProtected(r, "proxy-authorization", "Proxy-Authenticate", 407, "wpx:wpw");
    });
    const QUrl proxyUrl(QString::fromLatin1(proxy.url("")));
    const QNetworkProxy httpProxy(QNetworkProxy::HttpCachingProxy, "127.0.0.1", quint16(proxyUrl.port()));
    core.byProtocol->setProxies({httpProxy});
    core.provider->setMode(QtNetworkProxyProvider::CustomProxy);
    WebModuleLoader loader;
    const std::unique_ptr<AbstractDownloadModule> module = loader.create();
    QVERIFY2(module, qPrintable(loader.error()));
    module->setNac(core.chief);
    QSignalSpy questions(core.authRequestor.data(), &QtAbstractTwoWayNetworkAuthRequestor::authRequested);
    // This name never resolves, so the body can only come through the local proxy.
    const QUrl target("http://resource.invalid/locked");
    auto first = wiredDownload(module.get(), core, 1, target);
    QVERIFY(waitForRunEnd(first.get()));
    QVERIFY(first->info().hasError());
    QCOMPARE(questions.size(), 1);
    const auto scope = questions.first().first().value<QtNetworkAuthScope>();
    QVERIFY(scope.proxy);
    core.authRequestor->setAuth(scope, {"wpx", "wpw"}, true);
    QTRY_VERIFY(!core.passwords->auth(scope, false).isEmpty());

    // Checked before the second download, to tell a login that was not found from one that was not
    // used.
    QCOMPARE(core.chief->proxies(QNetworkProxyQuery(target), true).value(0).user(), QStringLiteral("wpx"));
    auto next = wiredDownload(module.get(), core, 2, target);
    QVERIFY(waitForRunEnd(next.get()));
    QVERIFY2(!next->info().hasError(), next->info().lastError->description.c_str());
    QCOMPARE(next->info().destination.data, QByteArray("open"));
    QCOMPARE(questions.size(), 1);
}

// A removed login is gone for the very next download, not only after a restart.
void TstNetworkAccess::webModuleAsksAgainOnceTheSiteLoginIsRemoved()
{
    const QString folder = freshFolder();
    NetworkCoreFixture core(folder);
    core.provider->setMode(QtNetworkProxyProvider::NoProxy);
    WwwTestServer server;
    server.route("/secret", [](const WwwTestServer::Request& r) {
        return basicProtected(r, "authorization", "WWW-Authenticate", 401, "carol-login:r3moved-pass");
    });
    const QUrl target(QString::fromLatin1(server.url("/secret")));
    WebModuleLoader loader;
    const std::unique_ptr<AbstractDownloadModule> module = loader.create();
    QVERIFY2(module, qPrintable(loader.error()));
    module->setNac(core.chief);
    QSignalSpy questions(core.authRequestor.data(), &QtAbstractTwoWayNetworkAuthRequestor::authRequested);
    auto first = wiredDownload(module.get(), core, 1, target);
    QVERIFY(waitForRunEnd(first.get()));
    QVERIFY(first->info().hasError());
    QCOMPARE(questions.size(), 1);
    const auto scope = questions.first().first().value<QtNetworkAuthScope>();
    core.authRequestor->setAuth(scope, {"carol-login", "r3moved-pass"}, true);
    QTRY_VERIFY(!core.passwords->auth(scope, false).isEmpty());
    // This success also fills whatever the module or the managers remember about the login, which
    // is what makes the removal below a real test.
    auto saved = wiredDownload(module.get(), core, 2, target);
    QVERIFY(waitForRunEnd(saved.get()));
    QVERIFY2(!saved->info().hasError(), saved->info().lastError->description.c_str());
    QCOMPARE(questions.size(), 1);

    core.passwords->remove(scope);
    QTRY_VERIFY(core.passwords->auth(scope, false).isEmpty());
    // Same module, same core and no restart: if the old login were still remembered anywhere on
    // the way, this download would pass. It must fail and raise the second question, for the same
    // scope as the first.
    auto next = wiredDownload(module.get(), core, 3, target);
    QVERIFY(waitForRunEnd(next.get()));
    QVERIFY(next->info().hasError());
    QCOMPARE(questions.size(), 2);
    QCOMPARE(questions.last().first().value<QtNetworkAuthScope>(), scope);
}

// A fake NetworkManager on the session bus answers the monitor, which reads its routes from a
// folder of this test. The steps go from the first answer through change signals to forced checks,
// and end with answers that cannot be used, where the routes decide.
void TstNetworkAccess::onlineStateFollowsNetworkManager()
{
    TEST_REQUIRE(testMissingSessionBus());
    const QString procRoot = freshFolder();
    writeRoutes(procRoot, "", "");  // no route: only NetworkManager can say online
    // The service has to be registered with its property set before the monitor is built, because
    // the monitor asks as it starts.
    TestDBusService nm(NmService, NmPath);
    QVERIFY(nm.isRegistered());
    nm.setDBusProperty(NmService, "Connectivity", QVariant::fromValue(uint(4)));
    TestLogCapture log;
    QtNetworkOnlineStateMonitor monitor(nullptr, QDBusConnection::sessionBus(), procRoot, 300);
    QSignalSpy changed(&monitor, &QtToggleSwitchObject::switchedOnChanged);
    QTRY_VERIFY(monitor.isSwitchedOn());
    QCOMPARE(log.text().count("[QtNetworkOnlineStateMonitor]: online: 1"), 1);
    changed.clear();
    // The monitor reads one property by name, so the call carries the interface and
    // "Connectivity".
    QCOMPARE(nm.calls("Get").value(0).arguments, (QVariantList{NmService, "Connectivity"}));
    auto* timer = monitor.findChild<QTimer*>();
    QVERIFY(timer && timer->isActive());
    // The routes' changes are followed; NetworkManager's own mind is asked now and then.
    QVERIFY(monitor.followsRouteChanges());
    QCOMPARE(timer->interval(), QtNetworkOnlineStateMonitor::BusPollIntervalMs);

    // NetworkManager's signal of its connectivity asks again at once; one of another property does not.
    const QString propertiesInterface = "org.freedesktop.DBus.Properties";
    // Sends the standard D-Bus signal: the interface, a map of changed values and a list of names
    // given without a value, empty here.
    const auto announce = [&](const QString& property, const QVariant& value) {
        nm.emitSignal(propertiesInterface, "PropertiesChanged",
                      {NmService, QVariantMap{{property, value}}, QStringList()});
    };
    // The answer is changed before the unrelated signal is sent. If that signal made the monitor
    // ask, it would go offline and the call would be recorded.
    nm.setDBusProperty(NmService, "Connectivity", QVariant::fromValue(uint(1)));
    nm.clearCalls();
    announce("ActiveConnections", QVariant::fromValue(QStringList()));
    QTest::qWait(100);
    QVERIFY(monitor.isSwitchedOn());
    QVERIFY(nm.calls("Get").isEmpty());
    announce("Connectivity", QVariant::fromValue(uint(1)));
    QTRY_VERIFY(!monitor.isSwitchedOn());
    nm.setDBusProperty(NmService, "Connectivity", QVariant::fromValue(uint(4)));
    // A change of State makes the monitor ask as well, and the new answer 4 brings it back online.
    announce("State", QVariant::fromValue(uint(70)));
    QTRY_VERIFY(monitor.isSwitchedOn());
    changed.clear();
    // The steps above have already logged an offline line, so the check below compares with this
    // count.
    const int offlineLines = log.text().count("[QtNetworkOnlineStateMonitor]: online: 0");

    // The tick: 3 (limited) without a route is offline; a tick without a change writes nothing.
    auto tick = [&] { QVERIFY(QMetaObject::invokeMethod(&monitor, "forcedCheckOnline")); };
    tick();
    QTest::qWait(50);
    QCOMPARE(changed.size(), 0);
    nm.setDBusProperty(NmService, "Connectivity", QVariant::fromValue(uint(3)));
    tick();
    QTRY_VERIFY(!monitor.isSwitchedOn());
    QCOMPARE(changed.size(), 1);
    QCOMPARE(log.text().count("[QtNetworkOnlineStateMonitor]: online: 0"), offlineLines + 1);

    // 0 (unknown), a reply of the wrong type, a call that hangs: the routes decide.
    writeRoutes(procRoot, "eth0\t00000000\t0102A8C0\t0003\t0\t0\t100\t00000000\t0\t0\t0\n", "");
    // The expected state flips at each of the three steps, online, offline, online, so no wait can
    // be satisfied by the state the step before left behind.
    nm.setDBusProperty(NmService, "Connectivity", QVariant::fromValue(uint(0)));
    tick();
    QTRY_VERIFY(monitor.isSwitchedOn());
    writeRoutes(procRoot, "", "");
    nm.setDBusProperty(NmService, "Connectivity", QVariant::fromValue(QStringLiteral("full")));
    tick();
    QTRY_VERIFY(!monitor.isSwitchedOn());
    writeRoutes(procRoot, "eth0\t00000000\t0102A8C0\t0003\t0\t0\t100\t00000000\t0\t0\t0\n", "");
    // From here on the fake receives the call but does not reply.
    nm.setSilent("org.freedesktop.DBus.Properties", "Get");
    QElapsedTimer waited;
    waited.start();
    tick();
    QTRY_VERIFY_WITH_TIMEOUT(monitor.isSwitchedOn(), 3000);
    // The routes may decide only after the monitor has given up on the reply. The bound stays a
    // little below the 300 given to the constructor, to allow for timer slack.
    QVERIFY(waited.elapsed() >= 250);
}

void TstNetworkAccess::onlineStateFallsBackToDefaultRoutes_data()
{
    QTest::addColumn<QByteArray>("v4");
    QTest::addColumn<QByteArray>("v6");
    // NetworkManager's connectivity; -1: no NetworkManager on the bus.
    QTest::addColumn<int>("connectivity");
    QTest::addColumn<bool>("online");
    // Addresses in this table are hexadecimal in the machine's byte order: 0102A8C0 reads
    // backwards as C0 A8 02 01, or 192.168.2.1. Destination and mask of zero make it the default
    // route, and flags 0003 include the up bit.
    const QByteArray v4Default = "eth0\t00000000\t0102A8C0\t0003\t0\t0\t100\t00000000\t0\t0\t0\n";
    const QByteArray v4Subnet = "eth0\t0002A8C0\t00000000\t0001\t0\t0\t100\t00FFFFFF\t0\t0\t0\n";
    // As the default route above, but flags 0002 lack the up bit 0x1, so it does not count.
    const QByteArray v4Down = "eth0\t00000000\t0102A8C0\t0002\t0\t0\t100\t00000000\t0\t0\t0\n";
    const QByteArray zeros(32, '0');
    const QByteArray v6Default = zeros + " 00 " + zeros + " 00 fe800000000000000000000000000001 00000400 00000001 "
                                                          "00000000 00450003     eth0\n";
    // Destination and prefix length look like a default route, but it is on loopback and flags
    // 00200200 carry the reject bit 0x200. A reader that checked the destination alone would
    // report online.
    const QByteArray v6LoopReject = zeros + " 00 " + zeros + " 00 " + zeros +
                                    " ffffffff 00000001 00000000 00200200       lo\n";
    // The prefix length is hexadecimal too: 40 is 64 bits, so this is the link-local network and
    // no default route.
    const QByteArray v6Local = "fe800000000000000000000000000000 40 " + zeros + " 00 " + zeros +
                               " 00000100 00000001 00000000 00000001     eth0\n";
    QTest::newRow("ipv4 default route") << v4Default << QByteArray() << -1 << true;
    QTest::newRow("only an ipv6 default route") << v4Subnet << v6Default << -1 << true;
    QTest::newRow("ipv4 default route that is down") << v4Down << v6Local << -1 << false;
    QTest::newRow("only local routes and loopback's reject") << v4Subnet << (v6Local + v6LoopReject) << -1 << false;
    // "-" means that no files are written at all, unlike an empty table; the test leaves the
    // folder out.
    QTest::newRow("no tables at all") << QByteArray("-") << QByteArray("-") << -1 << false;
    // NetworkManager answers: 4 is online on its own, 3 with a usable route,
    // 1 (none) and 2 (portal) never.
    QTest::newRow("nm none, route") << v4Default << QByteArray() << 1 << false;
    QTest::newRow("nm none, no route") << v4Subnet << v6Local << 1 << false;
    QTest::newRow("nm portal, route") << v4Default << v6Default << 2 << false;
    QTest::newRow("nm portal, no route") << v4Subnet << QByteArray() << 2 << false;
    QTest::newRow("nm limited, ipv4 route") << v4Default << QByteArray() << 3 << true;
    QTest::newRow("nm limited, ipv6 route") << v4Subnet << v6Default << 3 << true;
    QTest::newRow("nm limited, route down") << v4Down << v6Local << 3 << false;
    QTest::newRow("nm full, route") << v4Default << QByteArray() << 4 << true;
    QTest::newRow("nm full, no route") << v4Subnet << v6Local << 4 << true;
    QTest::newRow("nm unknown, route") << v4Default << QByteArray() << 0 << true;
    QTest::newRow("nm unknown, no route") << v4Subnet << QByteArray() << 0 << false;
}

// Builds the monitor over each row's tables, with the fake NetworkManager on the bus only where
// the row gives a connectivity.
void TstNetworkAccess::onlineStateFallsBackToDefaultRoutes()
{
    QFETCH(QByteArray, v4);
    QFETCH(QByteArray, v6);
    QFETCH(int, connectivity);
    QFETCH(bool, online);
    TEST_REQUIRE(testMissingSessionBus());
    const QString procRoot = freshFolder();
    if (v4 != "-")
        writeRoutes(procRoot, v4, v6);
    std::unique_ptr<TestDBusService> nm;
    if (connectivity >= 0) {
        nm = std::make_unique<TestDBusService>(NmService, NmPath);
        QVERIFY(nm->isRegistered());
        nm->setDBusProperty(NmService, "Connectivity", QVariant::fromValue(uint(connectivity)));
    }
    QtNetworkOnlineStateMonitor monitor(nullptr, QDBusConnection::sessionBus(), procRoot, 300);
    // The waits before and after the comparison are for the offline rows: a monitor that is
    // offline from the start would match at once, and a wrong switch to online would come too late
    // to be seen.
    QTest::qWait(100);
    QTRY_COMPARE(monitor.isSwitchedOn(), online);
    QTest::qWait(50);
    QCOMPARE(monitor.isSwitchedOn(), online);
}

// The reader on the kernel's own tables, whose files read as empty by size
// and report their end before the first read; no bus at all, so the routes
// decide at once.
void TstNetworkAccess::onlineStateOnTheRealProcWithoutABus()
{
    // Just the positive case can be checked on a real machine, so without a default route the test
    // is skipped.
    const bool expected = realTablesHaveDefaultRoute();
    if (!expected)
        QSKIP("this machine has no default route");
    QVERIFY(QtDefaultRouteReader().hasDefaultRoute());
    // A connection under a name that was never connected: valid to pass around, but not connected.
    const QDBusConnection noBus(QStringLiteral("none"));
    QVERIFY(!noBus.isConnected());
    QtNetworkOnlineStateMonitor monitor(nullptr, noBus, QStringLiteral("/proc"), 300);
    // No event loop has run since the construction, so the constructor itself must have read the
    // routes.
    QVERIFY(monitor.isSwitchedOn());
    QVERIFY(QMetaObject::invokeMethod(&monitor, "forcedCheckOnline"));
    QVERIFY(monitor.isSwitchedOn());
}

// The kernel's own route changes, in a network namespace of the monitor's
// thread alone (its tables under /proc/thread-self), with no bus: no poll
// runs, and adding and removing a default route are noticed by themselves.
void TstNetworkAccess::onlineStateFollowsRouteChangesWithoutPolling()
{
    // A network namespace belongs to the thread that unshares it, so all of this happens in a
    // thread of its own and the other tests keep the machine's network.
    QThread thread;
    thread.start();
    // Guards run in reverse order: the monitor is deleted first by the later one, while this
    // thread's event loop still runs, and the thread ends after that.
    const auto stop = qScopeGuard([&thread] {
        thread.quit();
        thread.wait();
    });
    QObject context;
    context.moveToThread(&thread);
    QtNetworkOnlineStateMonitor* monitor = nullptr;
    int unshared = -1;
    pid_t tid = 0;
    // Runs in the monitor's thread while this one waits, so the lambda may write to locals here.
    // Calling it from the monitor's own thread would block forever.
    QMetaObject::invokeMethod(&context, [&] {
        // Making a namespace needs rights the test may not have. The error number is kept, and the
        // test is skipped below instead of failing.
        unshared = unshare(CLONE_NEWNET) == 0 ? 0 : errno;
        // The kernel's id of this very thread, not of the process; nsenter needs it to find the
        // new namespace under /proc.
        tid = pid_t(syscall(SYS_gettid));
        // Built after unshare and in the same thread, so the sockets it opens and the tables it
        // reads through thread-self are those of the new namespace.
        if (unshared == 0)
            monitor = new QtNetworkOnlineStateMonitor(nullptr, QDBusConnection(QStringLiteral("none")),
                                                      QStringLiteral("/proc/thread-self"), 300);
    }, Qt::BlockingQueuedConnection);
    if (unshared != 0)
        QSKIP(qPrintable(QStringLiteral("no network namespace of one's own: %1").arg(strerror(unshared))));
    // A QObject with timers or notifiers must go in its own thread, so the deletion is sent there
    // and waited for.
    const auto end = qScopeGuard([&] {
        QMetaObject::invokeMethod(&context, [&] { delete monitor; }, Qt::BlockingQueuedConnection);
    });
    // Runs a call in the monitor's thread and brings its result back. The result type needs a
    // default value and must be assignable.
    const auto inMonitorThread = [&](auto call) {
        decltype(call()) result{};
        QMetaObject::invokeMethod(&context, [&] { result = call(); }, Qt::BlockingQueuedConnection);
        return result;
    };
    const auto online = [&] { return inMonitorThread([&] { return monitor->isSwitchedOn(); }); };
    // Runs shell commands inside the monitor's network namespace and returns an empty text on
    // success, otherwise the output with the error. The -e option stops at the first command that
    // fails, so a half-made setup does not pass as done.
    const auto ip = [&](const QString& commands) {
        QProcess shell;
        shell.setProcessChannelMode(QProcess::MergedChannels);
        shell.start("nsenter", {QStringLiteral("--net=/proc/%1/ns/net").arg(tid), "sh", "-ec", commands});
        if (!shell.waitForFinished(10000) || shell.exitCode() != 0)
            return QString::fromLocal8Bit(shell.readAll()) + shell.errorString();
        return QString();
    };

    QVERIFY(inMonitorThread([&] { return monitor->followsRouteChanges(); }));
    QVERIFY(!online());
    // With no bus the timer is idle, so each change seen below must have come from the kernel's
    // notice and not from a poll.
    QVERIFY(!inMonitorThread([&] { return monitor->findChild<QTimer*>()->isActive(); }));

    const QString added = ip("ip link add vlt0 type veth peer name vlt1; ip link set vlt0 up; ip link set vlt1 up;"
                             " ip addr add 10.77.0.2/24 dev vlt0; ip route add default via 10.77.0.1");
    if (!added.isEmpty())
        QSKIP(qPrintable("cannot make a link here: " + added));
    QTRY_VERIFY(online());
    QCOMPARE(ip("ip route del default"), QString());
    QTRY_VERIFY(!online());
    QCOMPARE(ip("ip route add default via 10.77.0.1"), QString());
    QTRY_VERIFY(online());
    // The link going down takes its routes along.
    QCOMPARE(ip("ip link set vlt0 down"), QString());
    QTRY_VERIFY(!online());
    QVERIFY(!inMonitorThread([&] { return monitor->findChild<QTimer*>()->isActive(); }));
}

// The rows sit at the edges of the private ranges, where a wrong mask would show, and cover names
// and schemes that must be judged without any lookup.
void TstNetworkAccess::localAddresses_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("local");
    QTest::newRow("127.0.0.1") << "http://127.0.0.1:8080/a" << true;
    QTest::newRow("127.5.6.7") << "https://127.5.6.7/a" << true;
    QTest::newRow("[::1]") << "http://[::1]:81/a" << true;
    QTest::newRow("localhost") << "ftp://localhost/a" << true;
    QTest::newRow("LOCALHOST") << "http://LOCALHOST/a" << true;
    QTest::newRow("10.1.2.3") << "http://10.1.2.3/a" << true;
    QTest::newRow("172.16.0.1") << "http://172.16.0.1/a" << true;
    QTest::newRow("172.31.255.255") << "http://172.31.255.255/a" << true;
    QTest::newRow("172.32.0.1, past the private range") << "http://172.32.0.1/a" << false;
    QTest::newRow("172.15.255.255, before it") << "http://172.15.255.255/a" << false;
    QTest::newRow("192.168.1.1") << "http://192.168.1.1/a" << true;
    QTest::newRow("192.169.0.1") << "http://192.169.0.1/a" << false;
    QTest::newRow("169.254.3.4, link-local") << "http://169.254.3.4/a" << true;
    QTest::newRow("[fc00::1]") << "http://[fc00::1]/a" << true;
    // The range fc00::/7 covers first bytes fc and fd alike.
    QTest::newRow("[fd12:3456::1]") << "http://[fd12:3456::1]/a" << true;
    QTest::newRow("[fe80::1]") << "http://[fe80::1]/a" << true;
    QTest::newRow("[::ffff:192.168.0.5], mapped") << "http://[::ffff:192.168.0.5]/a" << true;
    QTest::newRow("[::ffff:8.8.8.8], mapped") << "http://[::ffff:8.8.8.8]/a" << false;
    QTest::newRow("[2001:db8::1]") << "http://[2001:db8::1]/a" << false;
    QTest::newRow("8.8.8.8") << "http://8.8.8.8/a" << false;
    // Names are not looked up, so the only name that counts as local is localhost itself, in
    // either case; a name below it does not.
    QTest::newRow("example.com, never resolved") << "https://example.com/a" << false;
    QTest::newRow("a name under localhost") << "http://files.localhost/a" << false;
    QTest::newRow("file:///tmp/x") << "file:///tmp/x" << true;
    QTest::newRow("magnet link") << "magnet:?xt=urn:btih:0123456789abcdef0123456789abcdef01234567" << false;
    QTest::newRow("empty") << "" << false;
}

void TstNetworkAccess::localAddresses()
{
    QFETCH(QString, url);
    QFETCH(bool, local);
    QCOMPARE(QtLocalNetworkAddress::isLocalUrl(QUrl(url)), local);
}

void TstNetworkAccess::networkInformationReportsUnknownType()
{
    // Depends on process-wide state: the check below holds only as long as no earlier test has
    // loaded Qt's network information backend.
    QtNetworkInformation info;
    // Nobody has read or listened yet: Qt's backend is not loaded.
    QVERIFY(!QNetworkInformation::instance());
    QSignalSpy typeChanged(&info, &QtNetworkInformation::networkTypeChanged);
    QSignalSpy reachability(&info, &QtNetworkInformation::reachabilityChanged);
    info.forceUpdate();
    info.forceUpdate();
    QCOMPARE(info.networkTypes(), QtNetworkInformation::NetworkTypes(QtNetworkInformation::NetworkType::Unknown));
    QCOMPARE(typeChanged.size(), 0);
    QCOMPARE(reachability.size(), 0);  // the same value twice
    // Qt's reachability values run from 0, unknown, to 4, online; which one comes depends on the
    // machine.
    QVERIFY(info.reachability() >= 0 && info.reachability() <= 4);
    // After the update the backend is loaded, unless this Qt has none to offer.
    QVERIFY(QNetworkInformation::instance() || QNetworkInformation::availableBackends().isEmpty());
}

// The tester listens on a port, sends its token to whoever connects and wants the same bytes back,
// as proof that the peer really reached it. The test tries an empty token, a second start, a wrong
// echo and a right one.
void TstNetworkAccess::reachabilityTesterWantsTheTokenEchoed()
{
    QtTcpNetworkReachabilityTester tester;
    QSignalSpy finished(&tester, &QtTcpNetworkReachabilityTester::finished);
    // An empty token would prove nothing, so no port is opened for it.
    tester.test(QByteArray(), QHostAddress::LocalHost, 0);
    QCOMPARE(tester.serverPort(), quint16(0));
    const QByteArray token = "token-0123456789";
    // Port 0 lets the system pick a free one, which is then read back.
    tester.test(token, QHostAddress::LocalHost, 0);
    const quint16 port = tester.serverPort();
    QVERIFY(port != 0);
    // A start during a running test is ignored: the port stays, and the first token is the one
    // sent below.
    tester.test("another", QHostAddress::LocalHost, 0);
    QCOMPARE(tester.serverPort(), port);

    // A wrong echo of the same length: that peer is dropped, the test goes on.
    QTcpSocket wrong;
    wrong.connectToHost(QHostAddress::LocalHost, port);
    QTRY_COMPARE(wrong.bytesAvailable(), qint64(token.size()));
    QCOMPARE(wrong.readAll(), token);
    // Same length as the token, so a tester that merely counted bytes would accept it.
    wrong.write(QByteArray(token.size(), 'x'));
    QTRY_COMPARE(wrong.state(), QAbstractSocket::UnconnectedState);
    QCOMPARE(finished.size(), 0);
    QCOMPARE(tester.serverPort(), port);

    // The right echo in two parts, then the peer leaves.
    QTcpSocket peer;
    peer.connectToHost(QHostAddress::LocalHost, port);
    QTRY_COMPARE(peer.bytesAvailable(), qint64(token.size()));
    const QByteArray echo = peer.readAll();
    // The token is 16 bytes, sent as 5 and 11. The flush and the pause make the parts arrive
    // apart, so the tester has to collect them before it compares.
    peer.write(echo.left(5));
    peer.flush();
    QTest::qWait(50);
    peer.write(echo.mid(5));
    peer.flush();
    QTest::qWait(50);
    // Though the whole token has arrived by now, the test ends only when the peer closes the
    // connection.
    QCOMPARE(finished.size(), 0);
    peer.disconnectFromHost();
    QTRY_COMPARE(finished.size(), 1);
    QCOMPARE(finished.first().first().toBool(), true);
    // A finished test closes its port, so the tester can be started again.
    QCOMPARE(tester.serverPort(), quint16(0));
    QVERIFY(!tester.isRunning());
}

// Runs on a QCoreApplication, which gives the tests an event loop without needing a display.
QTEST_GUILESS_MAIN(TstNetworkAccess)
#include "tst_networkaccess.moc"
