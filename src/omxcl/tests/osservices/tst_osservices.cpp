#include <QtTest>

#include "qt/misc/urlschemes.h"

class TstOsServices : public QObject
{
    Q_OBJECT

private slots:
    void urlPredicates_data();
    void urlPredicates();
    void appendQuery_data();
    void appendQuery();
};

void TstOsServices::urlPredicates_data()
{
    QTest::addColumn<QUrl>("url");
    QTest::addColumn<bool>("www");
    QTest::addColumn<bool>("absolute");
    QTest::addColumn<bool>("http");
    QTest::addColumn<bool>("https");

    // QUrl keeps schemes in lower case, so the capitals pass every test
    QTest::newRow("https capitals") << QUrl("HTTPS://example.org/a") << true << true << true << true;
    QTest::newRow("https") << QUrl("https://example.org/a") << true << true << true << true;
    QTest::newRow("http") << QUrl("http://example.org/a") << true << true << true << false;
    QTest::newRow("ftp") << QUrl("ftp://example.org/a") << true << true << false << false;
    QTest::newRow("tftp") << QUrl("tftp://example.org/a") << true << true << false << false;
    QTest::newRow("gopher") << QUrl("gopher://example.org/") << true << true << false << false;
    QTest::newRow("file") << QUrl("file:///tmp/a") << false << true << false << false;
    QTest::newRow("magnet") << QUrl("magnet:?xt=urn:btih:00") << false << true << false << false;
    QTest::newRow("no scheme") << QUrl("example.org/a") << false << false << false << false;
    QTest::newRow("invalid") << QUrl("http://exa mple.org:99999/", QUrl::StrictMode) << false << false << false << false;
}

void TstOsServices::urlPredicates()
{
    QFETCH(QUrl, url);
    QFETCH(bool, www);
    QFETCH(bool, absolute);
    QFETCH(bool, http);
    QFETCH(bool, https);
    QCOMPARE(hasWwwScheme(url), www);
    QCOMPARE(isWwwUrl(url), www);
    QCOMPARE(isValidAbsoluteUrl(url), absolute);
    QCOMPARE(isHttpUrl(url), http);
    QCOMPARE(isHttpsUrl(url), https);
}

void TstOsServices::appendQuery_data()
{
    QTest::addColumn<QUrl>("url");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("query");

    QTest::newRow("after a query") << QUrl("http://h/p?a=1") << "b=2" << "a=1&b=2";
    QTest::newRow("no query") << QUrl("http://h/p") << "b=2" << "b=2";
    QTest::newRow("encoded kept") << QUrl("http://h/p?q=a%26b") << "c=3" << "q=a%26b&c=3";
}

void TstOsServices::appendQuery()
{
    QFETCH(QUrl, url);
    QFETCH(QString, text);
    QFETCH(QString, query);
    QCOMPARE(appendUrlQuery(url, text).query(QUrl::FullyEncoded), query);
}

QTEST_GUILESS_MAIN(TstOsServices)
#include "tst_osservices.moc"
