#include "qt/misc/naturalcompare.h"

#include <QTest>

class TestDownloadCoreHelpers : public QObject
{
    Q_OBJECT

private slots:
    void naturalOrder_data()
    {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<int>("expected");
        QTest::newRow("numbers by value") << "file2" << "file10" << -1;
        QTest::newRow("numbers by value, swapped") << "file10" << "file2" << 1;
        QTest::newRow("both empty") << "" << "" << 0;
        QTest::newRow("empty first") << "" << "a" << -1;
        QTest::newRow("empty last") << "a" << "" << 1;
        QTest::newRow("prefix first") << "file" << "file1" << -1;
        QTest::newRow("digit before letter") << "x9" << "xa" << -1;
        QTest::newRow("letter after digit") << "xa" << "x9" << 1;
        QTest::newRow("digit before dot") << "a1" << "a." << -1;
        QTest::newRow("leading zeros do not count") << "a01" << "a1" << 0;
        QTest::newRow("leading zeros, then text") << "a001b" << "a1c" << -1;
        QTest::newRow("only zeros equal zero") << "v000" << "v0" << 0;
        QTest::newRow("case decides at once") << "Abz" << "abc" << -1;
        QTest::newRow("lower after upper") << "abc" << "ABC" << 1;
        QTest::newRow("letters by lower-case form") << "apple" << "Banana" << -1;
        QTest::newRow("b after A") << "b" << "A" << 1;
        QTest::newRow("versions") << "1.10" << "1.9" << 1;
        // Runs longer than a 64-bit number holds still compare by value.
        QTest::newRow("20 digits vs 25 digits") << "n" + QString(20, '9') << "n1" + QString(24, '0') << -1;
        QTest::newRow("25 digits vs 20 digits") << "n1" + QString(24, '0') << "n" + QString(20, '9') << 1;
        QTest::newRow("25 digits, last differs") << QString(24, '7') + "1" << QString(24, '7') + "2" << -1;
        QTest::newRow("25 digits equal with zeros") << "0" + QString(25, '5') + "x" << QString(25, '5') + "x" << 0;
        // Values that wrap an unchecked 64-bit sum (2^64 and 2^64 + 1).
        QTest::newRow("past 2^64") << "18446744073709551617" << "18446744073709551616" << 1;
        QTest::newRow("2^64 after a small number") << "18446744073709551616" << "5" << 1;
        // Digits of other scripts count by their value.
        QTest::newRow("arabic-indic digits") << QString::fromUtf8("p\u0662") << "p10" << -1;
    }

    void naturalOrder()
    {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(int, expected);
        QCOMPARE(naturalCompare(a, b, true), expected);
        QCOMPARE(naturalCompare(b, a, true), -expected);
    }

    void naturalOrderCaseSensitive()
    {
        QCOMPARE(naturalCompare(u"b", u"A", false), 1);
        QCOMPARE(naturalCompare(u"B", u"a", false), -1);
        QCOMPARE(naturalCompare(u"a10", u"A9", false), 1);
    }
};

QTEST_GUILESS_MAIN(TestDownloadCoreHelpers)
#include "tst_downloadcorehelpers.moc"
