/*
 * Checks how a proxy setting is turned into a URL. Each row gives a proxy, whether credentials are
 * wanted and the expected text: the proxy type picks the scheme, and user and password appear only
 * on request.
 */
#include "qt/network/networkproxytourl.h"

#include <QTest>

class TestNetworkProxyToUrl : public QObject
{
    Q_OBJECT
private slots:
    void proxyUrls_data()
    {
        QTest::addColumn<QNetworkProxy>("proxy");
        QTest::addColumn<bool>("withCredentials");
        QTest::addColumn<QString>("url");
        // Host and port are the same for the rows built here, so they differ only in type and
        // credentials.
        const auto p = [](QNetworkProxy::ProxyType type, const QString& user = {}, const QString& password = {}) {
            return QNetworkProxy(type, "proxy.example", 3128, user, password);
        };
        QTest::newRow("socks5") << p(QNetworkProxy::Socks5Proxy) << false << "socks5://proxy.example:3128";
        QTest::newRow("http") << p(QNetworkProxy::HttpProxy) << false << "http://proxy.example:3128";
        QTest::newRow("http caching") << p(QNetworkProxy::HttpCachingProxy) << false << "http://proxy.example:3128";
        QTest::newRow("ftp caching") << p(QNetworkProxy::FtpCachingProxy) << false << "ftp://proxy.example:3128";
        QTest::newRow("credentials left out")
            << p(QNetworkProxy::HttpProxy, "u", "pw") << false << "http://proxy.example:3128";
        QTest::newRow("credentials asked for")
            << p(QNetworkProxy::HttpProxy, "u", "pw") << true << "http://u:pw@proxy.example:3128";
        QTest::newRow("password without user dropped")
            << p(QNetworkProxy::Socks5Proxy, "", "pw") << true << "socks5://proxy.example:3128";
        // These two types name no proxy server, so the URL stays empty even with credentials asked
        // for.
        QTest::newRow("no proxy") << QNetworkProxy(QNetworkProxy::NoProxy) << true << "";
        QTest::newRow("default proxy") << QNetworkProxy(QNetworkProxy::DefaultProxy) << true << "";
    }

    void proxyUrls()
    {
        QFETCH(QNetworkProxy, proxy);
        QFETCH(bool, withCredentials);
        QFETCH(QString, url);
        // toString() keeps the password, unlike toDisplayString(), so the text shows whether
        // credentials got in.
        QCOMPARE(networkProxyToUrl(proxy, withCredentials).toString(), url);
    }
};

QTEST_GUILESS_MAIN(TestNetworkProxyToUrl)
#include "tst_networkproxytourl.moc"
