/*
 * Feeds text to cookiesFromText() row by row and compares the cookies it returns, each written as
 * "name|value".
 */
#include <QTest>

#include "qt/network/cookiesfromtext.h"

class tst_CookiesText : public QObject
{
    Q_OBJECT

private slots:
    void fromText_data();
    void fromText();
};

void tst_CookiesText::fromText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("separator");
    QTest::addColumn<QStringList>("cookies");
    QTest::newRow("empty") << "" << "\n" << QStringList{};
    // The trimming is for the whole part, not around the "=": "b = 2" splits into "b " and " 2",
    // hence "b | 2".
    QTest::newRow("lines, trimmed, empty ones dropped")
        << "  a=1 \n\nb = 2\n" << "\n" << QStringList{"a|1", "b | 2"};
    QTest::newRow("value keeps = and ;") << "sid=x=y; Path=/" << "\n" << QStringList{"sid|x=y; Path=/"};
    // Parsing ends at "broken", so c=3 is lost while a=1, read before it, is kept.
    QTest::newRow("stops at a part without =") << "a=1\nbroken\nc=3" << "\n" << QStringList{"a|1"};
    QTest::newRow("empty name") << "=v" << "\n" << QStringList{"|v"};
    QTest::newRow("other separator") << "a=1;b=2" << ";" << QStringList{"a|1", "b|2"};
    QTest::newRow("utf-8") << QString::fromUtf8("n=\u00e9t\u00e9") << "\n" << QStringList{QString::fromUtf8("n|\u00e9t\u00e9")};
}

void tst_CookiesText::fromText()
{
    QFETCH(QString, text);
    QFETCH(QString, separator);
    QFETCH(QStringList, cookies);
    QStringList got;
    for (const QNetworkCookie& c : cookiesFromText(text, separator.at(0))) {
        got << QString::fromUtf8(c.name()) + "|" + QString::fromUtf8(c.value());
        // Text such as "Path=/" stays part of the value and must not set a cookie attribute.
        QVERIFY(c.domain().isEmpty() && c.path().isEmpty() && !c.isSecure());
    }
    QCOMPARE(got, cookies);
}

QTEST_GUILESS_MAIN(tst_CookiesText)
#include "tst_cookiestext.moc"
