/*
 * Checks how stored proxy settings become the proxies offered for a request, and when a change is
 * announced. Each test fills an in-memory settings store, an applier carries the values over to a
 * proxy provider, and the test queries that provider or counts its signals. The proxy list is
 * filled in manual mode, stored as "2", and is empty otherwise. List and mode are announced
 * separately, so the number of signals depends on what changes and on the mode in force at that
 * moment.
 */
#include <QNetworkProxy>
#include <QSignalSpy>
#include <QTest>

#include "appnetworkproxysettingsapply.h"
#include "appsettings.h"
#include "app/qt/qtnetworkproxyfactory.h"
#include "qt/db/qtappsettingsinmemorymanager.h"

namespace {

QString proxySettingName(AppSettings::Setting s)
{
    return AppSettings::settingName(s);
}

// Reduces an answer to its types, in order. The order matters, because callers try the proxies
// from first to last.
QList<QNetworkProxy::ProxyType> proxyTypesOf(const QList<QNetworkProxy>& proxies)
{
    QList<QNetworkProxy::ProxyType> types;
    for (const QNetworkProxy& p : proxies)
        types.append(p.type());
    return types;
}

QNetworkProxyQuery proxyQueryFor(const QString& url)
{
    return QNetworkProxyQuery(QUrl(url));
}

// The applier on a settings store of its own; the provider's announcements counted.
struct ProxyApplyFixture
{
    QSharedPointer<QtAppSettingsInMemoryManager> settings = QSharedPointer<QtAppSettingsInMemoryManager>::create();
    std::unique_ptr<AppNetworkProxySettingsApply> apply;
    std::unique_ptr<QSignalSpy> changed;

    // The values are stored before the applier exists, so it picks them up while being
    // constructed. The spy is attached last, so that first application is not counted and each
    // test starts from zero.
    explicit ProxyApplyFixture(const QtStringsPairVector& initial)
    {
        settings->setValues(initial, "test");
        apply = std::make_unique<AppNetworkProxySettingsApply>(settings);
        changed = std::make_unique<QSignalSpy>(apply->proxyManager().data(),
                                               &QtNetworkProxyFactory::proxySettingsChanged);
    }
    QList<QNetworkProxy> answer(const QNetworkProxyQuery& query) const
    {
        return apply->proxyManager()->queryProxy(query);
    }
};

} // namespace

class TstAppNetworkProxySettings : public QObject
{
    Q_OBJECT
private slots:
    void manualAnswersByProtocol_data();
    void manualAnswersByProtocol();
    void entriesCarryHostPortAndCredentials();
    void unusableValuesDegrade_data();
    void unusableValuesDegrade();
    void reappliesOnlyForProxySettings();
    void leavingManualModeAnnouncesTwice();
    void providerOutlivesApplier();
};

void TstAppNetworkProxySettings::manualAnswersByProtocol_data()
{
    using T = QNetworkProxy::ProxyType;
    QTest::addColumn<QStringList>("hosts"); // Http, Https, Ftp, Socks5 hosts; empty leaves the group out
    QTest::addColumn<QString>("url");       // empty: a listening socket
    QTest::addColumn<QList<T>>("expected");
    const QStringList socksOnly{"", "", "", "socks.example"};
    const QStringList httpAndHttps{"http.example", "https.example", "", ""};
    const QStringList all{"http.example", "https.example", "ftp.example", "socks.example"};
    QTest::newRow("socks only: http") << socksOnly << "http://a.example/" << QList<T>{QNetworkProxy::Socks5Proxy};
    QTest::newRow("socks only: https") << socksOnly << "https://a.example/" << QList<T>{QNetworkProxy::Socks5Proxy};
    QTest::newRow("socks only: ftp") << socksOnly << "ftp://a.example/" << QList<T>{QNetworkProxy::Socks5Proxy};
    // The HTTP host yields a caching proxy and comes first. The HTTPS host yields a tunnelling
    // proxy, which can carry plain HTTP as well and follows as the second choice.
    QTest::newRow("http and https: http")
        << httpAndHttps << "http://a.example/" << QList<T>{QNetworkProxy::HttpCachingProxy, QNetworkProxy::HttpProxy};
    QTest::newRow("http and https: HTTP in capitals")
        << httpAndHttps << "HTTP://a.example/" << QList<T>{QNetworkProxy::HttpCachingProxy, QNetworkProxy::HttpProxy};
    QTest::newRow("http and https: https") << httpAndHttps << "https://a.example/" << QList<T>{QNetworkProxy::HttpProxy};
    // The proxy made for the protocol comes first, then SOCKS, then the tunnelling proxy from the
    // HTTPS host. The caching proxy from the HTTP host is not offered for FTP.
    QTest::newRow("all: ftp") << all << "ftp://a.example/"
                              << QList<T>{QNetworkProxy::FtpCachingProxy, QNetworkProxy::Socks5Proxy,
                                          QNetworkProxy::HttpProxy};
    // Of the configured types only SOCKS5 can accept incoming connections for a client, so the
    // three others are left out for a listening socket.
    QTest::newRow("all: listening socket") << all << "" << QList<T>{QNetworkProxy::Socks5Proxy};
    QTest::newRow("no socks: listening socket") << httpAndHttps << "" << QList<T>{QNetworkProxy::DefaultProxy};
    // Manual mode without a usable entry still answers with one element, the default proxy, and
    // not with an empty list.
    QTest::newRow("no host at all: http")
        << QStringList{"", "", "", ""} << "http://a.example/" << QList<T>{QNetworkProxy::DefaultProxy};
}

void TstAppNetworkProxySettings::manualAnswersByProtocol()
{
    QFETCH(QStringList, hosts);
    QFETCH(QString, url);
    QFETCH(QList<QNetworkProxy::ProxyType>, expected);
    // The order must match the "hosts" column, because the loop below pairs the two by index.
    const AppSettings::Setting hostSettings[] = {AppSettings::Http_ProxyHost, AppSettings::Https_ProxyHost,
                                                 AppSettings::Ftp_ProxyHost, AppSettings::Socks5_ProxyHost};
    QtStringsPairVector values{{proxySettingName(AppSettings::NetworkProxyMode), "2"}};
    // An empty host is written as an empty value and not skipped, so the rows also show that a
    // stored but empty host adds no proxy.
    for (int i = 0; i < 4; ++i)
        values.append({proxySettingName(hostSettings[i]), hosts.at(i)});
    ProxyApplyFixture f(values);
    // A listening socket has no URL, so this query carries a local port and the server type
    // instead. That type is what selects proxies able to listen.
    const QNetworkProxyQuery query =
        url.isEmpty() ? QNetworkProxyQuery(quint16(8080), QString(), QNetworkProxyQuery::TcpServer)
                      : proxyQueryFor(url);
    QCOMPARE(proxyTypesOf(f.answer(query)), expected);
}

void TstAppNetworkProxySettings::entriesCarryHostPortAndCredentials()
{
    ProxyApplyFixture f({{proxySettingName(AppSettings::NetworkProxyMode), "2"},
                         {proxySettingName(AppSettings::Socks5_ProxyHost), "socks.example"},
                         {proxySettingName(AppSettings::Socks5_ProxyPort), "1080"},
                         {proxySettingName(AppSettings::Socks5_ProxyUser), "ann"},
                         {proxySettingName(AppSettings::Socks5_ProxyPwd), "s3cret"}});
    const QList<QNetworkProxy> answer = f.answer(proxyQueryFor("https://a.example/"));
    // With one group configured the answer holds exactly one entry, so the checks on element 0
    // cover everything that is offered.
    QCOMPARE(answer.size(), 1);
    QCOMPARE(answer.at(0).hostName(), QString("socks.example"));
    QCOMPARE(answer.at(0).port(), quint16(1080));
    QCOMPARE(answer.at(0).user(), QString("ann"));
    QCOMPARE(answer.at(0).password(), QString("s3cret"));
}

void TstAppNetworkProxySettings::unusableValuesDegrade_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QString>("port");
    QTest::addColumn<int>("expectedType");
    QTest::addColumn<int>("expectedPort");
    // A mode that cannot be used falls back to no proxy. The HTTPS host is then ignored although
    // it is stored, and the port is 0 because NoProxy carries none.
    QTest::newRow("mode not a number") << "manual" << "3128" << int(QNetworkProxy::NoProxy) << 0;
    QTest::newRow("mode out of range") << "7" << "3128" << int(QNetworkProxy::NoProxy) << 0;
    QTest::newRow("mode empty") << "" << "3128" << int(QNetworkProxy::NoProxy) << 0;
    // A bad port does not drop the proxy: the entry keeps its type and gets port 0.
    QTest::newRow("port not a number") << "2" << "eighty" << int(QNetworkProxy::HttpProxy) << 0;
    // Cut down to 16 bits, 70000 would become 4464. Expecting 0 makes sure that the value is
    // checked for its range and not wrapped.
    QTest::newRow("port too large") << "2" << "70000" << int(QNetworkProxy::HttpProxy) << 0;
    // Wrapped to 16 bits, -1 would become 65535, the very port that the next row accepts as valid.
    QTest::newRow("port negative") << "2" << "-1" << int(QNetworkProxy::HttpProxy) << 0;
    QTest::newRow("port fits") << "2" << "65535" << int(QNetworkProxy::HttpProxy) << 65535;
}

void TstAppNetworkProxySettings::unusableValuesDegrade()
{
    QFETCH(QString, mode);
    QFETCH(QString, port);
    QFETCH(int, expectedType);
    QFETCH(int, expectedPort);
    ProxyApplyFixture f({{proxySettingName(AppSettings::NetworkProxyMode), mode},
                         {proxySettingName(AppSettings::Https_ProxyHost), "https.example"},
                         {proxySettingName(AppSettings::Https_ProxyPort), port}});
    const QList<QNetworkProxy> answer = f.answer(proxyQueryFor("https://a.example/"));
    QCOMPARE(answer.size(), 1);
    QCOMPARE(int(answer.at(0).type()), expectedType);
    QCOMPARE(int(answer.at(0).port()), expectedPort);
}

void TstAppNetworkProxySettings::reappliesOnlyForProxySettings()
{
    ProxyApplyFixture f({{proxySettingName(AppSettings::NetworkProxyMode), "0"}});
    // Outside manual mode the list stays empty: a host changes no answer.
    f.settings->setValue(proxySettingName(AppSettings::Http_ProxyHost), "http.example");
    QCOMPARE(f.changed->count(), 0);
    QCOMPARE(proxyTypesOf(f.answer(proxyQueryFor("http://a.example/"))),
             QList<QNetworkProxy::ProxyType>{QNetworkProxy::NoProxy});

    // All values replaced: re-applied; the list changed while the provider
    // was not yet in manual mode, so only the mode is announced.
    f.settings->setAllValues({{proxySettingName(AppSettings::NetworkProxyMode), "2"},
                              {proxySettingName(AppSettings::Http_ProxyHost), "http.example"}},
                             "test");
    QCOMPARE(f.changed->count(), 1);
    f.changed->clear();
    // The provider is in manual mode now, so a changed port alters a list that is in use and is
    // announced once. The mode stays the same and adds no signal.
    f.settings->setValue(proxySettingName(AppSettings::Http_ProxyPort), "3128");
    QCOMPARE(f.changed->count(), 1);
    f.changed->clear();
    // A default changes without a signal; a batch without a proxy setting
    // must not re-apply, or the FTP entry would appear.
    f.settings->setDefaultValue(proxySettingName(AppSettings::Ftp_ProxyHost), "ftp.example");
    f.settings->setValues({{proxySettingName(AppSettings::LocaleName), "de_DE"},
                           {proxySettingName(AppSettings::TorrentsFolder), "/tmp"}});
    QCOMPARE(f.changed->count(), 0);
    // The FTP host is present as a default, yet the answer is still the default proxy, which shows
    // that the batch above did not make the applier read the settings again.
    QCOMPARE(proxyTypesOf(f.answer(proxyQueryFor("ftp://a.example/"))),
             QList<QNetworkProxy::ProxyType>{QNetworkProxy::DefaultProxy});
    // Takes the default back, so that the reset below concerns just the stored values.
    f.settings->setDefaultValue(proxySettingName(AppSettings::Ftp_ProxyHost), QString());

    // A reset to defaults re-applies once: back to no proxy.
    f.settings->resetToDefaults("test");
    QCOMPARE(f.changed->count(), 2); // the emptied list (still manual), then the mode
    QCOMPARE(proxyTypesOf(f.answer(proxyQueryFor("http://a.example/"))),
             QList<QNetworkProxy::ProxyType>{QNetworkProxy::NoProxy});
    f.changed->clear();
    f.settings->resetToDefaults("test"); // nothing stored: no signal, nothing applied
    QCOMPARE(f.changed->count(), 0);
}

// Leaving manual mode costs two signals where entering it costs one. The list is replaced before
// the mode: on leaving, it is emptied while the provider is still manual, whereas on entering, it
// is filled while the provider is not yet manual.
void TstAppNetworkProxySettings::leavingManualModeAnnouncesTwice()
{
    ProxyApplyFixture f({{proxySettingName(AppSettings::NetworkProxyMode), "2"},
                         {proxySettingName(AppSettings::Http_ProxyHost), "http.example"}});
    f.settings->setValue(proxySettingName(AppSettings::NetworkProxyMode), "1");
    QCOMPARE(f.changed->count(), 2);
    // The same mode again: nothing changes, nothing announced.
    f.settings->setValues({{proxySettingName(AppSettings::NetworkProxyMode), "1"},
                           {proxySettingName(AppSettings::Http_ProxyUser), "ann"}});
    // The spy was not cleared, so an unchanged 2 means that neither the repeated mode nor the user
    // name was announced. Outside manual mode the name reaches no list.
    QCOMPARE(f.changed->count(), 2);
}

void TstAppNetworkProxySettings::providerOutlivesApplier()
{
    ProxyApplyFixture f({{proxySettingName(AppSettings::NetworkProxyMode), "2"},
                         {proxySettingName(AppSettings::Socks5_ProxyHost), "socks.example"}});
    // This reference of its own keeps the provider alive when the applier, which also holds it, is
    // destroyed on the next line.
    const QSharedPointer<QtNetworkProxyFactory> provider = f.apply->proxyManager();
    f.apply.reset();
    // The provider keeps the mode and list it was last given, so requests go on using the same
    // proxy without the applier.
    QCOMPARE(proxyTypesOf(provider->queryProxy(proxyQueryFor("http://a.example/"))),
             QList<QNetworkProxy::ProxyType>{QNetworkProxy::Socks5Proxy});
    // The settings no longer reach it.
    f.settings->setValue(proxySettingName(AppSettings::NetworkProxyMode), "0");
    // The store now says "0", but nothing carries the value over any more, so the answer stays
    // SOCKS5.
    QCOMPARE(proxyTypesOf(provider->queryProxy(proxyQueryFor("http://a.example/"))),
             QList<QNetworkProxy::ProxyType>{QNetworkProxy::Socks5Proxy});
}

QTEST_GUILESS_MAIN(TstAppNetworkProxySettings)
#include "tst_appnetworkproxysettings.moc"
